#pragma once
// Whether a path names source code, and how that language writes its
// comments and strings. Pure, safe on any thread.

#include <optional>
#include <string_view>

namespace quendral {

struct CommentStyle {
  bool c_comments = false;          // "//" to the line's end, "/*" ... "*/"
  bool hash_comments = false;       // "#" to the line's end
  bool dash_comments = false;       // "--" to the line's end
  bool semicolon_comments = false;  // ";" to the line's end
  bool single_quote_strings = false;  // "'" delimits strings, not just a character
  bool operator==(const CommentStyle&) const = default;
};

// The comment style of a code file, or none when the path names no code.
// Build files count by their exact name (Makefile, CMakeLists.txt …), every
// other file by its extension in any letter case. "/" and "\" both separate
// folders.
std::optional<CommentStyle> is_code_file(std::string_view path);

}  // namespace quendral
