// The extract targets read documents as a machine without a container
// runtime does: the document server's entry gives no text, and its runtime
// and settings layers stay out of these builds.
#include "core/extract/extractor_entries.h"

namespace quendral {

EntryText extract_via_tika(const std::string&, std::uint64_t) { return std::nullopt; }

}  // namespace quendral
