/*
 * Sorts a typed query by its text alone, in two independent ways. split_query_mode looks only at
 * the start for a prefix and cuts it off, while query_shape weighs the whole text and its end.
 * reads_as_meaning_query builds on the shape and does not remove a prefix itself.
 */
#include "core/index/query_language.h"

#include "core/index/fold_name.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

bool starts_with_ascii_folded(std::string_view text, std::string_view lower_prefix) {
  return text.size() >= lower_prefix.size() && ascii_lower(text.substr(0, lower_prefix.size())) == lower_prefix;
}

}  // namespace

std::optional<QueryMode> split_query_mode(std::string_view query) {
  query = trim_white_space_start(query);
  if (query.empty()) return std::nullopt;
  if (starts_with_ascii_folded(query, "text:"))
    return QueryMode{QueryKind::InFiles, std::string(trim_white_space_start(query.substr(5)))};
  if (starts_with_ascii_folded(query, "about:"))
    return QueryMode{QueryKind::About, std::string(trim_white_space_start(query.substr(6)))};
  if (query.front() == '?') return QueryMode{QueryKind::Ask, std::string(trim_white_space_start(query.substr(1)))};
  return std::nullopt;
}

QueryShape query_shape(std::string_view query) {
  query = trim_white_space(query);
  // Closing question marks are noted and removed before the pattern test, since '?' is also a
  // pattern character: "where is it?" is a question, "a?b" a pattern.
  const bool asks = !query.empty() && query.back() == '?';
  while (!query.empty() && query.back() == '?') query.remove_suffix(1);
  if (query.find_first_of("!\"*/?\\|") != std::string_view::npos) return QueryShape::Pattern;
  const std::string lower = ascii_lower(query);
  for (std::string_view marker : {"ext:", "file:", "folder:", "case:"})
    if (lower.find(marker) != std::string::npos) return QueryShape::Pattern;
  if (asks) return QueryShape::Question;
  return split_at_white_space(query).size() < 3 ? QueryShape::Short : QueryShape::Phrase;
}

bool reads_as_meaning_query(std::string_view query) {
  switch (query_shape(query)) {
    case QueryShape::Phrase:
    case QueryShape::Question:
      return true;
    case QueryShape::Short:
      // Short covers zero to two words, so only two-word queries pass here.
      return split_at_white_space(query).size() >= 2;
    case QueryShape::Pattern:
      return false;
  }
  return false;
}

}  // namespace quendral
