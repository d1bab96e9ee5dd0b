// Folder sizes from the cache, from the helper, and what this program
// changed since the helper's figures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/helper/folder_sizes.h"
#include "tests/support/fake_helper.h"
#include "tests/support/scratch.h"

namespace quendral::helper {
namespace {

using namespace std::chrono_literals;
using quendral::testing::FakeHelper;
using quendral::testing::ScratchDir;

// Far ahead of any folder's own change time, so that the helper's figures
// are newer than the scratch folders.
constexpr std::uint64_t kHelperStamp = 4'000'000'000;

// Folder sizes joined to a fake helper that gives each folder 4096 bytes in 3 files as of
// kHelperStamp, and counts how often it is asked. The order of the members matters: the fake's
// answers use asked, and both the fake and the client need the cache folder, so these are built
// first and destroyed last.
struct SizesWithHelper {
  ScratchDir cache;
  std::atomic<int> asked{0};
  FakeHelper fake{cache.path(), [this](const Request& r, int) -> std::optional<std::string> {
                    if (std::holds_alternative<Request::Hello>(r.value))
                      return R"({"re":"hello","same":true,"newer":null})";
                    if (!std::holds_alternative<Request::Size>(r.value)) return R"({"re":"done"})";
                    ++asked;
                    return R"({"re":"size","size":[[4096,3],)" + std::to_string(kHelperStamp) + "]}";
                  }};
  FolderSizes sizes{make_helper_client(default_search_config(), cache.path(), nullptr, [] { return false; })};
  // Lets go of the client while the fake helper is still there.
  ~SizesWithHelper() { sizes.set_helper(nullptr); }
};

TEST(FolderSizeLookup, CacheServesFiveMinutesThenTheHelperIsAsked) {
  SizesWithHelper s;
  const auto folder = s.cache.path();
  const auto now = std::chrono::steady_clock::now();
  // The time is passed in, so no test has to wait. An entry 299 s old is served, and one of
  // exactly 300 s is too old.
  s.sizes.remember(folder, FolderSize{1, 1}, now - 299s);
  EXPECT_EQ(folder_size_lookup(s.sizes, folder, now), (FolderSize{1, 1}));
  EXPECT_EQ(s.asked.load(), 0);
  s.sizes.remember(folder, FolderSize{1, 1}, now - 300s);
  EXPECT_EQ(folder_size_lookup(s.sizes, folder, now), (FolderSize{4096, 3}));
  // The helper's answer is not cached: asked again.
  EXPECT_EQ(folder_size_lookup(s.sizes, folder, now), (FolderSize{4096, 3}));
  EXPECT_EQ(s.asked.load(), 2);
}

TEST(FolderSizeLookup, SystemFoldersLinksAndMissingFoldersAreNeverAsked) {
  SizesWithHelper s;
  std::filesystem::create_directory(s.cache / "real");
  std::filesystem::create_directory_symlink(s.cache / "real", s.cache / "link");
  for (const std::filesystem::path& folder :
       {std::filesystem::path("/proc/1"), std::filesystem::path("/dev"), std::filesystem::path("/sys/kernel"),
        std::filesystem::path("/run"), s.cache / "link", s.cache / "missing"})
    EXPECT_EQ(folder_size_lookup(s.sizes, folder), std::nullopt) << folder;
  EXPECT_EQ(s.asked.load(), 0);
  // The fake does answer for a real folder, so the count of 0 above comes from the lookup not
  // asking.
  EXPECT_EQ(folder_size_lookup(s.sizes, s.cache / "real"), (FolderSize{4096, 3}));
}

TEST(FolderSizeLookup, AChangeAtOrAfterTheHelpersStampInsideTheFolderWins) {
  struct Case {
    const char* changed;  // below the folder "f" of the scratch folder; "" for the folder's parent
    std::int64_t at;
    bool answered;
  };
  // With f looked up, a change at the stamp itself already counts as newer, and one a second
  // earlier does not. A change of the parent says nothing about f, and fx is another folder
  // although its name begins with the same letter.
  const Case cases[] = {
      {"f/sub", static_cast<std::int64_t>(kHelperStamp), false},
      {"f", static_cast<std::int64_t>(kHelperStamp) + 5, false},
      {"f/sub", static_cast<std::int64_t>(kHelperStamp) - 1, true},
      {"", static_cast<std::int64_t>(kHelperStamp), true},
      {"fx", static_cast<std::int64_t>(kHelperStamp), true},
  };
  for (const Case& c : cases) {
    // A fresh set for each case, as a noted change is remembered and would affect the next lookup.
    SizesWithHelper s;
    std::filesystem::create_directory(s.cache / "f");
    note_folder_changed(s.sizes, s.cache / c.changed, c.at);
    EXPECT_EQ(folder_size_lookup(s.sizes, s.cache / "f").has_value(), c.answered) << c.changed << " " << c.at;
  }
}

TEST(FolderSizeLookup, AFolderChangedSinceTheHelpersStampIsMeasuredInstead) {
  // Made or filled after the helper's figures, by any program: the helper
  // does not know what came in, and its figures are not believed.
  struct Case {
    std::int64_t changed_at;
    bool answered;
  };
  const auto stamp = static_cast<std::int64_t>(kHelperStamp);
  for (const Case c : {Case{stamp - 60, true}, Case{stamp, false}, Case{stamp + 60, false}}) {
    SizesWithHelper s;
    const auto folder = s.cache / "f";
    std::filesystem::create_directory(folder);
    // The second entry is the modification time, and that decides here: the folder's change time
    // cannot be set and stays at the present, before the stamp, in all three cases.
    const timespec times[2] = {{c.changed_at, 0}, {c.changed_at, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(folder_size_lookup(s.sizes, folder).has_value(), c.answered) << c.changed_at;
  }
}

TEST(FolderSizeLookup, AChangeDropsTheFiguresOfItsFolderAndAboveOnly) {
  FolderSizes sizes;
  const auto now = std::chrono::steady_clock::now();
  for (const char* p : {"/a/b/c", "/a/b", "/a", "/", "/a/b/c/d", "/a/x"}) sizes.remember(p, FolderSize{1, 1}, now);
  // The folder and all its parents up to the root contain the change. The folder below it and the
  // one beside its parent do not, so their figures stay.
  note_folder_changed(sizes, "/a/b/c", 1000);
  for (const char* p : {"/a/b/c", "/a/b", "/a", "/"}) EXPECT_EQ(sizes.cached(p, now), std::nullopt) << p;
  for (const char* p : {"/a/b/c/d", "/a/x"}) EXPECT_TRUE(sizes.cached(p, now).has_value()) << p;
  // Without a helper a miss is a miss.
  EXPECT_EQ(folder_size_lookup(sizes, "/tmp", now), std::nullopt);
}

TEST(FolderSizeLookup, ChangesAreRememberedForFifteenMinutes) {
  FolderSizes sizes;
  // Age is counted from the newest change noted and not from the clock. At 1900 the change of 1000
  // is 900 s old and goes, while that of 1001 is 899 s old and stays.
  note_folder_changed(sizes, "/old", 1000);
  note_folder_changed(sizes, "/kept", 1001);
  note_folder_changed(sizes, "/new", 1900);
  const auto changes = sizes.changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[0].paths->at_or_above("/kept"));
  EXPECT_EQ(changes[0].at, 1001);
  EXPECT_TRUE(changes[1].paths->at_or_above("/new"));
}

TEST(FolderSizeLookup, ManyPathsNotedAtOnceAreOneChangeOfTheirFoldersAndAbove) {
  FolderSizes sizes;
  const auto now = std::chrono::steady_clock::now();
  for (const char* p : {"/w/d", "/w", "/", "/w/d/x", "/w/dx", "/v"}) sizes.remember(p, FolderSize{1, 1}, now);
  std::vector<std::filesystem::path> items;
  for (int i = 0; i < 1000; ++i) items.push_back("/w/d/f" + std::to_string(i));
  items.push_back("/w//d/sub/");  // written with doubled and trailing separators
  // All 1001 paths are noted in one call, so they make one change with one time.
  note_folders_changed(sizes, std::make_shared<const TouchedPaths>(items), 1000);
  for (const char* p : {"/w/d", "/w", "/"}) EXPECT_EQ(sizes.cached(p, now), std::nullopt) << p;
  for (const char* p : {"/w/d/x", "/w/dx", "/v"}) EXPECT_TRUE(sizes.cached(p, now).has_value()) << p;
  const auto changes = sizes.changes();
  ASSERT_EQ(changes.size(), 1u);
  for (const char* p : {"/w/d/f999", "/w/d/sub", "/w/d/sub/", "/w//d", "/"})
    EXPECT_TRUE(changes[0].paths->at_or_above(p)) << p;
  // f1000 was not noted, f9/x lies below a noted path rather than at or above it, and /w/dx only
  // shares its first letters with /w/d.
  for (const char* p : {"/w/d/f1000", "/w/d/f9/x", "/w/dx", "/v"}) EXPECT_FALSE(changes[0].paths->at_or_above(p)) << p;
}

TEST(FolderSizeLookup, MeasuresOnTheServicesThreadsAndStopsWhenAsked) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "d");
  {
    // The unnamed stream closes at the end of the statement, so the five bytes are written before
    // the folder is measured.
    std::ofstream(dir / "d" / "f") << "12345";
  }
  FolderSizes sizes;
  EXPECT_EQ(sizes.measure(dir / "d", StopFlag()), (FolderSize{5, 1}));
  StopFlag stopped;
  // A measurement that is stopped gives no figure, not a partial one.
  stopped.request();
  EXPECT_EQ(sizes.measure(dir / "d", stopped), std::nullopt);
}

}  // namespace
}  // namespace quendral::helper
