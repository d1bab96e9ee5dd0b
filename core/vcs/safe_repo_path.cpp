/*
 * Checks a path piece by piece between slashes and refuses it at the first bad piece. The two
 * public rules share that walk and differ in the names they forbid and in their treatment of
 * backslashes. The text alone is judged; nothing is read from disk.
 */
#include "core/vcs/safe_repo_path.h"

#include "core/base/ascii_case.h"

#include <string>

namespace quendral::vcs {
namespace {

// Windows drops trailing dots and spaces from names, so ".git. " would reach the same folder as
// ".git".
std::string_view without_trailing_dots(std::string_view piece) {
  while (!piece.empty() && (piece.back() == '.' || piece.back() == ' ')) piece.remove_suffix(1);
  return piece;
}

std::string lowered(std::string_view piece) {
  std::string out(piece);
  lower_ascii_in_place(out);
  return out;
}

// Every piece between "/" is checked; a leading "/" makes the path unsafe.
template <class Forbidden>
bool pieces_pass(std::string_view path, Forbidden&& forbidden) {
  if (!path.empty() && path.front() == '/') return false;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(at, end - at);
    at = end + 1;
    // "a//b" and "a/" give empty pieces, which name nothing.
    if (piece.empty()) continue;
    if (piece == "." || piece == "..") return false;
    if (forbidden(piece)) return false;
  }
  return true;
}

}  // namespace

bool is_safe_repo_path(std::string_view path) {
  // Windows takes a backslash as a separator, but the walk below splits at "/" alone.
  if (path.find('\\') != std::string_view::npos) return false;
  return pieces_pass(path, [](std::string_view piece) {
    const std::string p = lowered(without_trailing_dots(piece));
    // "git~1" is the short name Windows usually gives to ".git".
    return p == ".git" || p == ".hg" || p == ".jj" || p == "git~1";
  });
}

bool is_safe_git_copy_path(std::string_view path) {
  return pieces_pass(path, [](std::string_view piece) {
    return lowered(without_trailing_dots(piece)) == ".git" || lowered(piece) == "git~1";
  });
}

}  // namespace quendral::vcs
