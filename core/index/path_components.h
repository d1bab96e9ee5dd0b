#pragma once
// Paths as texts compared component by component: repeated separators, a
// trailing one and "." components make no difference; "/a" lies in "/" and
// in "/a" but not in "/ab".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// "/" first for an absolute path, then the non-empty components other than ".".
std::vector<std::string_view> path_components(std::string_view path);

bool same_path(std::string_view a, std::string_view b);

// The path written from its components ("/a//b/" becomes "/a/b"): two paths
// are the same exactly when these texts are equal.
std::string path_comparison_key(std::string_view path);

// `path` equals `folder` or lies below it.
bool path_lies_in(std::string_view path, std::string_view folder);

// Whether some folder of the list holds the path (or is it), and if so the
// largest component count among those folders; empty entries hold nothing.
std::optional<std::size_t> deepest_listed_folder(const std::vector<std::string>& folders, std::string_view path);

}  // namespace quendral
