/*
 * Checks parse_date, which turns typed text and a folder into a moment: a local date, the word
 * now, or the modification time of a named file. A result is an error, a success without a date
 * for blank text, or a success whose sec counts from the epoch. Local forms depend on the
 * process's time zone, so those tests hold a ZoneGuard while they parse. Expected values come from
 * utc, which no zone affects.
 */
#include "core/fs/date_text.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/i18n/render.h"
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <memory>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::ScratchDir;
using testing::ScopedEnv;

// A time zone for one test; the old one comes back afterwards.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) : env_(std::make_unique<ScopedEnv>()) {
    // TZ has to be in place before tzset, which reads the variable to load the zone rules.
    env_->set("TZ", zone);
    ::tzset();
  }
  ~ZoneGuard() {
    // Destroying the ScopedEnv here puts TZ back before tzset runs. Left to ordinary member
    // destruction, it would go only after this body, and tzset would load the test's zone again.
    env_.reset();
    ::tzset();
  }

 private:
  std::unique_ptr<ScopedEnv> env_;
};

// Takes the month as 1 to 12 and the full year, then shifts both to what struct tm expects. timegm
// reads the fields as UTC whatever TZ says.
std::int64_t utc(int y, int mo, int d, int h, int mi, int s) {
  struct tm t {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return ::timegm(&t);
}

// Folds an error and an empty result into nullopt. The default folder does not exist, so a
// relative text cannot match a file by accident.
std::optional<std::int64_t> date_of(std::string_view text, const std::filesystem::path& folder = "/nonexistent") {
  auto got = parse_date(text, folder);
  if (!got.ok() || !got->has_value()) return std::nullopt;
  return (*got)->sec;
}

TEST(ParseDate, LocalFormsInBerlin) {
  ZoneGuard zone("Europe/Berlin");
  struct Case {
    const char* text;
    std::int64_t want;
  } cases[] = {
      {"2026-10-21 14:30", utc(2026, 10, 21, 12, 30, 0)},  // summer time, +2
      {"2026-10-21T14:30", utc(2026, 10, 21, 12, 30, 0)},
      {"2026-10-21 14:30:15", utc(2026, 10, 21, 12, 30, 15)},
      {"2026-10-21", utc(2026, 10, 20, 22, 0, 0)},           // midnight local
      {" 2026-01-05 08:00 ", utc(2026, 1, 5, 7, 0, 0)},      // winter time, +1
      {"1601-01-01", utc(1600, 12, 31, 23, 6, 32)},          // local mean time +0:53:28
      {"9999-12-31 23:59:59", utc(9999, 12, 31, 22, 59, 59)},
  };
  for (const auto& c : cases) {
    auto got = date_of(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseDate, ClocksGoingBackTakeTheEarlierInstantAndSkippedTimesAreNoDate) {
  ZoneGuard zone("Europe/Berlin");
  // 2026-10-25 02:30 happens twice: first at +2 (00:30 UTC), then at +1.
  EXPECT_EQ(date_of("2026-10-25 02:30"), utc(2026, 10, 25, 0, 30, 0));
  // The repeated hour is over, so +1 applies and 03:00 is 02:00 UTC.
  EXPECT_EQ(date_of("2026-10-25 03:00"), utc(2026, 10, 25, 2, 0, 0));
  // 2026-03-29 02:30 never happens: clocks jump from 02:00 to 03:00.
  auto gap = parse_date("2026-03-29 02:30", "/nonexistent");
  ASSERT_FALSE(gap.ok());
  EXPECT_EQ(render(gap.error()),
            "Not a date nor a file here: 2026-03-29 02:30. Write now, 2026-10-21 14:30, or a file's name.");
  // The first minute after the gap is already at +2, hence 01:00 UTC.
  EXPECT_EQ(date_of("2026-03-29 03:00"), utc(2026, 3, 29, 1, 0, 0));
}

TEST(ParseDate, NowEmptyAndRefusals) {
  ZoneGuard zone("UTC");
  // Blank text is a valid answer meaning no date, not an error.
  auto empty = parse_date("   ", "/");
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->has_value());

  // time() reads the coarse clock, which can lag a second behind the one
  // "now" is read from.
  const auto seconds_now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const std::int64_t before = seconds_now();
  for (const char* word : {"now", "NOW", " nOw "}) {
    auto got = date_of(word);
    ASSERT_TRUE(got.has_value()) << word;
    EXPECT_GE(*got, before);
    EXPECT_LE(*got, seconds_now());
  }

  for (const char* text : {"1500-01-01", "2026-02-30", "2026-13-01", "2026-10-21 24:00", "2026-10-21 14",
                           "2026-10-21x", "10000-01-01", "no such file"}) {
    auto got = parse_date(text, "/nonexistent");
    ASSERT_FALSE(got.ok()) << text;
    EXPECT_EQ(got.error().msg().key, "attrs.bad_date") << text;
  }
}

TEST(ParseDate, AFileNameGivesItsModificationTimeThroughLinks) {
  ScratchDir dir;
  std::ofstream(dir / "target.txt") << "x";
  // The first entry is the access time, left alone by UTIME_OMIT; the second sets the modification
  // time, nanoseconds included.
  timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 250}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "target.txt").c_str(), times, 0), 0);
  std::filesystem::create_symlink("target.txt", dir / "link");

  for (const char* name : {"target.txt", "link"}) {
    auto got = parse_date(name, dir.path());
    ASSERT_TRUE(got.ok() && got->has_value()) << name;
    EXPECT_EQ(**got, (EntryTime{1'600'000'000, 250})) << name;
  }
  // An absolute path is looked up as it stands, so the folder argument plays no part.
  auto absolute = parse_date((dir / "link").string(), "/elsewhere");
  ASSERT_TRUE(absolute.ok() && absolute->has_value());
  EXPECT_EQ((*absolute)->sec, 1'600'000'000);

  std::filesystem::create_symlink("missing", dir / "dangling");
  EXPECT_FALSE(parse_date("dangling", dir.path()).ok());
}

}  // namespace
}  // namespace quendral
