/*
 * Reads paths purely as text: ".." is an ordinary component and the disk is not consulted. One
 * reader does all the splitting, so the functions agree on what a component is. The comparisons
 * step two readers together, stopping at the first difference.
 */
#include "core/index/path_components.h"

namespace quendral {
namespace {

// Steps through the components of a path without copying: "/" first for an
// absolute path, then every non-empty component other than ".".
class ComponentReader {
 public:
  explicit ComponentReader(std::string_view path) : path_(path), root_(!path.empty() && path.front() == '/') {}

  // The parts are views into the caller's text, valid only while it lives. "/a//./b" yields "/",
  // "a" and "b".
  bool next(std::string_view& part) {
    if (root_) {
      root_ = false;
      part = path_.substr(0, 1);
      return true;
    }
    while (at_ < path_.size()) {
      std::size_t end = path_.find('/', at_);
      if (end == std::string_view::npos) end = path_.size();
      part = path_.substr(at_, end - at_);
      // After the last component this can exceed the size by one, which the loop condition catches
      // before substr.
      at_ = end + 1;
      if (!part.empty() && part != ".") return true;
    }
    return false;
  }

 private:
  std::string_view path_;
  bool root_;
  std::size_t at_ = 0;
};

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  ComponentReader reader(path);
  std::string_view part;
  while (reader.next(part)) parts.push_back(part);
  return parts;
}

std::string path_comparison_key(std::string_view path) {
  std::string key;
  key.reserve(path.size());
  ComponentReader reader(path);
  std::string_view part;
  while (reader.next(part)) {
    // After the root the key already ends in '/', so "/a" does not become "//a".
    if (!key.empty() && key.back() != '/') key += '/';
    key += part;
  }
  return key;
}

bool same_path(std::string_view a, std::string_view b) {
  if (a == b) return true;
  ComponentReader ra(a), rb(b);
  std::string_view pa, pb;
  for (;;) {
    const bool more_a = ra.next(pa), more_b = rb.next(pb);
    if (more_a != more_b) return false;
    if (!more_a) return true;
    if (pa != pb) return false;
  }
}

bool path_lies_in(std::string_view path, std::string_view folder) {
  ComponentReader rp(path), rf(folder);
  std::string_view pp, pf;
  // A folder without components holds every path, so deepest_listed_folder drops empty entries
  // first.
  while (rf.next(pf))
    if (!rp.next(pp) || pp != pf) return false;
  return true;
}

}  // namespace quendral

namespace quendral {

std::optional<std::size_t> deepest_listed_folder(const std::vector<std::string>& folders, std::string_view path) {
  std::optional<std::size_t> deepest;
  for (const std::string& folder : folders) {
    if (folder.empty() || !path_lies_in(path, folder)) continue;
    const std::size_t depth = path_components(folder).size();
    // For "/a/b/c", the list "/", "/a/b" gives 3, the root counting as one.
    if (!deepest || depth > *deepest) deepest = depth;
  }
  return deepest;
}

}  // namespace quendral
