/*
 * Puts a word in single quotes unless each of its characters can stand bare, and requotes for fish
 * only where the POSIX form differs from the word.
 */
#include "core/text/quoting.h"

#include <filesystem>

namespace quendral {
namespace {

bool is_plain(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '_': case '.': case '/': case '+': case ',': case ':': case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string shell_quote(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word) plain = plain && is_plain(c);
  if (plain) return std::string(word);
  std::string out;
  out.reserve(word.size() + 2);
  out += '\'';
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

std::string quote_for_user_shell(std::string_view shell, std::string_view word) {
  std::string plain = shell_quote(word);
  // When shell_quote changed nothing, the word has no backslash or quote for fish to read
  // differently.
  if (std::filesystem::path(shell).filename() != "fish" || plain == word) return plain;
  // Built afresh from the word: a\b becomes 'a\\b' here, where shell_quote keeps the one
  // backslash.
  std::string out = "'";
  for (char c : word) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\'')
      out += "\\'";
    else
      out += c;
  }
  out += '\'';
  return out;
}

}  // namespace quendral
