#pragma once
// The readings of one line typed into the find dialog that every kind of
// search shares: its kind prefix ("text:", "about:", a leading "?") and its
// shape (a name pattern, a few words, a phrase, a question). The name terms
// are in name_query.h.

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The kind of a find, as the find request carries it (values 0 to 4).
enum class QueryKind { All = 0, Names = 1, InFiles = 2, About = 3, Ask = 4 };

// Kinds below InFiles include the name search.
inline bool kind_includes_names(QueryKind kind) { return static_cast<int>(kind) < 2; }

enum class QueryShape { Pattern = 0, Short = 1, Phrase = 2, Question = 3 };

struct QueryMode {
  QueryKind kind;
  std::string rest;  // the text after the prefix, leading white space removed
  bool operator==(const QueryMode&) const = default;
};

// The kind a prefix at the start of the query names ("text:" and "about:" in
// any ASCII case, or "?"), with the rest; none without a prefix.
std::optional<QueryMode> split_query_mode(std::string_view query);

QueryShape query_shape(std::string_view query);

// A phrase, a question, or a short query of two words or more: worth
// offering a search by meaning for.
bool reads_as_meaning_query(std::string_view query);

}  // namespace quendral
