#pragma once
// The answer to a find: names from the name index, words in the stored
// texts (a second, wider pass when the first finds little), meanings from
// search by meaning, and the hits in repositories' histories in a group of
// their own, ranked together by reciprocal-rank fusion; with the reasons why
// a kind of search gave nothing. The protocol layer turns the answer into
// its reply.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/index/name_index.h"
#include "core/index/query_language.h"
#include "core/index/search_hit.h"
#include "core/store/search_store.h"

namespace quendral {

// Why a kind of search gave nothing. NotRead carries the scope, MeaningError
// and AskModel a text.
enum class FindOffReason {
  NoHelper,
  TextOff,
  NotRead,
  MeaningOff,
  MeaningError,
  AskNeedsMeaning,
  AskNoModel,
  AskModel,
};

struct FindOff {
  FindOffReason reason;
  std::optional<std::string> detail;
  bool operator==(const FindOff&) const = default;
};

struct FindGroup {
  std::vector<SearchHit> hits;
  std::uint64_t total = 0;  // before the cut to rows
};

struct FindAnswer {
  FindGroup names;
  FindGroup in_files;
  FindGroup about;
  FindGroup history;
  std::vector<FindOff> off;  // in the order they were added
  // The search by meaning was left out as the request asked, where it
  // would have run: the asker asks for it on its own.
  bool about_later = false;
};

// A file found by meaning: the path it is shown under, its score and the
// words of its best passage.
struct MeaningFound {
  std::string path;
  float score = 0;
  std::string passage;
};

// What other parts of the program add to a find: the model files found by
// name, and the search by meaning (text, limit, scope). Either may be absent:
// then it finds nothing.
struct FindSources {
  std::function<std::vector<SearchHit>(std::string_view query, const std::optional<std::string>& scope,
                                       std::uint64_t rows)>
      model_files;
  std::function<std::vector<MeaningFound>(std::string_view text, std::int64_t limit,
                                          const std::optional<std::string>& scope)>
      about_files;
};

// The store, or the reason search inside files cannot run now.
using StoreOrOff = std::variant<SearchStore*, FindOff>;

struct FindRequest {
  std::string query;
  std::optional<std::string> scope;
  QueryKind kind = QueryKind::All;
  std::uint64_t rows = 0;
  // Names and words only, at once: the search by meaning, which may wait
  // on a model server, is asked for by a request of its own.
  bool about_later = false;
};

FindAnswer handle_find(const SharedNameIndex& names, StoreOrOff store, const std::vector<std::string>& read_folders,
                       const FindRequest& request, const FindSources& sources = {});

// The words of the text for the full-text search: split at white space,
// double quotes removed, empty words dropped.
std::vector<std::string> text_words(std::string_view text);
// Every word required, the last also as a prefix: "annual" "report" "2024"*.
std::string first_pass_query(const std::vector<std::string>& words);
// The words of 4 characters or more, any of them: "apple" OR "tree"*; none
// when no word is that long.
std::optional<std::string> wider_pass_query(const std::vector<std::string>& words);

// The text hits and the meaning hits, ranked together.
struct FindLists {
  std::vector<SearchHit> text;  // first-pass hits, then those only the wider pass found
  std::size_t first_count = 0;
  std::vector<SearchHit> about;
  // The first position of each path in the two lists (path_comparison_key),
  // made by index_find_lists once the lists are complete; until then paths
  // are looked for one by one.
  std::unordered_map<std::string, std::size_t> text_positions;
  std::unordered_map<std::string, std::size_t> about_positions;
  bool indexed = false;
};
void index_find_lists(FindLists& lists);

// Reciprocal-rank fusion (k 60): a first-pass text hit adds 1/(rank+61), a
// meaning hit 2/(rank+61); a hit only the wider pass found adds nothing.
float fused_rank_score(const FindLists& lists, std::string_view path);
// With meaning hits, a hit only the wider pass found stays only when the
// search by meaning found it too.
bool keep_text_hit(const FindLists& lists, std::size_t index);
FindGroup score_text_hits(const FindLists& lists, const std::vector<SearchHit>& kept, std::uint64_t rows,
                          std::uint64_t count, std::uint64_t history_in_text, bool wider_added);
FindGroup score_about_hits(const FindLists& lists, std::uint64_t rows);
FindGroup score_history_hits(const FindLists& lists, const std::vector<SearchHit>& kept, std::uint64_t rows,
                             std::uint64_t history_in_text);

}  // namespace quendral
