/*
 * Builds the joined path part by part from the text and hands it out only when it still starts
 * with the base and exists.
 */
#include "core/fs/relative_path.h"
#include "core/base/path_prefix.h"

#include <sys/stat.h>

namespace quendral {
namespace fs = std::filesystem;

namespace {

}  // namespace

std::optional<fs::path> join_relative_path_safely(const fs::path& base, std::string_view relative) {
  std::size_t start = relative.find_first_not_of("/\\");
  if (start == std::string_view::npos) return std::nullopt;
  relative.remove_prefix(start);

  fs::path joined = base;
  bool added = false;
  while (!relative.empty()) {
    // With base "/doc", the text "/img//a.png" yields "img", an empty part and "a.png", so the
    // result is "/doc/img/a.png".
    std::size_t cut = relative.find_first_of("/\\");
    std::string_view part = relative.substr(0, cut);
    relative = cut == std::string_view::npos ? std::string_view{} : relative.substr(cut + 1);
    if (part == "..") return std::nullopt;
    if (part.empty() || part == ".") continue;
    joined /= fs::path(std::string(part));
    added = true;
  }
  if (!added || !path_starts_with(joined, base)) return std::nullopt;
  struct stat st {};
  // stat follows links, so a link whose target is gone gives none.
  if (::stat(joined.c_str(), &st) != 0) return std::nullopt;
  return joined;
}

}  // namespace quendral
