#include "core/archive/member_writes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/base/stop.h"
#include "core/fs/copy_engine.h"
#include "core/i18n/render.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

MemberReadStep bytes_of(std::string data) {
  auto held = std::make_shared<std::string>(std::move(data));
  auto at = std::make_shared<std::size_t>(0);
  return [held, at](std::span<std::uint8_t> out) -> Result<std::size_t> {
    const std::size_t n = std::min(out.size(), held->size() - *at);
    std::memcpy(out.data(), held->data() + *at, n);
    *at += n;
    return n;
  };
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<std::string> placed(const MemberSelection& s, std::string_view member) {
  auto place = member_target_path(s, member);
  if (!place) return std::nullopt;
  return place->path().lexically_relative(s.destination).string();
}

TEST(MemberPlaces, StayBelowTheDestination) {
  const MemberSelection all = member_selection("", "/d");
  struct Case {
    const char* member;
    std::optional<std::string> place;
  } cases[] = {
      {"a/b.txt", "a/b.txt"}, {"/etc/passwd", "etc/passwd"}, {"a//b/", "a/b"},
      {"../x", std::nullopt}, {"a/../../x", std::nullopt},   {"a/..", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(placed(all, c.member), c.place) << c.member;

  const MemberSelection doc = member_selection("doc", "/d/out");
  EXPECT_EQ(member_target_path(doc, "doc")->path(), fs::path("/d/out"));
  EXPECT_EQ(member_target_path(doc, "doc/x")->path(), fs::path("/d/out/x"));
  EXPECT_FALSE(member_target_path(doc, "docs/x"));
  EXPECT_FALSE(member_target_path(doc, "doc/../../x"));
}

// Picks met in another order than they were given, one place filled again
// member after member: each lands below its own pick, with nothing left
// over from the member before it.
TEST(MemberPlaces, PicksMetInAnyOrderLandBelowTheirOwnTarget) {
  const MemberSelection picks = member_picks({{"a", "/o/A"}, {"b/c", "/o/C"}, {"d", "/o/D"}});
  struct Case {
    const char* member;
    std::optional<fs::path> place;
    std::size_t pick;
  } cases[] = {
      {"d", fs::path("/o/D"), 2},     {"b/c/x/y", fs::path("/o/C/x/y"), 1}, {"a", fs::path("/o/A"), 0},
      {"b", std::nullopt, 0},         {"b/cc", std::nullopt, 0},            {"b/c", fs::path("/o/C"), 1},
      {"a/../..", std::nullopt, 0},   {"d/e", fs::path("/o/D/e"), 2},
  };
  MemberPlace place;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const bool found = member_target_path(picks, c.member, place);
    ASSERT_EQ(found, c.place.has_value());
    if (!found) continue;
    EXPECT_EQ(place.path(), *c.place);
    EXPECT_EQ(place.pick, c.pick);
  }
}

TEST(MemberPlaces, OnlyAMoveRefusesAMemberWithoutAPlace) {
  const MemberSelection doc = member_selection("doc", "/d");
  EXPECT_TRUE(refuse_unsafe_member(false, doc, "doc/../../x"));
  EXPECT_TRUE(refuse_unsafe_member(true, doc, "other/../../x"));
  auto refused = refuse_unsafe_member(true, doc, "doc/../../x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(render(refused.error()), "doc/../../x cannot come out of the archive here, so nothing was moved");
}

class MemberWrite : public ::testing::Test {
 protected:
  MemberPlace at(const std::string& rel) { return *member_target_path(member_selection("", dir.path()), rel); }
  ScratchDir dir;
};

TEST_F(MemberWrite, BudgetHoldsAcrossMembersAndATooLargeOneLeavesNoFile) {
  std::uint64_t budget = 10;
  ASSERT_TRUE(write_member_file(budget, at("a"), bytes_of("0123456789"), 0));
  EXPECT_EQ(budget, 0u);
  auto second = write_member_file(budget, at("b"), bytes_of("x"), 0);
  ASSERT_FALSE(second);
  EXPECT_EQ(render(second.error()), "b is too large to look at here: copy it out of the archive to open it");
  EXPECT_FALSE(testing::exists_nofollow(dir / "b"));
  EXPECT_EQ(read_file(dir / "a"), "0123456789");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a"}));  // no temporary either
}

// While a member is written nothing stands under its name: its bytes go to
// an unnamed file of its folder (or, where that cannot be named, to a
// temporary name of the copy engine's kind, its folder told to the thread's
// recorder); only the whole file takes the member's name. A read that fails
// or a stop leaves nothing.
TEST_F(MemberWrite, AMemberTakesItsNameOnlyWhenWhole) {
  std::vector<fs::path> recorded;
  TempFolderRecording recording([&](const fs::path& folder) { recorded.push_back(folder); });
  std::vector<std::string> seen_midway;
  bool read_midway = false;
  auto watched = [&](MemberReadStep inner) -> MemberReadStep {
    return [&, inner](std::span<std::uint8_t> out) {
      seen_midway = names_in(dir / "sub");
      read_midway = true;
      return inner(out);
    };
  };
  std::uint64_t budget = kNoByteBudget;
  MemberFolders folders;
  ASSERT_TRUE(write_member_file(budget, at("sub/member.bin"), watched(bytes_of("whole")), 0, 0644, &folders));
  ASSERT_TRUE(read_midway);
  // Unnamed, or a temporary name of this process with its folder recorded.
  if (!seen_midway.empty()) {
    ASSERT_EQ(seen_midway.size(), 1u);
    EXPECT_TRUE(seen_midway[0].starts_with(".member.bin.quendral-tmp-" + std::to_string(::getpid()) + "-"))
        << seen_midway[0];
    EXPECT_EQ(recorded, (std::vector<fs::path>{dir / "sub"}));
  }
  EXPECT_EQ(names_in(dir / "sub"), (std::vector<std::string>{"member.bin"}));
  EXPECT_EQ(read_file(dir / "sub/member.bin"), "whole");

  const std::pair<const char*, MemberReadStep> cut_short[] = {
      {"read fails", [](std::span<std::uint8_t>) -> Result<std::size_t> { return Error::os(EIO, "member"); }},
      {"stopped", [](std::span<std::uint8_t>) -> Result<std::size_t> {
         current_stop_flag()->request();
         return std::size_t{1};
       }},
  };
  for (const auto& [what, read] : cut_short) {
    SCOPED_TRACE(what);
    StopFlag stop;
    StopFlagScope scope(stop);
    EXPECT_FALSE(write_member_file(budget, at("sub/cut.bin"), watched(read), 0));
    EXPECT_EQ(names_in(dir / "sub"), (std::vector<std::string>{"member.bin"}));
  }
}

TEST_F(MemberWrite, NeverReplacesWhatStandsAndNeverFollowsALinkOnTheWay) {
  write_file(dir / "kept", "mine");
  std::uint64_t budget = kNoByteBudget;
  auto onto = write_member_file(budget, at("kept"), bytes_of("theirs"), 0);
  ASSERT_FALSE(onto);
  EXPECT_EQ(onto.error().os_code(), EEXIST);
  EXPECT_EQ(read_file(dir / "kept"), "mine");

  ScratchDir outside;
  fs::create_directory_symlink(outside.path(), dir / "lnk");
  EXPECT_FALSE(write_member_file(budget, at("lnk/x"), bytes_of("x"), 0));
  EXPECT_FALSE(make_member_folder(at("lnk/sub")));
  EXPECT_TRUE(fs::is_empty(outside.path()));
  // A link standing where the file goes is not written through either.
  fs::create_symlink(outside / "target", dir / "dangling");
  EXPECT_FALSE(write_member_file(budget, at("dangling"), bytes_of("x"), 0));
  EXPECT_FALSE(testing::exists_nofollow(outside / "target"));
}

// A destination whose own name is longer than the disk takes, as a folder
// member copied out by itself gets: making it fails with the system's
// reason, whichever way the member reaches it, and nothing is made.
TEST_F(MemberWrite, ADestinationNamedTooLongForTheDiskFailsWithTheSystemsReason) {
  const fs::path too_long = dir / std::string(300, 'L');
  MemberPlace folder{too_long, {}};
  MemberPlace file_in_it{too_long, {"x.txt"}};
  std::uint64_t budget = kNoByteBudget;
  MemberFolders folders;
  const std::pair<const char*, std::function<Status()>> ways[] = {
      {"folder", [&] { return make_member_folder(folder); }},
      {"file below it", [&] { return write_member_file(budget, file_in_it, bytes_of("x"), 0); }},
      {"file through held folders",
       [&] { return write_member_file(budget, file_in_it, bytes_of("x"), 0, 0644, &folders); }},
  };
  for (const auto& [way, make] : ways) {
    SCOPED_TRACE(way);
    Status made = make();
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().os_code(), ENAMETOOLONG);
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Members written one after the other into a held folder: a folder
// swapped for a link between two of them is never written through, and
// the modes come out less the umask as they do one at a time.
TEST_F(MemberWrite, AHeldFolderNeverLeadsThroughALinkSwappedIn) {
  ScratchDir outside;
  MemberFolders folders;
  std::uint64_t budget = kNoByteBudget;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_TRUE(write_member_file(budget, at("sub/x"), bytes_of("x"), 0, 0754, &folders));
  fs::rename(dir / "sub", dir / "moved");
  fs::create_directory_symlink(outside.path(), dir / "sub");
  ASSERT_TRUE(write_member_file(budget, at("sub/y"), bytes_of("y"), 0, 0640, &folders));
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_EQ(read_file(dir / "moved" / "y"), "y");
  // A member in another folder walks there again, refusing the link.
  EXPECT_FALSE(write_member_file(budget, at("sub/deeper/z"), bytes_of("z"), 0, std::nullopt, &folders));
  EXPECT_TRUE(fs::is_empty(outside.path()));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "moved" / "x").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0754u & ~mask);
  ASSERT_EQ(::stat((dir / "moved" / "y").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u & ~mask);
}

TEST_F(MemberWrite, TimesAreSetAndCappedAndZeroMeansNone) {
  std::uint64_t budget = kNoByteBudget;
  ASSERT_TRUE(write_member_file(budget, at("old"), bytes_of("x"), 1'000'000'000));
  ASSERT_TRUE(write_member_file(budget, at("far"), bytes_of("x"), 400'000'000'000));
  const std::int64_t before = ::time(nullptr);
  ASSERT_TRUE(write_member_file(budget, at("none"), bytes_of("x"), 0));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "old").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);
  // Some file systems store fewer bits of time (tmpfs and ext4 with small
  // inodes stop in 2038 or 2446): the cap is set as far as this one can
  // hold, which a probe set to the cap directly shows.
  {
    const fs::path probe = dir / "probe";
    ASSERT_TRUE(write_member_file(budget, at("probe"), bytes_of("x"), 0));
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(kLatestMemberTime), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, probe.c_str(), times, 0), 0);
    ASSERT_EQ(::stat(probe.c_str(), &st), 0);
  }
  const auto stored_cap = st.st_mtim.tv_sec;
  ASSERT_EQ(::stat((dir / "far").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, stored_cap);
  ASSERT_EQ(::stat((dir / "none").c_str(), &st), 0);
  EXPECT_GE(st.st_mtim.tv_sec, before);
}

TEST_F(MemberWrite, AStopOrAShortEncryptedMemberLeavesNothingHalfWritten) {
  StopFlag flag;
  std::uint64_t budget = kNoByteBudget;
  {
    StopFlagScope scope(flag);
    auto source = bytes_of(std::string(100'000, 'x'));
    int reads = 0;
    auto stopping = [&](std::span<std::uint8_t> out) {
      if (++reads == 3) flag.request();
      return source(out);
    };
    auto stopped = write_member_file(budget, at("half"), stopping, 0);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(stopped.error().is_stopped());
  }
  EXPECT_FALSE(testing::exists_nofollow(dir / "half"));

  for (bool encrypted : {false, true}) {
    SizedEntryReader reader(bytes_of(std::string(40, 'x')), 100);
    auto short_one = write_member_file(budget, at(encrypted ? "e" : "p"), reader.step(), 0);
    ASSERT_FALSE(short_one);
    const Error e = locked_error_for(std::move(short_one).error(), reader.failed(), encrypted);
    EXPECT_EQ(render(e), encrypted ? "locked: a password is needed" : "the entry ends early");
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ZipOverlap, SharedOrDirectoryReachingRangesAreRefused) {
  struct Case {
    std::vector<ZipRange> ranges;
    bool overlaps;
  } cases[] = {
      {{{0, 10}, {10, 20}}, false},  // touching is fine
      {{{10, 20}, {0, 11}}, true},
      {{{0, 30}, {5, 6}}, true},
      {{{0, 10}, {20, 101}}, true},  // runs into the directory at 100
      {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(zip_ranges_overlap(c.ranges, 100), c.overlaps);
}

}  // namespace
}  // namespace quendral
