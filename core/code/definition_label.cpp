/*
 * Names what a line of code opens, by its words alone and without knowing the language.
 * definition_label drops leading modifiers, then tries three readings in order: a defining
 * keyword, a name before "(" that looks like a function's heading, and a line wholly in square
 * brackets. Only the first sets is_definition, which find_unit_starts relies on to cut; the other
 * two merely supply a label for the context.
 */
#include "core/code/definition_label.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/text/letter_class.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::size_t kMostLabelChars = 80;
constexpr std::size_t kMostSectionChars = 60;

// Entries must be in lower case, as words are lowered before the comparison. The count must match
// the list: a larger one would add empty entries, and a word that begins with "(" is cut to an
// empty string, which would then pass for a modifier.
constexpr std::array<std::string_view, 29> kModifiers{
    "pub",      "export",   "default",  "public",   "private",  "protected", "internal", "static",
    "async",    "unsafe",   "extern",   "abstract", "final",    "sealed",    "open",     "override",
    "inline",   "virtual",  "local",    "partial",  "readonly", "declare",   "data",     "inner",
    "suspend",  "synchronized", "noinline", "constexpr", "lazy"};
constexpr std::array<std::string_view, 49> kKeywords{
    "fn",        "def",       "class",     "struct",    "enum",        "trait",     "impl",     "interface",
    "func",      "function",  "module",    "mod",       "namespace",   "type",      "record",   "object",
    "union",     "protocol",  "extension", "actor",     "defmodule",   "defp",      "defmacro", "defn",
    "defun",     "defclass",  "defstruct", "defprotocol", "macro",     "macro_rules!", "sub",   "proc",
    "procedure", "method",    "const",     "let",       "var",         "val",       "typedef",  "typealias",
    "instance",  "newtype",   "create",    "alter",     "contract",    "library",   "message",  "service",
    "resource"};
constexpr std::array<std::string_view, 18> kControlWords{"if",    "do",     "for",   "try",    "loop",   "with",
                                                          "echo",  "while",  "match", "print",  "yield",  "await",
                                                          "throw", "raise",  "switch", "return", "assert", "sizeof"};
// Skipped when a CREATE or ALTER line is named, so "CREATE TABLE IF NOT EXISTS users (" becomes
// "CREATE TABLE users".
constexpr std::array<std::string_view, 9> kSqlModifiers{"or",      "if",        "not",          "temp",     "exists",
                                                        "unique",  "replace",   "temporary",    "materialized"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// Counts code points, not bytes, so the cut never splits a character. A byte that does not decode
// counts as one, which keeps the loop moving.
std::string first_chars(std::string_view text, std::size_t most) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size() && chars < most; ++chars) {
    const Utf8Sequence s = decode_utf8_at(text, at);
    at += s.length == 0 ? 1 : s.length;
  }
  return std::string(text.substr(0, at));
}

bool is_word_char(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

// Puts one space between words whatever stood there before, which the later search for " where"
// depends on.
std::string join_words(const std::vector<std::string_view>& words, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (!out.empty()) out.push_back(' ');
    out.append(words[i]);
  }
  return out;
}

std::string cut_before(std::string text, std::string_view mark) {
  const std::size_t at = text.find(mark);
  if (at != std::string::npos) text.resize(at);
  return text;
}

}  // namespace

std::string name_token(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size()) {
    const Utf8Sequence s = decode_utf8_at(text, end);
    if (s.length == 0) break;
    const char32_t c = s.code_point;
    // The range check comes before the cast, since a larger code point cut down to a char could
    // look like one of these marks.
    const bool fits = is_word_char(c) || (c < 0x80 && std::string_view("_$!?.:-").find(static_cast<char>(c)) !=
                                                          std::string_view::npos);
    if (!fits) break;
    end += s.length;
  }
  while (end > 0 && (text[end - 1] == '.' || text[end - 1] == ':')) --end;
  return std::string(text.substr(0, end));
}

DefinitionLabel definition_label(std::string_view line) {
  const std::string_view trimmed = trim_white_space(line);
  const std::vector<std::string_view> all = split_at_white_space(trimmed);
  std::size_t first = 0;
  while (first < all.size()) {
    const std::string_view word = all[first];
    // Cut at "(" so that "pub(crate)" is seen as "pub".
    const std::string before_paren = ascii_lower(word.substr(0, word.find('(')));
    // "const" is dropped only before "fn", because elsewhere it is a keyword that names something.
    // A word starting with a quote is the "C" of extern "C". So "pub(crate) const fn new(x: u8) {"
    // is read from "fn" on and gives "fn new".
    const bool noise = among(kModifiers, before_paren) ||
                       (word == "const" && first + 1 < all.size() && all[first + 1] == "fn") || word.starts_with('"');
    if (!noise) break;
    ++first;
  }
  if (first == all.size()) return {};
  std::string_view written = all[first];
  while (written.starts_with('(')) written.remove_prefix(1);
  // The opening brackets are gone by now, so the Lisp form "(defn add" has the key "defn". The
  // label uses the spelling as written, the comparisons the lowered one.
  const std::string key = ascii_lower(written);
  const std::vector<std::string_view> words(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());

  // A keyword that ends the line names nothing and falls through to the other readings.
  if (among(kKeywords, key) && words.size() > 1) {
    std::string label;
    // These are named by a whole phrase, not one word: "impl Display for Reader {" keeps
    // everything before the brace.
    if (key == "impl" || key == "instance" || key == "extension") {
      std::string rest = join_words(words, 1);
      const std::size_t stop = rest.find_first_of("{=");
      if (stop != std::string::npos) rest.resize(stop);
      rest = cut_before(std::move(rest), " where");
      label = std::string(written) + " " + std::string(trim_white_space(rest));
    } else if (key == "func" && words[1].starts_with('(')) {
      label = "func ";
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].find(')') == std::string_view::npos) continue;
        if (i + 1 < words.size()) label += name_token(words[i + 1]);
        break;
      }
    } else if (key == "create" || key == "alter") {
      std::vector<std::string> names;
      for (std::size_t i = 1; i < words.size() && names.size() < 2; ++i)
        if (!among(kSqlModifiers, ascii_lower(words[i]))) names.push_back(name_token(words[i]));
      label = std::string(written) + " ";
      for (std::size_t i = 0; i < names.size(); ++i) label += (i ? " " : "") + names[i];
    } else {
      label = std::string(written) + " " + name_token(words[1]);
    }
    return {first_chars(label, kMostLabelChars), true};
  }

  // No keyword, so a C-like heading is tried: "static int parse(char* s) {" gives "parse()". The
  // name is the run of ASCII letters, digits and "_" right before the first "(".
  const std::size_t paren = trimmed.find('(');
  if (paren != std::string_view::npos) {
    const std::string_view head = trimmed.substr(0, paren);
    std::size_t name_start = head.size();
    while (name_start > 0) {
      const char c = head[name_start - 1];
      const bool ascii_word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!ascii_word) break;
      --name_start;
    }
    const std::string_view name = head.substr(name_start);
    const std::string_view trimmed_head = trim_white_space(head);
    // Signs of a statement, not a heading: an assignment, a control word, a closing ";" or a call
    // on an object.
    const bool refused = head.find('=') != std::string_view::npos || among(kControlWords, key) ||
                         trimmed.ends_with(';') || trimmed_head.empty() || head.find('.') != std::string_view::npos;
    if (!refused) {
      const bool named = !name.empty() && !among(kControlWords, name);
      // A bare "parse(x)" may be a call, so a single word needs a "{" at the line's end, as in
      // "main() {".
      const bool several_words = trimmed_head.find(' ') != std::string_view::npos;
      if (named && (several_words || trimmed.ends_with('{'))) return {std::string(name) + "()", false};
    }
  }
  if (trimmed.starts_with('[') && trimmed.ends_with(']')) return {first_chars(trimmed, kMostSectionChars), false};
  return {};
}

}  // namespace quendral
