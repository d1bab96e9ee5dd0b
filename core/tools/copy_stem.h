#pragma once
// The stem a copy made beside a file is named after: the file name up to
// its last ".", the whole name when its only "." comes first; read as
// UTF-8 with U+FFFD for malformed bytes.

#include <filesystem>
#include <string>

namespace quendral {

std::string copy_stem(const std::filesystem::path& file);

}  // namespace quendral
