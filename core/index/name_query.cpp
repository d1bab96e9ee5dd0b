/*
 * Turns the text of a find query into groups of terms and tests single names against them. Parsing
 * cuts the query into words, reads each word as one group and each piece between bars as one term,
 * then folds the patterns in a last pass unless the query is case-sensitive. Matching expects a
 * name and path folded the same way as the patterns, since nothing here folds them. No state is
 * kept between calls.
 */
#include "core/index/name_query.h"

#include <algorithm>
#include <cstring>

#include "core/base/byte_search.h"
#include "core/base/utf8.h"
#include "core/index/fold_name.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// The query cut into words: white space outside double quotes separates
// them, the quotes themselves are dropped, empty words are skipped.
std::vector<std::string> query_words(std::string_view query) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  std::size_t at = 0;
  while (at < query.size()) {
    if (query[at] == '"') {
      quoted = !quoted;
      ++at;
      continue;
    }
    if (!quoted) {
      if (const std::size_t n = white_space_length_at(query, at); n > 0) {
        if (!word.empty()) words.push_back(std::move(word));
        // A moved-from string has unspecified contents, so it is emptied before the next word is
        // gathered.
        word.clear();
        at += n;
        continue;
      }
    }
    word += query[at++];
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

void fold_term(NameTerm& term) {
  if (auto* s = std::get_if<SubstringTerm>(&term)) s->pattern = fold_name(s->pattern);
  if (auto* w = std::get_if<WildcardTerm>(&term)) w->pattern = fold_name(w->pattern);
  if (auto* e = std::get_if<ExtensionsTerm>(&term))
    for (auto& extension : e->extensions) extension = fold_name(extension);
}

}  // namespace

std::vector<std::string> split_extension_list(std::string_view text) {
  std::vector<std::string> extensions;
  std::size_t at = 0;
  // The bound includes the end, where the search finds nothing and the empty piece is skipped.
  // "pdf;;doc" gives pieces at 0 to 3, 4 to 4 (skipped) and 5 to 8; then `at` becomes 9 and the
  // loop ends.
  while (at <= text.size()) {
    std::size_t end = text.find(';', at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) extensions.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return extensions;
}

// Keywords are compared in lower case, while patterns keep the case of `piece` because the query
// may turn out case-sensitive. "folder:" and "file:" must be the whole piece: "file:a" becomes a
// plain substring.
NameTerm parse_alternative(std::string_view piece) {
  const std::string lower = ascii_lower(piece);
  if (lower == "folder:") return FoldersOnlyTerm{};
  if (lower == "file:") return FilesOnlyTerm{};
  if (lower.starts_with("ext:")) return ExtensionsTerm{split_extension_list(std::string_view(lower).substr(4))};
  const bool is_path = piece.find('/') != std::string_view::npos;
  if (piece.find_first_of("*?") != std::string_view::npos) return WildcardTerm{std::string(piece), is_path};
  return SubstringTerm{std::string(piece), is_path};
}

NameQuery parse_name_query(std::string_view query) {
  NameQuery parsed;
  for (const std::string& whole : query_words(query)) {
    std::string_view word = whole;
    TermGroup group;
    // `query_words` returns no empty words, so `front` has a character to read.
    if (word.front() == '!') {
      group.negated = true;
      word.remove_prefix(1);
    }
    if (ascii_lower(word) == "case:") {
      parsed.case_sensitive = true;
      continue;
    }
    std::size_t at = 0;
    while (at <= word.size()) {
      std::size_t end = word.find('|', at);
      if (end == std::string_view::npos) end = word.size();
      if (end > at) group.alternatives.push_back(parse_alternative(word.substr(at, end - at)));
      at = end + 1;
    }
    // A word such as "!" or "|" leaves no alternatives and is dropped, which keeps every stored
    // group non-empty.
    if (!group.alternatives.empty()) parsed.groups.push_back(std::move(group));
  }
  // Folding waits until all words are read, since "case:" may come last and still governs the
  // words before it.
  if (!parsed.case_sensitive)
    for (auto& group : parsed.groups)
      for (auto& term : group.alternatives) fold_term(term);
  return parsed;
}

bool wildcard_matches(std::string_view p, std::string_view t) {
  std::size_t i = 0, j = 0;
  std::size_t star_i = std::string_view::npos, star_j = 0;
  while (j < t.size()) {
    if (i < p.size() && p[i] == '?') {
      // One character, however many bytes it takes.
      ++i;
      // Advancing by at least one byte keeps the loop moving even if the decoder reports a length
      // of zero.
      j += static_cast<unsigned char>(t[j]) < 0x80 ? 1 : std::max<std::size_t>(1, decode_utf8_at(t, j).length);
    } else if (i < p.size() && p[i] == t[j]) {
      ++i;
      ++j;
    } else if (i < p.size() && p[i] == '*') {
      star_i = i++;
      star_j = j;
    } else if (star_i != std::string_view::npos) {
      // On a mismatch the latest star takes one more byte and the pattern resumes just after it.
      // With "a*c" on "abcc", the star first takes nothing, then "b", then "bc", and the last "c"
      // completes the match.
      i = star_i + 1;
      j = ++star_j;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == '*') ++i;
  return i == p.size();
}

namespace {

bool contains(std::string_view text, std::string_view pattern) {
  if (text.size() < pattern.size()) return false;
  return find_bytes(text, pattern) != std::string_view::npos;
}

bool has_extension(std::string_view name, std::string_view extension) {
  // The strict size test leaves room for the dot, so the index below can't wrap around. For
  // "a.pdf" and "pdf" it looks at index 1.
  return name.size() > extension.size() && name.ends_with(extension) &&
         name[name.size() - extension.size() - 1] == '.';
}

}  // namespace

bool term_matches(const NameTerm& term, std::string_view name, bool is_folder,
                  const std::function<std::string_view()>& full_path) {
  if (const auto* s = std::get_if<SubstringTerm>(&term)) return contains(s->is_path ? full_path() : name, s->pattern);
  if (const auto* w = std::get_if<WildcardTerm>(&term))
    return wildcard_matches(w->pattern, w->is_path ? full_path() : name);
  if (const auto* e = std::get_if<ExtensionsTerm>(&term)) {
    if (is_folder) return false;
    for (const auto& extension : e->extensions)
      if (has_extension(name, extension)) return true;
    return false;
  }
  // The last return serves `FoldersOnlyTerm` by elimination; a new kind of term needs its own test
  // above it.
  if (std::holds_alternative<FilesOnlyTerm>(term)) return !is_folder;
  return is_folder;
}

bool group_matches(const TermGroup& group, std::string_view name, bool is_folder,
                   const std::function<std::string_view()>& full_path) {
  // The first matching alternative settles the group, so "!a|b" rejects a name holding either one.
  for (const auto& term : group.alternatives)
    if (term_matches(term, name, is_folder, full_path)) return !group.negated;
  return group.negated;
}

}  // namespace quendral
