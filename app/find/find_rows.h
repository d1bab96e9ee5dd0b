#pragma once
// The rows of the find dialog's list, built from the query, the kind chip
// and the results: an Ask row for a query that reads as a question (and
// the offer of a faster model after it while Ask can answer), then
// the groups in the order the query's shape asks for, each a header, its
// hits and a row for the hits left out; an empty group of words in files
// or by meaning says why it is empty instead, or, for files about the
// words still looked for, that they are.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/search_config.h"
#include "core/helper/search_results.h"
#include "core/index/query_language.h"

namespace quendral {

struct App;
struct FindDialog;

enum class FindGroupId : std::uint8_t { Names = 0, InFiles = 1, About = 2, History = 3 };

// A piece of advice about the models' speed that the dialog offers to act
// on: its short text, the button's label (none: a model has to be chosen in
// Settings first) and the [search] changes the button saves.
struct FindOffer {
  std::string text;
  std::optional<std::string> button;
  std::map<std::string, std::string> changes;
  bool about_ask = false;  // else about search by meaning
  bool operator==(const FindOffer&) const = default;
};

struct FindRow {
  // Waiting: the group's hits are still looked for (files about the words,
  // while a model server is asked); like a header, it cannot be selected.
  enum class Kind : std::uint8_t { Ask, Offer, Group, Hit, More, Reason, Waiting };
  Kind kind = Kind::Group;
  FindGroupId group = FindGroupId::Names;
  std::optional<helper::Off> reason;  // Ask: why it cannot answer (none: it can); Reason: the reason
  std::uint64_t shown = 0;            // Group
  std::uint64_t total = 0;            // Group
  std::uint64_t count = 0;            // More: hits left out
  std::uint64_t listed = 0;           // More: the hits Enter lists when Most hits keeps some out, else 0
  helper::Hit hit;                    // Hit
  FindOffer offer;                    // Offer

  static FindRow ask(std::optional<helper::Off> why) {
    FindRow row(Kind::Ask);
    row.reason = std::move(why);
    return row;
  }
  static FindRow offered(FindOffer offer) {
    FindRow row(Kind::Offer);
    row.offer = std::move(offer);
    return row;
  }
  static FindRow header(FindGroupId group, std::uint64_t shown, std::uint64_t total) {
    FindRow row(Kind::Group, group);
    row.shown = shown;
    row.total = total;
    return row;
  }
  static FindRow found(FindGroupId group, helper::Hit hit) {
    FindRow row(Kind::Hit, group);
    row.hit = std::move(hit);
    return row;
  }
  static FindRow more(FindGroupId group, std::uint64_t count, std::uint64_t listed = 0) {
    FindRow row(Kind::More, group);
    row.count = count;
    row.listed = listed;
    return row;
  }
  static FindRow waiting(FindGroupId group) { return FindRow(Kind::Waiting, group); }
  static FindRow why_empty(FindGroupId group, helper::Off off) {
    FindRow row(Kind::Reason, group);
    row.reason = std::move(off);
    return row;
  }
  FindRow() = default;
  explicit FindRow(Kind k, FindGroupId g = FindGroupId::Names) : kind(k), group(g) {}
  bool operator==(const FindRow&) const = default;
};

// What the rows read besides the query and the results.
struct FindRowsContext {
  std::optional<helper::Off> ask_off;         // ask_off_reason
  std::vector<std::string> notices_dismissed;
  std::optional<FindOffer> offer;             // follows an Ask row that can answer
  std::uint64_t max_results = SearchConfig().max_results;  // Most hits: what a group's own kind lists
};

// Why Ask cannot answer now: search by meaning off, no chat model chosen,
// or the problem the last check of the chosen model found; none when it
// can (a model not checked yet included).
std::optional<helper::Off> ask_off_reason(const App& app);

std::vector<FindRow> find_result_rows(const FindRowsContext& context, std::string_view query, QueryKind kind,
                                      const helper::Found& results);
// The rows of the dialog as the App stands: none while the results it
// holds are an earlier request's and the newest one has been waited for a
// while (find_link.h), so that they are not taken for this one's.
FindRowsContext find_rows_context(const App& app);
std::vector<FindRow> find_result_rows(const App& app, const FindDialog& dialog);

// Where the cursor goes when results arrive: the Ask row for a question,
// else the first hit; else the first row that can be selected; else 0.
std::size_t first_find_cursor(const std::vector<FindRow>& rows, std::string_view query);

// Where the selection goes when the rows change under it (a later batch,
// the offer row coming or going): the row that was at `cursor` in
// `before`, found in `after` as the same kind of row of the same group,
// for a hit the same path, for an offer the same text; nothing when it
// is gone.
std::optional<std::size_t> kept_find_row(const std::vector<FindRow>& before, std::size_t cursor,
                                         const std::vector<FindRow>& after);

// From `cursor`, `step` rows on over the rows that are not headers.
std::size_t step_over_rows(const std::vector<FindRow>& rows, std::size_t cursor, long step);

// The notice a row stands for, which Delete dismisses: "find-about" for
// meaning being off, "find-ask" for Ask needing meaning or a model.
std::optional<std::string> row_notice_id(const FindRow& row);

}  // namespace quendral
