/*
 * Builds the find dialog's rows from the query, the kind chip and the results, and works out where
 * the cursor belongs among them. find_result_rows splits a kind prefix off the query, may put an
 * Ask row first, then lets add_group_rows append each group the kind takes, in an order set by the
 * query's shape. The version that takes an App gathers its settings and session state into a
 * FindRowsContext first, so the row rules themselves need no App. The cursor functions work on the
 * finished rows and know them by index.
 */
#include "app/find/find_rows.h"

#include <algorithm>
#include <array>

#include "app/find/find_dialog.h"
#include "app/find/find_link.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/session.h"
#include "core/index/selectable_rows.h"
#include "core/text/white_space.h"

namespace quendral {

namespace {

using Reason = helper::Off::Reason;

// The ids compared here are those row_notice_id gives out; a spelling that differs between the two
// would leave a dismissed notice on show.
bool dismissed(const FindRowsContext& context, std::string_view id) {
  return std::find(context.notices_dismissed.begin(), context.notices_dismissed.end(), id) !=
         context.notices_dismissed.end();
}

// Returns a reference into `found`, which has to outlive its use.
const helper::Group& group_of(const helper::Found& found, FindGroupId id) {
  switch (id) {
    case FindGroupId::Names: return found.names;
    case FindGroupId::InFiles: return found.in_files;
    case FindGroupId::About: return found.about;
    case FindGroupId::History: return found.history;
  }
  return found.names;
}

// History has no kind of its own and comes along with words in files. Ask takes no group at all.
bool takes_group(QueryKind kind, FindGroupId group) {
  switch (kind) {
    case QueryKind::All: return true;
    case QueryKind::Names: return group == FindGroupId::Names;
    case QueryKind::InFiles: return group == FindGroupId::InFiles || group == FindGroupId::History;
    case QueryKind::About: return group == FindGroupId::About;
    case QueryKind::Ask: return false;
  }
  return false;
}

// The reasons an empty group shows. A helper that did not answer leaves
// words in files and files about them unsearched alike.
bool explains_group(FindGroupId group, Reason reason) {
  if (group == FindGroupId::InFiles)
    return reason == Reason::no_helper || reason == Reason::text_off || reason == Reason::not_read ||
           reason == Reason::no_answer;
  if (group == FindGroupId::About)
    return reason == Reason::meaning_off || reason == Reason::meaning_error || reason == Reason::no_answer;
  // Names and History give no reason, so when they are empty they leave no rows, not even a
  // header.
  return false;
}

// Compares the whole Off and not just its reason, so two that differ in their details count as
// different.
bool reason_shown(const std::vector<FindRow>& rows, const helper::Off& off) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const FindRow& row) { return row.kind == FindRow::Kind::Reason && row.reason == off; });
}

void add_group_rows(std::vector<FindRow>& rows, const FindRowsContext& context, const helper::Found& found,
                    FindGroupId id, QueryKind kind) {
  const helper::Group& group = group_of(found, id);
  if (group.hits.empty()) {
    // While the answer is still to come, the waiting row stands in for any reason the results
    // hold.
    if (id == FindGroupId::About && found.about_later) {
      rows.push_back(FindRow::header(id, 0, 0));
      rows.push_back(FindRow::waiting(id));
      return;
    }
    for (const helper::Off& off : found.off) {
      if (!explains_group(id, off.reason)) continue;
      // Dismissing hides the notice only in the mixed list; a query for files about the words
      // alone still says why it found nothing.
      if (off.reason == Reason::meaning_off && kind == QueryKind::All && dismissed(context, "find-about")) continue;
      // Said once, under the first group it empties.
      if (off.reason == Reason::no_answer && reason_shown(rows, off)) continue;
      rows.push_back(FindRow::header(id, 0, 0));
      rows.push_back(FindRow::why_empty(id, off));
    }
    return;
  }
  const std::uint64_t hits = group.hits.size();
  // With 20 hits, a total of 120 and Most hits at 100, the mixed list shows 5 of 120, and its More
  // row counts 115 left out and 100 to be listed. With a total of 80 the limit keeps nothing out,
  // and `listed` is 0.
  const std::uint64_t shown = kind == QueryKind::All ? std::min<std::uint64_t>(5, hits) : hits;
  // Keeps the header from claiming fewer hits than there are: 3 hits with a reported total of 0
  // read as 3 of 3.
  const std::uint64_t total = std::max(hits, group.total);
  rows.push_back(FindRow::header(id, shown, total));
  for (std::uint64_t i = 0; i < shown; ++i)
    rows.push_back(FindRow::found(id, group.hits[i]));
  // Enter lists the group in its own kind, which stops at Most hits.
  if (kind == QueryKind::All && group.total > shown)
    rows.push_back(FindRow::more(id, group.total - shown, total > context.max_results ? context.max_results : 0));
}

// One flag for each row at the same index, so a position found in the flags is also a position in
// `rows`. first_find_cursor repeats this test and has to follow when a kind is added.
std::vector<bool> selectable_rows(const std::vector<FindRow>& rows) {
  std::vector<bool> selectable;
  selectable.reserve(rows.size());
  for (const FindRow& row : rows)
    selectable.push_back(row.kind != FindRow::Kind::Group && row.kind != FindRow::Kind::Waiting);
  return selectable;
}

struct SplitQuery {
  QueryKind kind;
  std::string rest;
};

// A kind prefix typed in the query wins over the chip. Without one the query is passed on whole,
// with its white space.
SplitQuery split_find_query(std::string_view query, QueryKind chip) {
  if (std::optional<QueryMode> mode = split_query_mode(query)) return {mode->kind, std::move(mode->rest)};
  return {chip, std::string(query)};
}

}  // namespace

QueryKind effective_find_kind(const FindDialog& dialog) { return split_find_query(dialog.query, dialog.kind).kind; }

std::string find_rest(const FindDialog& dialog) { return split_find_query(dialog.query, dialog.kind).rest; }

// The order decides which obstacle is named when several hold: search by meaning first, then the
// choice of a model, then that model's problem. An empty problem text counts as none.
std::optional<helper::Off> ask_off_reason(const App& app) {
  const SearchConfig& search = app.looks().config.search;
  if (!search.meaning) return helper::Off::of(Reason::ask_needs_meaning);
  if (search.ask_model.empty()) return helper::Off::of(Reason::ask_no_model);
  const std::optional<std::string>& problem = app.session().ask.model_problem;
  if (problem && !problem->empty()) return helper::Off::ask_model(*problem);
  return std::nullopt;
}

std::vector<FindRow> find_result_rows(const FindRowsContext& context, std::string_view query, QueryKind chip,
                                      const helper::Found& results) {
  std::vector<FindRow> rows;
  const auto [kind, rest] = split_find_query(query, chip);
  // An Ask query and one with nothing but white space after its prefix get no rows, whatever the
  // results hold.
  if (kind == QueryKind::Ask || trim_white_space(rest).empty()) return rows;
  const QueryShape shape = query_shape(rest);

  if (kind != QueryKind::Names && reads_as_meaning_query(rest)) {
    const std::optional<helper::Off>& off = context.ask_off;
    // Only these two reasons belong to the "find-ask" notice. A problem with the chosen model
    // cannot be dismissed, so its Ask row stays.
    const bool needs_setup =
        off && (off->reason == Reason::ask_needs_meaning || off->reason == Reason::ask_no_model);
    if (!(needs_setup && kind == QueryKind::All && dismissed(context, "find-ask"))) {
      rows.push_back(FindRow::ask(off));
      if (!needs_setup && context.offer) rows.push_back(FindRow::offered(*context.offer));
    }
  }

  // InFiles comes before About in both orders, so when a helper that did not answer leaves both
  // empty, the reason is said under InFiles.
  constexpr std::array kWordsFirst{FindGroupId::InFiles, FindGroupId::About, FindGroupId::Names,
                                   FindGroupId::History};
  constexpr std::array kNamesFirst{FindGroupId::Names, FindGroupId::InFiles, FindGroupId::About,
                                   FindGroupId::History};
  const bool words_first = shape == QueryShape::Phrase || shape == QueryShape::Question;
  for (FindGroupId id : words_first ? kWordsFirst : kNamesFirst)
    if (takes_group(kind, id)) add_group_rows(rows, context, results, id, kind);
  return rows;
}

FindRowsContext find_rows_context(const App& app) {
  // The values are given by position and have to follow the order of the fields in
  // FindRowsContext. The offer starts empty and is filled only when a FindLink job is found.
  FindRowsContext context{ask_off_reason(app), app.session().notices_dismissed, std::nullopt,
                          app.looks().config.search.max_results};
  if (const FindLink* link = app.jobs().find<FindLink>()) context.offer = link->offer;
  return context;
}

std::vector<FindRow> find_result_rows(const App& app, const FindDialog& dialog) {
  if (const FindLink* link = app.jobs().find<FindLink>(); link && link->earlier_results_hidden) return {};
  return find_result_rows(find_rows_context(app), dialog.query, dialog.kind, dialog.results);
}

std::size_t first_find_cursor(const std::vector<FindRow>& rows, std::string_view query) {
  const std::optional<QueryMode> mode = split_query_mode(query);
  // The shape is judged without the kind prefix, as find_result_rows does it.
  const bool question = query_shape(mode ? std::string_view(mode->rest) : query) == QueryShape::Question;
  const FindRow::Kind wanted = question ? FindRow::Kind::Ask : FindRow::Kind::Hit;
  // For rows Ask, Group, Hit a plain query gives 2, passing over the Ask row, and a question gives
  // 0.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].kind == wanted) return i;
  // Comes into play when the wanted kind is missing, such as a question whose Ask notice was
  // dismissed, or a list of reasons without a hit.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].kind != FindRow::Kind::Group && rows[i].kind != FindRow::Kind::Waiting) return i;
  return 0;
}

std::optional<std::size_t> kept_find_row(const std::vector<FindRow>& before, std::size_t cursor,
                                         const std::vector<FindRow>& after) {
  if (cursor >= before.size()) return std::nullopt;
  const FindRow& row = before[cursor];
  for (std::size_t i = 0; i < after.size(); ++i) {
    const FindRow& r = after[i];
    if (r.kind != row.kind) continue;
    // An Ask row matches even if its reason has changed, since a list holds at most one. A hit
    // needs its group as well as its path, because one file can be found by name and by its words.
    // If an offer row appears above a hit at 2, the hit is found again at 3.
    const bool same = r.kind == FindRow::Kind::Ask      ? true
                      : r.kind == FindRow::Kind::Offer ? r.offer.text == row.offer.text
                      : r.kind == FindRow::Kind::Hit   ? r.group == row.group && r.hit.path == row.hit.path
                                                       : r.group == row.group;
    if (same) return i;
  }
  return std::nullopt;
}

std::size_t step_over_rows(const std::vector<FindRow>& rows, std::size_t cursor, long step) {
  return step_selectable_row(selectable_rows(rows), cursor, step);
}

// Nothing is returned for a row that cannot be dismissed. The ids have to match those
// find_result_rows and add_group_rows look up through `dismissed`.
std::optional<std::string> row_notice_id(const FindRow& row) {
  if (!row.reason || (row.kind != FindRow::Kind::Reason && row.kind != FindRow::Kind::Ask)) return std::nullopt;
  switch (row.reason->reason) {
    case Reason::meaning_off: return std::string("find-about");
    case Reason::ask_needs_meaning:
    case Reason::ask_no_model: return std::string("find-ask");
    default: return std::nullopt;
  }
}

}  // namespace quendral
