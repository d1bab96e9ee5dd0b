#include "app/viewer/viewer_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/viewer/viewer_keys.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/viewer/viewer_test_support.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_file;

// A clock that moves on by `step` at every look.
SearchClock ticking(std::chrono::milliseconds step) {
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  return [now, step] { return *now += step; };
}

class ViewerSearchTest : public ::testing::Test {
 protected:
  Viewer open(const std::string& text) {
    write_file(dir / "f.txt", text);
    Viewer v = testing::open_now(dir / "f.txt");
    v.rows = 30;
    return v;
  }
  ScratchDir dir;
};

std::string numbered(int count, int hit_at, const std::string& hit) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i == hit_at ? hit : "line " + std::to_string(i)) + "\n";
  return text;
}

TEST_F(ViewerSearchTest, AHitStandsAThirdOfTheWayDown) {
  Viewer v = open(numbered(100, 50, "xÄBCx"));
  start_viewer_search(v, "äbc");
  EXPECT_EQ(v.matched, 50u);
  EXPECT_EQ(v.top, 40u);
  EXPECT_FALSE(v.notice);
  EXPECT_FALSE(v.pending_search);

  Viewer near = open(numbered(100, 3, "xabcx"));
  start_viewer_search(near, "ABC");
  EXPECT_EQ(near.top, 0u);
}

// A file cut at the line cap: a search that finds nothing in the lines
// read says how far it looked; End shows the last line read at 100% of the
// lines shown, as the title says they are the first ones.
TEST_F(ViewerSearchTest, AFileCutAtTheLineCapIsSearchedOnlyAsFarAsItWasRead) {
  write_file(dir / "big.txt", numbered(100, 90, "wanted"));
  Result<Viewer> opened = open_viewer(dir / "big.txt", "F4", "F3", [](OwnedFd fd, std::shared_ptr<LineIndex> index) {
    index_lines(std::move(fd), index, nullptr, 50);
  });
  ASSERT_TRUE(opened.ok());
  Viewer& v = *opened;
  v.rows = 10;
  EXPECT_EQ(viewer_title(v), " big.txt · plain text · UTF-8 · the first 50 lines ");
  handle_viewer_key(v, KeyChord{ChordKey::named(ChordKey::Kind::End)}, std::nullopt);
  EXPECT_EQ(v.top, 40u);
  EXPECT_EQ(viewer_status_text(v), "Line 41 · 100%");
  handle_viewer_key(v, KeyChord{ChordKey::ch(U'/')}, std::nullopt);
  for (char c : std::string_view("wanted")) handle_viewer_key(v, KeyChord{ChordKey::ch(static_cast<char32_t>(c))}, std::nullopt);
  handle_viewer_key(v, KeyChord{ChordKey::named(ChordKey::Kind::Enter)}, std::nullopt);
  EXPECT_FALSE(v.matched);
  EXPECT_EQ(viewer_status_text(v), "Not found in the first 50 lines read: wanted");
  // Backwards, every line up to the top was read: a plain "Not found".
  search_next_in_viewer(v, true);
  EXPECT_EQ(viewer_status_text(v), "Not found: wanted");
}

TEST_F(ViewerSearchTest, NextAndBackNeverWrap) {
  Viewer v = open("abc\nx\nabc\nx\nabc\n");
  start_viewer_search(v, "abc");
  EXPECT_EQ(v.matched, 0u);
  search_next_in_viewer(v, false);
  EXPECT_EQ(v.matched, 2u);
  search_next_in_viewer(v, false);
  EXPECT_EQ(v.matched, 4u);
  search_next_in_viewer(v, false);
  EXPECT_EQ(v.matched, 4u);
  EXPECT_EQ(v.notice, "Not found: abc");
  search_next_in_viewer(v, true);
  EXPECT_EQ(v.matched, 2u);
  search_next_in_viewer(v, true);
  search_next_in_viewer(v, true);
  EXPECT_EQ(v.matched, 0u);
  EXPECT_EQ(v.notice, "Not found: abc");

  start_viewer_search(v, "");
  EXPECT_FALSE(v.matched);
  EXPECT_FALSE(v.pending_search);
}

// A line longer than the part of it that is shown (its first MiB): a
// needle only beyond that part is found, and the search says how far into
// the line it lies, forward and backward; a needle also in the part shown
// is found as any other.
TEST_F(ViewerSearchTest, AHitBeyondThePartOfALongLineShownIsNamed) {
  const std::string past = std::string(1'100'000, 'x') + "FarNeedle" + std::string(1'000, 'y');
  const std::string both = std::string(1'000, 'x') + "farneedle" + past;
  auto press = [](Viewer& v, std::u32string_view keys) {
    for (const char32_t c : keys)
      handle_viewer_key(v, KeyChord{c == U'\n' ? ChordKey::named(ChordKey::Kind::Enter) : ChordKey::ch(c)}, std::nullopt);
    while (v.pending_search) search_in_viewer(v);
  };
  const std::string beyond = tr("viewer.hit_past_shown", {{"line", "2"},
                                                          {"at", format_size_with_units(1'100'000)},
                                                          {"shown", format_size_with_units(kScreenLineBytes)}});
  for (const bool only_past : {true, false}) {
    SCOPED_TRACE(only_past ? "only beyond the part shown" : "also in the part shown");
    const std::string text = "a\n" + (only_past ? past : both) + "\nz\n";
    Viewer forward = open(text);
    press(forward, U"/farneedle\n");
    EXPECT_EQ(forward.matched, 1u);
    EXPECT_EQ(forward.notice, only_past ? std::optional(beyond) : std::nullopt);

    // From the last line, back: the search finds nothing forward, then N.
    Viewer back = open(text);
    press(back, U"g3\n/farneedle\n");
    EXPECT_FALSE(back.matched);
    press(back, U"N");
    EXPECT_EQ(back.matched, 1u);
    EXPECT_EQ(back.notice, only_past ? std::optional(beyond) : std::nullopt);
  }
}

// The percentage a "Searching for" notice shows, or -1.
int shown_percent(const std::optional<std::string>& notice) {
  const std::string_view prefix = "Searching for ";
  if (!notice || !notice->starts_with(prefix)) return -1;
  const std::size_t colon = notice->find(": ");
  return colon == std::string::npos ? -1 : std::atoi(notice->c_str() + colon + 2);
}

// With a clock that ends every step after a look or two, a search of lines
// in memory and one of a streamed file's bytes both stop between steps
// with a percentage that grows, and find the line in the end.
TEST_F(ViewerSearchTest, ALongSearchRunsInStepsWithItsProgress) {
  Viewer in_memory = open(numbered(20'000, 19'000, "needle"));
  in_memory.content = InMemoryLines(decoded_lines_range(in_memory, 0, 20'000, kScreenLineBytes));
  Viewer streamed = open(numbered(300'000, 290'000, "needle"));
  for (Viewer* v : {&in_memory, &streamed}) {
    const SearchClock clock = ticking(std::chrono::milliseconds(30));
    start_viewer_search(*v, "needle", clock);
    std::vector<int> shown;
    while (v->pending_search && shown.size() < 50) {
      shown.push_back(shown_percent(v->notice));
      search_in_viewer(*v, clock);
    }
    EXPECT_EQ(v->matched, v == &streamed ? 290'000u : 19'000u);
    ASSERT_GT(shown.size(), 1u);
    EXPECT_GT(shown.front(), 0);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_LT(shown.back(), 100);
  }
}

// A file searched at once on opening, while its lines are still being
// counted: each pass the loader has counted more lines than the search has
// reached, so the range searched grows under it. The per cent shown goes
// only up, as far as the search has come through the whole file, and the
// search ends with "Not found" once every line is counted and searched.
TEST_F(ViewerSearchTest, ThePercentOfASearchWhileLinesAreCountedOnlyGoesUp) {
  constexpr std::size_t kLines = 400'000, kLineBytes = 16, kCountedAPass = 40'000;
  std::string text;
  text.reserve(kLines * kLineBytes);
  for (std::size_t i = 0; i < kLines; ++i) {
    const std::string number = std::to_string(i);
    text += "row " + std::string(7 - number.size(), '0') + number + " txt\n";
  }
  ASSERT_EQ(text.size(), kLines * kLineBytes);
  write_file(dir / "log.txt", text);
  testing::HeldLoaders held;
  Result<Viewer> opened = open_viewer(dir / "log.txt", "F4", "F3", held.start());
  ASSERT_TRUE(opened.ok());
  Viewer& v = *opened;
  LineIndex& index = *std::get<StreamedLines>(v.content).index;
  std::size_t counted = 0;
  auto count_more = [&] {
    std::vector<std::uint64_t> ends;
    for (const std::size_t last = std::min(kLines, counted + kCountedAPass); counted < last;)
      ends.push_back(++counted * kLineBytes);
    index.append(ends);
    if (counted == kLines) index.complete = true;
  };

  for (const char32_t c : std::u32string_view(U"/absent\n"))
    handle_viewer_key(v, KeyChord{c == U'\n' ? ChordKey::named(ChordKey::Kind::Enter) : ChordKey::ch(c)},
                      std::nullopt);
  const SearchClock clock = ticking(std::chrono::milliseconds(30));
  std::vector<int> shown;
  for (int pass = 0; v.pending_search && pass < 200; ++pass) {
    count_more();
    search_in_viewer(v, clock);
    if (const int pct = shown_percent(v.notice); pct >= 0) shown.push_back(pct);
  }
  EXPECT_FALSE(v.pending_search);
  EXPECT_EQ(v.notice, "Not found: absent");
  ASSERT_GT(shown.size(), 3u);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << ::testing::PrintToString(shown);
  EXPECT_GE(shown.back(), 90) << ::testing::PrintToString(shown);
  EXPECT_LT(shown.back(), 100);
}

// Filler lines of exactly `bytes` bytes (at least two).
std::string filler(std::size_t bytes) {
  std::string text;
  while (bytes - text.size() > 64) text += std::string(63, '.') + "\n";
  return text + std::string(bytes - text.size() - 1, '.') + "\n";
}

// A streamed file is read a block at a time, forward from the top and
// backward from the line searched before: a word (or a Kelvin sign for a
// "k") that lies across the seam of two blocks, or just on either side of
// it, is found either way. The file is two blocks long, so that both
// searches meet the seam at the same offset.
TEST_F(ViewerSearchTest, AWordAcrossTheSeamOfTwoReadsIsFound) {
  struct Case {
    std::string_view typed, written;
  };
  const Case cases[] = {{"SeamWord", "sEAMwORD"}, {"k", "\u212A"}, {"kelvin", "\u212Aelvin"}, {"ab", "Ab"}};
  for (const Case& c : cases) {
    for (std::size_t before = 0; before <= c.written.size(); ++before) {
      // The seam falls `before` bytes into the word.
      const std::size_t starts = kSearchBlock - before;
      const std::string head = filler(starts - 1) + " " + std::string(c.written) + "\n";
      const std::string text = head + filler(2 * kSearchBlock - head.size()) + "end\n";
      Viewer v = open(text);
      const std::size_t line = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n')) - 1;
      start_viewer_search(v, std::string(c.typed));
      EXPECT_EQ(v.matched, line) << c.typed << " forward, " << before << " bytes before the seam";
      v.matched.reset();
      v.top = viewer_line_count(v).first - 1;
      search_next_in_viewer(v, true);
      EXPECT_EQ(v.matched, line) << c.typed << " backward, " << before << " bytes before the seam";
    }
  }
}

// A line longer than the blocks one step reads is searched on where the
// step stopped, not from its start again: the word lies past them from the
// start of the first long line, and from the end of the second; a word on
// the last line, without a line end, is found too.
TEST_F(ViewerSearchTest, ALongLineIsSearchedOnAcrossSteps) {
  const std::string x(1'000'000, 'x');
  const std::string late = x.substr(0, 700'000) + "Needle" + x.substr(0, 300'000);
  const std::string early = x.substr(0, 300'000) + "Needle" + x.substr(0, 700'000);
  Viewer v = open("top\n" + late + "\nmiddle\n" + early + "\nthe last needle");
  const SearchClock clock = ticking(std::chrono::milliseconds(30));
  auto finish = [&] {
    for (int steps = 0; v.pending_search && steps < 100; ++steps) search_in_viewer(v, clock);
  };
  start_viewer_search(v, "needle", clock);
  finish();
  EXPECT_EQ(v.matched, 1u);
  search_next_in_viewer(v, false, clock);
  finish();
  EXPECT_EQ(v.matched, 3u);
  search_next_in_viewer(v, false, clock);
  finish();
  EXPECT_EQ(v.matched, 4u);
  search_next_in_viewer(v, true, clock);
  finish();
  EXPECT_EQ(v.matched, 3u);
  search_next_in_viewer(v, true, clock);
  finish();
  EXPECT_EQ(v.matched, 1u);
}

TEST_F(ViewerSearchTest, ASearchFollowsTheLoader) {
  write_file(dir / "slow.txt", numbered(50, 40, "late one"));
  testing::HeldLoaders held;
  Result<Viewer> opened = open_viewer(dir / "slow.txt", "F4", "F3", held.start());
  ASSERT_TRUE(opened.ok());
  Viewer& v = *opened;
  start_viewer_search(v, "late");
  EXPECT_EQ(v.notice, "Not found yet: the file is still being read");
  ASSERT_TRUE(v.pending_search);
  search_next_in_viewer(v, true);  // backward before the end is known: it stops
  EXPECT_EQ(v.notice, "Not found yet: the file is still being read");
  EXPECT_FALSE(v.pending_search);

  start_viewer_search(v, "late");
  held.run_all();
  for (int step = 0; step < 3 && v.pending_search; ++step) search_in_viewer(v);
  EXPECT_EQ(v.matched, 40u);

  start_viewer_search(v, "absent");
  EXPECT_EQ(v.notice, "Not found: absent");
}

// A streamed file is searched chunk by chunk in its bytes: hits on both
// sides of a chunk's seam, a capital Kelvin sign for a "k", and a word that
// lies past the first MiB of a long line (which is not searched there).
TEST_F(ViewerSearchTest, ChunksOfBytesFindWhatTheLinesHold) {
  std::string text = numbered(9'000, 4'095, "seam word") ;
  text.replace(text.find("line 4096\n"), 9, "Seam Word");
  Viewer v = open(text);
  start_viewer_search(v, "SEAM WORD");
  EXPECT_EQ(v.matched, 4'095u);
  search_next_in_viewer(v, false);
  EXPECT_EQ(v.matched, 4'096u);
  search_next_in_viewer(v, true);
  EXPECT_EQ(v.matched, 4'095u);

  Viewer kelvin = open("a\nb \u212Aelvin c\nd\n");
  start_viewer_search(kelvin, "kelvin");
  EXPECT_EQ(kelvin.matched, 1u);

  // Past the part of a long line shown, a hit says so.
  Viewer long_line = open("word\n" + std::string(1'400'000, 'x') + "word\nend\n");
  long_line.top = 1;
  start_viewer_search(long_line, "word");
  EXPECT_EQ(long_line.matched, 1u);
  EXPECT_TRUE(long_line.notice && long_line.notice->starts_with("Found in line 2, ")) << long_line.notice.value_or("");
  long_line.top = 2;
  search_next_in_viewer(long_line, true);
  EXPECT_EQ(long_line.matched, 0u);
}

// Chunks of lines of a million bytes end at their byte budget, backward
// too, where a chunk starts lines after the first one measured: the hits
// found in a chunk's bytes are the lines that hold them, whether the
// search is typed after "/" or repeated with n and N.
TEST_F(ViewerSearchTest, HitsInChunksCutByTheirBytesAreTheirOwnLines) {
  std::string text;
  for (int i = 0; i < 10; ++i) {
    std::string line(1'000'000, 'x');
    if (i == 1 || i == 5 || i == 8) line.replace(500'000, 6, "Needle");
    text += line + "\n";
  }
  Viewer v = open(text);
  auto press = [&](char32_t c) {
    handle_viewer_key(v, KeyChord{c == U'\n' ? ChordKey::named(ChordKey::Kind::Enter) : ChordKey::ch(c)},
                      std::nullopt);
    while (v.pending_search) search_in_viewer(v);
  };
  for (char32_t c : std::u32string_view(U"/nEEDLE\n")) press(c);
  EXPECT_EQ(v.matched, 1u);
  const struct {
    char32_t key;
    std::size_t matched;
  } steps[] = {{U'n', 5}, {U'n', 8}, {U'n', 8}, {U'N', 5}, {U'N', 1}, {U'N', 1}};
  for (const auto& step : steps) {
    press(step.key);
    EXPECT_EQ(v.matched, step.matched) << "after " << static_cast<char>(step.key);
  }
  EXPECT_EQ(v.notice, "Not found: nEEDLE");
}

TEST_F(ViewerSearchTest, ChunksStopAtTheirLineAndByteBudgets) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += std::string(1'000'000, 'x') + "\n";
  Viewer v = open(text);
  EXPECT_EQ(search_chunk_end(v.content, 0, true, 10), 4u);   // four lines of a million bytes fit 4 MiB
  EXPECT_EQ(search_chunk_end(v.content, 10, false, 0), 6u);
  EXPECT_EQ(search_chunk_end(InMemoryLines(9000), 0, true, 9000), 4096u);
  EXPECT_EQ(search_chunk_end(InMemoryLines(9000), 9000, false, 0), 4904u);
}

}  // namespace
}  // namespace quendral
