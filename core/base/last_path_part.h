#pragma once
// The last part of a slash-separated path as written: "b" of "a/b", the
// whole text when it has no slash, "" after a trailing slash.

#include <string_view>

namespace quendral {

constexpr std::string_view last_path_part(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace quendral
