#pragma once
// "a/b/", "a/b//" and "a/b" name one folder; "/" stays "/".

#include <string_view>

namespace quendral {

constexpr std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace quendral
