/*
 * Turns typed permission text into a mode value, and a mode into letters. parse_mode takes text
 * made of octal digits alone as the whole new value; other text it splits at commas and passes
 * clause by clause to apply_clause, which updates a running value. One bad clause refuses the
 * whole text, so a half-applied value never gets out.
 */
#include "core/fs/mode_text.h"

#include <cstdio>

#include "core/base/trim.h"

namespace quendral {
namespace {

constexpr std::uint32_t kPermMask = 07777;

bool is_operator(char c) { return c == '+' || c == '-' || c == '='; }

// Applies one clause to `value`; false when chmod would not take it.
bool apply_clause(std::string_view clause, std::uint32_t current, bool is_folder, std::uint32_t& value) {
  std::size_t op_at = 0;
  while (op_at < clause.size() && !is_operator(clause[op_at])) ++op_at;
  if (op_at == clause.size()) return false;

  std::string_view who = clause.substr(0, op_at);
  // Each class brings its own set-id bit: "u+s" meets 04700 and sets setuid but not setgid.
  std::uint32_t who_mask = 0;
  bool sticky_passes = who.empty();
  for (char c : who) {
    switch (c) {
      case 'u': who_mask |= 04700; break;
      case 'g': who_mask |= 02070; break;
      case 'o': who_mask |= 00007; sticky_passes = true; break;
      case 'a': who_mask |= 06777; sticky_passes = true; break;
      default: return false;
    }
  }
  if (who.empty()) who_mask = 06777;

  std::uint32_t bits = 0;
  for (char c : clause.substr(op_at + 1)) {
    switch (c) {
      case 'r': bits |= 0444; break;
      case 'w': bits |= 0222; break;
      case 'x': bits |= 0111; break;
      // Execute only where it makes sense: folders, and files that some
      // class may run already (judged on the value before any clause).
      case 'X': if (is_folder || (current & 0111) != 0) bits |= 0111; break;
      case 's': bits |= 06000; break;
      case 't': bits |= 01000; break;
      default: return false;
    }
  }
  // Bits outside the limit are dropped, not refused: "u+t" is accepted and changes nothing.
  std::uint32_t limit = who_mask | (sticky_passes ? 01000u : 0u);
  bits &= limit;

  switch (clause[op_at]) {
    case '+': value |= bits; break;
    case '-': value &= ~bits; break;
    default: {
      // "=" keeps the sticky bit, and a folder's setgid bit, which decides
      // the group of what is made inside it.
      std::uint32_t cleared = who_mask & 04777;
      // "g=rx" on 02775 clears only 0070 for a folder, giving 02755; for a file it clears 02070,
      // giving 0755.
      if (!is_folder) cleared |= who_mask & 02000;
      value = (value & ~cleared) | bits;
      break;
    }
  }
  return true;
}

}  // namespace

Result<std::uint32_t> parse_mode(std::string_view text, std::uint32_t current, bool is_folder) {
  std::string_view t = trim(text);
  auto refuse = [&] {
    return Error::message("attrs.bad_mode", {{"mode", std::string(t)}});
  };
  if (t.empty()) return refuse();

  if (t.find_first_not_of("01234567") == std::string_view::npos) {
    // Four digits reach 07777 at most, so no mask is needed. "644" builds up as 6, 52, 420, which
    // is 0644.
    if (t.size() > 4) return refuse();
    std::uint32_t v = 0;
    for (char c : t) v = v * 8 + static_cast<std::uint32_t>(c - '0');
    return v;
  }

  std::uint32_t value = current & kPermMask;
  std::size_t pos = 0;
  while (true) {
    std::size_t comma = t.find(',', pos);
    std::string_view clause = t.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    // An empty clause, as after a trailing comma, has no operator and is refused.
    if (!apply_clause(clause, current & kPermMask, is_folder, value)) return refuse();
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return value & kPermMask;
}

std::string mode_string(std::uint32_t mode) {
  static constexpr char kLetters[] = "rwxrwxrwx";
  std::string letters(9, '-');
  for (int i = 0; i < 9; ++i)
    if (mode & (0400u >> i)) letters[static_cast<std::size_t>(i)] = kLetters[i];
  // File-type bits do not count here: 0100644 still gives just "rw-r--r--".
  if ((mode & 07000) == 0) return letters;
  char octal[8];
  std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode & kPermMask));
  return std::string(octal) + " " + letters;
}

}  // namespace quendral
