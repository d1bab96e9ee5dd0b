// The extract targets read documents as a machine without calibre does: an
// e-book is never converted, and calibre's runs, container layers and the
// settings that choose them stay out of these builds.
#include "core/platform/state_file.h"
#include "core/tools/calibre.h"
#include "core/tools/ebook_converter.h"

namespace quendral {

Status read_ebook(const std::filesystem::path&, const EbookTool&, const CalibreTask&, const std::filesystem::path&,
                  const StopFlag&, std::uint64_t, const CalibreStatus&) {
  return Error::message("ebook.needs");
}

const EbookTool& ebook_converter_setup() {
  static const EbookTool none = EbookUnavailable{Message("ebook.off")};
  return none;
}

std::atomic<bool>& ebook_converter_usable() {
  static std::atomic<bool> never{false};
  return never;
}

void note_image_used(std::string_view) {}

}  // namespace quendral
