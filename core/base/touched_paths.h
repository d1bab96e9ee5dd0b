#pragma once
// The paths a job changes, with every folder above them, kept so that
// "is this folder one of them or above one of them?" is one look-up
// however many paths there are. Paths are compared component by
// component: "/a/b/" and "/a//b" are "/a/b", and "/a/bc" is not below
// "/a/b".

#include <cstddef>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quendral {

class TouchedPaths {
  // Looked up by a view of a path's text, without a copy.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Folders = std::unordered_set<std::string, TextHash, std::equal_to<>>;

 public:
  TouchedPaths() = default;
  explicit TouchedPaths(const std::vector<std::filesystem::path>& paths);

  // Whether `folder` is one of the paths or lies above one of them.
  bool at_or_above(std::string_view folder) const;

  // How many paths and folders above them, each counted once.
  std::size_t size() const { return folders_.size(); }
  bool empty() const { return folders_.empty(); }

 private:
  Folders folders_;
};

// The path written with single separators and no trailing one ("/" stays).
std::string path_with_single_separators(std::string_view path);

}  // namespace quendral
