#pragma once
// The stem a copy made beside a file is named after: the file name up to
// its last ".", the whole name when its only "." comes first. Its bytes are
// kept as they are, UTF-8 or not, so that the copy is named as its file is.

#include <filesystem>
#include <string>

namespace quendral {

std::string copy_stem(const std::filesystem::path& file);

}  // namespace quendral
