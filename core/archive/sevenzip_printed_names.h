#pragma once
// The names 7-Zip is asked for members by where its listing prints them
// otherwise. A name on an ext4 or ISO file system may hold any byte but
// "/"; 7-Zip's listing prints a line break in it as "_", and no listing of
// it tells such a "_" from a real one. Asked by the printed name it gives
// nothing, so which "_" stands for a line break is found by asking it for
// exact names: the printed name itself first, then, one "_" after the
// other, whether it lists a member under some name with a line break
// there.

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace quendral {

// The names `printed` (paths as 7-Zip's listing gives them, of members it
// lists) stand for, in their order: each the printed name itself where
// 7-Zip lists a member under it, where it holds no "_", or where it holds
// more than eight of them (too many to try) or no choice of line breaks
// is listed; else the printed name with line breaks where they belong.
// 7-Zip is run once for all of them, and a few times more for each that
// it does not list as printed; what it answered is kept for the archive as
// it is (its key), so that the same names are not asked again.
Result<std::vector<std::string>> sevenzip_names_behind(const std::filesystem::path& archive,
                                                       const std::vector<std::string>& printed);

}  // namespace quendral
