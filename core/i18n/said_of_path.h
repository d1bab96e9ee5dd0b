#pragma once
// An error said of a path, naming the path once.

#include <string>

namespace quendral {

// A rendered error said of `path`: "<path>: <text>", or the text alone when
// it begins with the path already ("…/x: Not found", "…/x is already
// there").
std::string said_of_path(const std::string& path, std::string text);

}  // namespace quendral
