#include "core/compare/document_text.h"

namespace quendral {

std::optional<std::string> extract_file_text(const std::filesystem::path&, std::uint64_t, std::uint64_t,
                                             std::uint64_t) {
  return std::nullopt;
}

}  // namespace quendral
