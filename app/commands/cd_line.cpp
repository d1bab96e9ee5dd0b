/*
 * Reads the text after a "cd" in one pass from left to right and builds the folder name, or gives
 * up as soon as a real shell is needed. The scanner hands its position and output by reference to
 * the parameter expander, which advances both, in bare text and inside double quotes alike.
 * Expanded values are appended as they are and not scanned again.
 */
#include "app/commands/cd_line.h"

#include <cstdlib>

namespace quendral {

namespace {

bool name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }

std::string env_value(std::string_view name) {
  // The copy into a string supplies the closing NUL that getenv needs and a string_view does not
  // promise.
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string(value) : std::string();
}

// Expands the parameter at `text[pos]` (a "$") into `out` and moves past
// it; false when it is one the shell has to expand. A "$" that starts no
// parameter stays as it is.
bool expand_parameter(std::string_view text, std::size_t& pos, std::string& out) {
  const std::size_t next = pos + 1;
  if (next >= text.size() || text[next] == '"') {
    out += '$';
    ++pos;
    return true;
  }
  if (name_start(text[next])) {
    std::size_t end = next;
    while (end < text.size() && name_char(text[end])) ++end;
    out += env_value(text.substr(next, end - next));
    pos = end;
    return true;
  }
  if (text[next] == '{') {
    std::size_t end = next + 1;
    if (end >= text.size() || !name_start(text[end])) return false;
    while (end < text.size() && name_char(text[end])) ++end;
    if (end >= text.size() || text[end] != '}') return false;  // ${NAME:-…} and the like
    // For "${HOME}" at position 0, next is 1 and end stops at 6, so substr(2, 4) takes HOME and
    // the position moves to 7.
    out += env_value(text.substr(next + 1, end - next - 1));
    pos = end + 1;
    return true;
  }
  return false;  // $(…), $?, $1 …
}

}  // namespace

std::optional<std::string> cd_folder_argument(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    switch (c) {
      case ';': case '&': case '|': case '<': case '>': case '(': case ')': case '`': case '\n':
        return std::nullopt;
      case '\\':
        // A lone backslash at the end adds nothing; the position then passes the end, which also
        // ends the loop.
        if (pos + 1 < text.size()) out += text[pos + 1];
        pos += 2;
        break;
      case '\'': {
        const std::size_t end = text.find('\'', pos + 1);
        if (end == std::string_view::npos) {  // left open: the rest as it stands
          out += text.substr(pos + 1);
          return out;
        }
        out += text.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        break;
      }
      case '"': {
        ++pos;
        while (pos < text.size() && text[pos] != '"') {
          const char d = text[pos];
          // Inside double quotes a backslash escapes just these four characters; in "a\b" it
          // stays, and both characters are kept.
          if (d == '\\' && pos + 1 < text.size() &&
              (text[pos + 1] == '"' || text[pos + 1] == '\\' || text[pos + 1] == '$' || text[pos + 1] == '`')) {
            out += text[pos + 1];
            pos += 2;
          } else if (d == '$') {
            if (!expand_parameter(text, pos, out)) return std::nullopt;
          } else if (d == '`') {
            // Double quotes do not switch off a command substitution, while ";" or "|" is plain
            // text here.
            return std::nullopt;
          } else {
            out += d;
            ++pos;
          }
        }
        ++pos;  // the closing quote, when there is one
        break;
      }
      case '$':
        if (!expand_parameter(text, pos, out)) return std::nullopt;
        break;
      default:
        out += c;
        ++pos;
    }
  }
  return out;
}

}  // namespace quendral
