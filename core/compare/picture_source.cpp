#include "core/compare/picture_source.h"

namespace quendral {

Result<Picture> load_picture(const std::filesystem::path&) { return Error::message("compare.no_picture_loader"); }

std::optional<std::string> picture_format_of(const std::filesystem::path&) { return std::nullopt; }

}  // namespace quendral
