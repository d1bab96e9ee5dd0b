// The extract targets read documents as a machine without calibre does: an
// e-book is never converted, and calibre's runs and container layers stay out
// of these builds.
#include "core/tools/calibre.h"

namespace quendral {

Status read_ebook(const std::filesystem::path&, const EbookTool&, const CalibreTask&, const std::filesystem::path&,
                  const StopFlag&, std::uint64_t, const CalibreStatus&) {
  return Error::message("ebook.needs");
}

}  // namespace quendral
