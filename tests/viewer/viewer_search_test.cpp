#include "app/viewer/viewer_search.h"

#include <gtest/gtest.h>

#include <string_view>

#include "app/viewer/viewer_keys.h"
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

TEST_F(ViewerSearchTest, ALongSearchRunsInStepsWithItsProgress) {
  Viewer v = open(numbered(20'000, 19'000, "needle"));
  const SearchClock clock = ticking(std::chrono::milliseconds(30));
  start_viewer_search(v, "needle", clock);
  ASSERT_TRUE(v.pending_search);
  EXPECT_EQ(v.notice, "Searching for needle: 40% · Esc stops");
  int steps = 0;
  while (v.pending_search && steps < 20) {
    search_in_viewer(v, clock);
    ++steps;
  }
  EXPECT_EQ(v.matched, 19'000u);
  EXPECT_GT(steps, 1);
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

  Viewer long_line = open("word\n" + std::string(1'100'000, 'x') + "word\nend\n");
  long_line.top = 1;
  start_viewer_search(long_line, "word");
  EXPECT_EQ(long_line.notice, "Not found: word");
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
