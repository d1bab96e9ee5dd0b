// The companion files of chess databases: they give no text, so these
// files are neither read as plain text nor fail.

#include "core/extract/extractor_entries.h"

namespace quendral {

EntryText extract_nothing(const std::string&, std::uint64_t) { return std::nullopt; }

}  // namespace quendral
