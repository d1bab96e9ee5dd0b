// The rows of the find dialog's list, built from the query, the kind chip
// and the results.
#include "app/find/find_rows.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

using Kind = FindRow::Kind;
using Reason = helper::Off::Reason;

// Makes n hits with the paths stem0, stem1 and so on. The total is set apart from n, so a test can
// report more matches than it lists (12 hits of 40) or fewer (3 hits with a total of 1).
helper::Group hits(std::size_t n, std::uint64_t total, const std::string& stem = "/h/f") {
  helper::Group group;
  for (std::size_t i = 0; i < n; ++i) group.hits.push_back(helper::Hit{stem + std::to_string(i), false, {}, {}});
  group.total = total;
  return group;
}

// Reduces the rows to their kinds in order, so one comparison catches a missing, extra or
// misplaced row.
std::vector<Kind> kinds(const std::vector<FindRow>& rows) {
  std::vector<Kind> out;
  for (const FindRow& r : rows) out.push_back(r.kind);
  return out;
}

// Keeps only the group rows, so the order of the groups can be compared whatever number of hits
// stands between them.
std::vector<FindGroupId> headers(const std::vector<FindRow>& rows) {
  std::vector<FindGroupId> out;
  for (const FindRow& r : rows)
    if (r.kind == Kind::Group) out.push_back(r.group);
  return out;
}

// The first value is the reason Ask is off, which the Ask row carries as its own; the second holds
// the ids of dismissed notices.
const FindRowsContext kAskNeedsMeaning{helper::Off::of(Reason::ask_needs_meaning), {}, std::nullopt};
// With no reason set, Ask is ready and its row carries none.
const FindRowsContext kAskReady{std::nullopt, {}, std::nullopt};

TEST(FindRows, AskRowOnlyForQueriesThatReadAsQuestions) {
  struct Case {
    const char* query;
    QueryKind kind;
    bool ask_row;
  };
  const Case cases[] = {
      {"report 2024", QueryKind::All, true},  {"report", QueryKind::All, false},
      {"*.pdf invoices", QueryKind::All, false}, {"report 2024", QueryKind::Names, false},
      {"text: report 2024", QueryKind::Names, true},  // the prefix's kind counts, not the chip's
      {"where is the invoice?", QueryKind::About, true},
  };
  helper::Found found;
  found.names = hits(1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::vector<FindRow> rows = find_result_rows(kAskNeedsMeaning, c.query, c.kind, found);
    // The list may be empty, so that is tested before rows[0] is read.
    const bool first_is_ask = !rows.empty() && rows[0].kind == Kind::Ask;
    EXPECT_EQ(first_is_ask, c.ask_row);
    if (first_is_ask) {
      EXPECT_EQ(rows[0].reason, helper::Off::of(Reason::ask_needs_meaning));
    }
  }
}

TEST(FindRows, NothingForAnEmptyQueryOrOneThatAsks) {
  helper::Found found;
  // Hits are supplied on purpose: an empty list can then only come from the query or the kind, not
  // from a lack of results.
  found.names = hits(3, 3);
  for (const char* query : {"", "   ", "text:", "? where is it", "?"})
    EXPECT_TRUE(find_result_rows(kAskReady, query, QueryKind::All, found).empty()) << query;
  EXPECT_TRUE(find_result_rows(kAskReady, "report", QueryKind::Ask, found).empty());
}

TEST(FindRows, GroupOrderFollowsTheQueryShape) {
  helper::Found found;
  // Each of the four groups gets one hit, so a header missing below was left out because of the
  // chosen kind.
  found.names = hits(1, 1, "/n");
  found.in_files = hits(1, 1, "/i");
  found.about = hits(1, 1, "/a");
  found.history = hits(1, 1, "/h");
  using G = FindGroupId;
  EXPECT_EQ(headers(find_result_rows(kAskReady, "report 2024", QueryKind::All, found)),
            (std::vector<G>{G::Names, G::InFiles, G::About, G::History}));
  const std::vector<FindRow> question = find_result_rows(kAskReady, "where is the invoice?", QueryKind::All, found);
  // The same results in another order: for a question, the groups found by content move ahead of
  // Names.
  EXPECT_EQ(headers(question), (std::vector<G>{G::InFiles, G::About, G::Names, G::History}));
  EXPECT_EQ(question[0].kind, Kind::Ask);
  // A question starts the cursor on the Ask row itself, unlike "report 2024", where it starts on
  // the first hit.
  EXPECT_EQ(first_find_cursor(question, "where is the invoice?"), 0u);
  EXPECT_EQ(headers(find_result_rows(kAskReady, "report", QueryKind::InFiles, found)),
            (std::vector<G>{G::InFiles, G::History}));
  EXPECT_EQ(headers(find_result_rows(kAskReady, "report", QueryKind::About, found)), (std::vector<G>{G::About}));
}

TEST(FindRows, KindAllShowsFiveHitsAndWhatIsLeftOut) {
  helper::Found found;
  found.names = hits(12, 40);
  const std::vector<FindRow> all = find_result_rows(kAskReady, "report", QueryKind::All, found);
  // One header, five hits and the More row make seven.
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0].shown, 5u);
  EXPECT_EQ(all[0].total, 40u);
  EXPECT_EQ(all[6].kind, Kind::More);
  // Counted from the total, not from the hits in hand: 40 - 5 = 35, although only 12 hits were
  // passed in.
  EXPECT_EQ(all[6].count, 35u);

  const std::vector<FindRow> names = find_result_rows(kAskReady, "report", QueryKind::Names, found);
  // A chosen kind lifts the limit of five: one header and all 12 hits. No More row follows, even
  // with a total of 40.
  ASSERT_EQ(names.size(), 13u);
  EXPECT_EQ(names[0].shown, 12u);
  EXPECT_EQ(names.back().kind, Kind::Hit);

  found.names = hits(3, 1);  // a total below the hits counts the hits
  const std::vector<FindRow> few = find_result_rows(kAskReady, "report", QueryKind::All, found);
  EXPECT_EQ(kinds(few), (std::vector<Kind>{Kind::Group, Kind::Hit, Kind::Hit, Kind::Hit}));
  EXPECT_EQ(few[0].total, 3u);
}

TEST(FindRows, EmptyWordGroupsSayWhyAndDismissedNoticesStayAway) {
  helper::Found found;
  found.off = {helper::Off::of(Reason::no_helper), helper::Off::of(Reason::meaning_off),
               helper::Off::of(Reason::ask_no_model)};
  std::vector<FindRow> rows = find_result_rows(kAskReady, "report", QueryKind::All, found);
  // Three reasons give only two notices: "report" gets no Ask row, so ask_no_model has nowhere to
  // show. Names, empty and without a reason, gets no header.
  EXPECT_EQ(kinds(rows), (std::vector<Kind>{Kind::Group, Kind::Reason, Kind::Group, Kind::Reason}));
  EXPECT_EQ(rows[1].reason->reason, Reason::no_helper);
  EXPECT_EQ(rows[3].reason->reason, Reason::meaning_off);
  EXPECT_EQ(rows[0].total, 0u);

  const FindRowsContext dismissed{helper::Off::of(Reason::ask_needs_meaning), {"find-about", "find-ask"}, std::nullopt};
  rows = find_result_rows(dismissed, "report 2024", QueryKind::All, found);
  // "find-ask" removes the Ask row this query would otherwise have, and "find-about" the whole
  // About group with its header. The no_helper notice stays.
  EXPECT_EQ(kinds(rows), (std::vector<Kind>{Kind::Group, Kind::Reason}));
  // Chosen kinds still show them.
  rows = find_result_rows(dismissed, "report 2024", QueryKind::About, found);
  EXPECT_EQ(kinds(rows), (std::vector<Kind>{Kind::Ask, Kind::Group, Kind::Reason}));
}

// Files about the words still looked for: the About group says so, and
// its row cannot be selected. A helper that did not answer is said once,
// under the first group it left empty.
TEST(FindRows, MeaningStillLookedForAndAHelperThatDidNotAnswer) {
  helper::Found found;
  found.names = hits(1, 1);
  found.about_later = true;
  std::vector<FindRow> rows = find_result_rows(kAskReady, "report", QueryKind::All, found);
  EXPECT_EQ(kinds(rows), (std::vector<Kind>{Kind::Group, Kind::Hit, Kind::Group, Kind::Waiting}));
  EXPECT_EQ(rows[3].group, FindGroupId::About);
  // Only the header and the waiting row lie below the hit at 1, so the step finds nothing to
  // select and the cursor stays.
  EXPECT_EQ(step_over_rows(rows, 1, 1), 1u);
  // Here no row can be selected at all, and the cursor falls back to 0.
  EXPECT_EQ(first_find_cursor(find_result_rows(kAskReady, "report", QueryKind::About, found), "report"), 0u);

  found.about_later = false;
  found.off = {helper::Off::of(Reason::no_answer)};
  rows = find_result_rows(kAskReady, "report", QueryKind::All, found);
  // In files and About are both empty, yet the reason appears once, under In files, which comes
  // first.
  EXPECT_EQ(kinds(rows), (std::vector<Kind>{Kind::Group, Kind::Hit, Kind::Group, Kind::Reason}));
  EXPECT_EQ(rows[2].group, FindGroupId::InFiles);
  // With In files left out by the chosen kind, the same reason moves to About.
  rows = find_result_rows(kAskReady, "report", QueryKind::About, found);
  EXPECT_EQ(kinds(rows), (std::vector<Kind>{Kind::Group, Kind::Reason}));
  EXPECT_EQ(rows[0].group, FindGroupId::About);
}

TEST(FindRows, CursorAndStepsSkipHeaders) {
  helper::Found found;
  found.names = hits(2, 2);
  found.in_files = hits(1, 1);
  const std::vector<FindRow> rows = find_result_rows(kAskReady, "report 2024", QueryKind::All, found);
  // Ask, Names header, hit, hit, In files header, hit
  EXPECT_EQ(first_find_cursor(rows, "report 2024"), 2u);
  // Row 4 is a header, so one step down from 3 lands on 5.
  EXPECT_EQ(step_over_rows(rows, 3, 1), 5u);
  // A step of 0 moves a cursor that stands on a header forward to the next row that can be
  // selected.
  EXPECT_EQ(step_over_rows(rows, 4, 0), 5u);
  // Steps past the top stop at the first row, here Ask.
  EXPECT_EQ(step_over_rows(rows, 2, -10), 0u);
  // A cursor left beyond the end, as after the list shrinks, is brought back to the last row.
  EXPECT_EQ(step_over_rows(rows, 99, 0), 5u);
  // An empty list also gives 0, which is no valid index there, so check for rows before using it.
  EXPECT_EQ(first_find_cursor({}, "x"), 0u);
}

// The id depends on kind and reason together, and is the same string the dismissed list holds. A
// row without one, such as a Reason row with no_helper, cannot be matched by that list.
TEST(FindRows, NoticeIdsOfRows) {
  struct Case {
    Kind kind;
    std::optional<Reason> reason;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {Kind::Reason, Reason::meaning_off, "find-about"}, {Kind::Ask, Reason::ask_no_model, "find-ask"},
      {Kind::Ask, Reason::ask_needs_meaning, "find-ask"}, {Kind::Reason, Reason::meaning_error, std::nullopt},
      {Kind::Reason, Reason::no_helper, std::nullopt},    {Kind::Ask, std::nullopt, std::nullopt},
      {Kind::Hit, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    FindRow row(c.kind);
    // Rows without a reason keep it unset, which covers an Ask row that is ready and a plain hit.
    if (c.reason) row.reason = helper::Off::of(*c.reason);
    EXPECT_EQ(row_notice_id(row), c.id);
  }
}

}  // namespace
}  // namespace quendral
