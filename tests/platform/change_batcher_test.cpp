/*
 * Checks how reported changes are gathered into batches and how a batch is matched to a shown
 * folder. Reports go in through add, and take_due hands out the paths once the batch is due,
 * judged by a clock that the tests move by hand, so nothing sleeps. The folder tests then give
 * lists of changed paths to listing_changed and listing_changes, using a real folder and a link to
 * it.
 */
#include "core/platform/change_batcher.h"

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

#include <chrono>
#include <string>
#include <vector>

namespace quendral {
namespace {

using namespace std::chrono_literals;
using Path = std::filesystem::path;

// A hand-driven clock: tests move `now` themselves.
struct FakeClock {
  // Starting well above zero leaves room to turn the clock back later.
  ChangeBatcher::Instant now{std::chrono::seconds(1000)};
  ChangeBatcher::Clock clock() {
    // The function reads now through this, so the clock must stay in place and outlive the batcher
    // that holds it. The tests declare it first for that reason.
    return [this] { return now; };
  }
};

struct TimingCase {
  const char* name;
  std::vector<int> change_ms;  // when a report arrives, from the start
  int run_until_ms;
  std::vector<int> flush_ms;   // when a flush is due
};

// Both ends are included: every(90, 0, 900) gives 0, 90 and so on up to 900. The step must be
// positive or the loop would not end.
std::vector<int> every(int step, int from, int to) {
  std::vector<int> out;
  for (int t = from; t <= to; t += step) out.push_back(t);
  return out;
}

// The run loop's passes come every 10 ms here; at each pass the reports that
// have arrived are added first, then a flush is asked for.
TEST(ChangeBatcherTest, FlushTimings) {
  // A batch is due 100 ms after its last change or 150 ms after its first, whichever comes sooner.
  // With changes every 20 ms, the batch begun at 0 goes out at 150, the next begins at 160 and
  // goes out at 310. The one begun at 960 ends with the change at 1000 and so goes out at 1100,
  // before its limit of 1110.
  const std::vector<TimingCase> cases = {
      {"single change flushes 100 ms later", {0}, 1000, {100}},
      {"a change within 100 ms pushes the flush back", {0, 40}, 1000, {140}},
      {"a change right after a flush starts a new batch", {0, 150}, 1000, {100, 250}},
      {"a burst shows a batch every 150 ms or so while it runs, then 100 ms after its last change",
       every(20, 0, 1000), 2000, {150, 310, 470, 630, 790, 950, 1100}},
      {"changes every 90 ms never go quiet long enough", every(90, 0, 900), 2000, {150, 330, 510, 690, 870, 1000}},
      {"changes every 10 ms never wait past 150 ms", every(10, 0, 1000), 2000, {150, 310, 470, 630, 790, 950, 1100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock fake;
    const auto start = fake.now;
    ChangeBatcher batcher(fake.clock());
    std::vector<int> flushes;
    std::size_t next = 0;
    for (int t = 0; t <= c.run_until_ms; t += 10) {
      fake.now = start + std::chrono::milliseconds(t);
      // Adding before asking matters when both fall on one pass: with changes every 10 ms, the one
      // at 150 still joins the batch flushed at 150, and the next batch begins at 160.
      while (next < c.change_ms.size() && c.change_ms[next] <= t) {
        // Each report names a new path, so no report is merged away as a repeat.
        batcher.add({Path("/d/f" + std::to_string(next))});
        ++next;
      }
      if (auto paths = batcher.take_due()) {
        EXPECT_FALSE(paths->empty());
        flushes.push_back(t);
      }
    }
    EXPECT_EQ(flushes, c.flush_ms);
    // The run goes on long past the last change, so a batch still waiting here would have missed
    // its flush.
    EXPECT_FALSE(batcher.pending());
  }
}

TEST(ChangeBatcherTest, FlushGivesEveryPathOnceInArrivalOrderAndStartsEmpty) {
  FakeClock fake;
  ChangeBatcher batcher(fake.clock());
  batcher.add({"/a/x", "/a/y"});
  fake.now += 100ms;
  // At 100 ms the first report alone would be due, but this one arrives first and restarts the
  // quiet time. It repeats /a/x, which keeps its first position in the result.
  batcher.add({"/a/x", "/b/z"});
  EXPECT_FALSE(batcher.take_due());
  fake.now += 150ms;
  auto paths = batcher.take_due();
  ASSERT_TRUE(paths);
  EXPECT_EQ(*paths, (std::vector<Path>{"/a/x", "/a/y", "/b/z"}));

  // Nothing is pending after a flush; a path seen before comes again.
  EXPECT_FALSE(batcher.pending());
  // However long the wait, an emptied batcher has nothing to give; only a new report starts the
  // clock again.
  fake.now += 10s;
  EXPECT_FALSE(batcher.take_due());
  batcher.add({"/a/x"});
  fake.now += 100ms;
  paths = batcher.take_due();
  ASSERT_TRUE(paths);
  EXPECT_EQ(*paths, (std::vector<Path>{"/a/x"}));
}

TEST(ChangeBatcherTest, EmptyReportStartsNoBatch) {
  FakeClock fake;
  ChangeBatcher batcher(fake.clock());
  batcher.add({});
  EXPECT_FALSE(batcher.pending());
  fake.now += 10s;
  EXPECT_FALSE(batcher.take_due());

  // Nor does it move the last change of a batch that is waiting.
  batcher.add({"/a/x"});
  fake.now += 80ms;
  // Had this empty report counted as a change at 80 ms, the batch would wait until its 150 ms
  // limit. It must still go out at 100.
  batcher.add({});
  fake.now += 20ms;
  EXPECT_TRUE(batcher.take_due());
}

TEST(ChangeBatcherTest, ClockGoingBackwardsWaits) {
  FakeClock fake;
  ChangeBatcher batcher(fake.clock());
  batcher.add({"/a/x"});
  // The change now lies 5 s in the future. The elapsed time is negative and must not be taken for
  // a very long wait, and the batch must not be dropped.
  fake.now -= 5s;
  EXPECT_FALSE(batcher.take_due());
  EXPECT_TRUE(batcher.pending());
  // This brings the clock to 100 ms after the change, so the batch goes out as if the clock had
  // never jumped.
  fake.now += 5s + 100ms;
  EXPECT_TRUE(batcher.take_due());
}

TEST(ListingChangedTest, OnlyTheFolderOrItsOwnEntries) {
  testing::ScratchDir scratch;
  const Path real = scratch / "real";
  const Path link = scratch / "link";
  std::filesystem::create_directories(real / "sub");
  std::filesystem::create_directory_symlink(real, link);
  // This folder is never created, so it has no canonical form and has to be compared as it is
  // written.
  const Path gone = scratch / "gone";

  struct Case {
    const char* name;
    Path folder;
    std::vector<Path> changed;
    bool relist;
  };
  // Only the folder itself or a direct child calls for a new listing; anything deeper, above or
  // beside it does not. Paths are compared by component, so realx/a.txt is not taken for an entry
  // of real. A folder shown through a link must match reports made by either path.
  const std::vector<Case> cases = {
      {"an entry of the folder", real, {real / "a.txt"}, true},
      {"the folder itself", real, {real}, true},
      {"an entry of a subfolder", real, {real / "sub" / "a.txt"}, false},
      {"a repository marker's entry", real, {real / ".git" / "HEAD"}, false},
      {"the parent of the folder", real, {scratch.path()}, false},
      {"a sibling folder's entry", real, {scratch / "other" / "x"}, false},
      {"any one of several paths", real, {scratch / "other" / "x", real / "b"}, true},
      {"no paths", real, {}, false},
      {"shown through a link, reported by the real path", link, {real / "a.txt"}, true},
      {"shown through a link, reported through the link", link, {link / "a.txt"}, true},
      {"a folder that cannot be made canonical", gone, {gone / "x"}, true},
      {"an entry of the root", Path("/"), {Path("/x")}, true},
      {"the root itself", Path("/"), {Path("/")}, true},
      {"an entry below the root's entries", Path("/"), {Path("/x/y")}, false},
      {"a name that only begins like the folder", real, {Path(real.string() + "x/a.txt")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listing_changed(c.changed, c.folder), c.relist);
  }
}

// What a flush tells of one listing: the names of its entries that changed,
// or the folder as a whole.
TEST(ListingChangedTest, TheNamesOfTheChangedEntriesOrTheWholeFolder) {
  testing::ScratchDir scratch;
  const Path real = scratch / "real";
  const Path link = scratch / "link";
  std::filesystem::create_directories(real / "sub");
  std::filesystem::create_directory_symlink(real, link);
  using Names = std::vector<std::string>;

  struct Case {
    const char* name;
    Path folder;
    std::vector<Path> changed;
    std::optional<Names> names;  // none: the whole folder
    bool touched = true;
  };
  // Entries from deeper down are passed over while b and a keep their order. Once the folder
  // itself is reported, the names no longer matter and the whole folder is given instead.
  const std::vector<Case> cases = {
      {"entries of the folder, in the order reported", real, {real / "b", real / "sub" / "x", real / "a"}, Names{"b", "a"}},
      {"the folder itself among them", real, {real / "a", real}, std::nullopt},
      {"shown through a link, reported by the real path", link, {real / "a.txt"}, Names{"a.txt"}},
      {"an entry of the root", Path("/"), {Path("/x")}, Names{"x"}},
      {"only deeper down", real, {real / "sub" / "a.txt"}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ListingChanges> got = listing_changes(c.changed, c.folder);
    // No value at all means that the listing is untouched, which differs from a value that asks
    // for the whole folder.
    ASSERT_EQ(got.has_value(), c.touched);
    if (!got) continue;
    EXPECT_EQ(got->whole, !c.names.has_value());
    // When the whole folder is meant, the list of names must be empty, even though /real/a was
    // reported as well.
    EXPECT_EQ(got->names, c.names.value_or(Names{}));
  }
}

}  // namespace
}  // namespace quendral
