/*
 * Splits files into numbered parts with a SHA-256 file beside them, joins them again, and looks at
 * the folder after each run. A split followed by a join must give back the same bytes, and the
 * join reports whether the checksum matched, differed or was missing. Refused and stopped runs are
 * judged by the folder listing, which must show no leftover part or temporary file. The last two
 * tests check how generated names are kept within the length limit of a file name.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/checksums/join_parts.h"
#include "core/checksums/split_file.h"
#include "core/fs/copy_engine.h"
#include "core/i18n/render.h"
#include "tests/checksums/sums_fixture.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SplitAndJoin = testing::SumsFolder;

// A progress sink that lets every report through the 100 ms throttle (by
// taking longer than that itself) and asks for a stop at part `n`.
ProgressSink stop_at_part(StopFlag stop, std::uint64_t n) {
  // The flag is captured by value: copies of a StopFlag share one state, so this request reaches
  // the running split or join. With `>=`, a stop still comes if the report for part `n` itself is
  // missed, and 0 stops at the first report.
  return [stop, n](const ChecksumProgress& p) {
    if (p.index >= n) stop.request();
    std::this_thread::sleep_for(110ms);
  };
}

TEST_F(SplitAndJoin, SplitsIntoNumberedPartsWithTheChecksumOfTheWhole) {
  put("x", "0123456789");
  // Ten bytes in parts of 3 give three full parts and a last one of a single byte.
  auto split = split_file(at("x"), 3, StopFlag(), record);
  ASSERT_TRUE(split.ok()) << split.error().debug_text();
  EXPECT_EQ(split->parts, (std::vector<fs::path>{at("x.001"), at("x.002"), at("x.003"), at("x.004")}));
  EXPECT_EQ(split->checksum_file, at("x.sha256"));
  EXPECT_EQ(get("x.001") + "|" + get("x.002") + "|" + get("x.003") + "|" + get("x.004"), "012|345|678|9");
  // The line names the original file and not the parts, so sha256sum can check the source now or
  // the joined file later.
  EXPECT_EQ(get("x.sha256"), digest_by("sha256sum", "x") + "  x\n");
  auto [code, out] = run("sha256sum", {"-c", "x.sha256"});
  EXPECT_EQ(code, 0) << out;
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].name, "x.001");
  EXPECT_EQ(reports[0].count, 4u);
  EXPECT_EQ(reports[0].bytes_all, 10u);
}

TEST_F(SplitAndJoin, RefusesSizesThatGiveOnePartOrTooManyParts) {
  put("x", "0123456789");
  // Sizes 10 and 11 would hold the whole file in one part; 0 is refused with the same message, so
  // it never serves as a divisor.
  for (std::uint64_t size : {0, 10, 11}) {
    auto split = split_file(at("x"), size, StopFlag(), record);
    ASSERT_FALSE(split.ok());
    EXPECT_EQ(io_kind_of(split.error()), IoKind::InvalidInput);
    EXPECT_EQ(render(split.error()), "The file (10 B) fits in one part: choose a smaller size");
  }
  // One byte per part makes 100,001 parts, just one over the limit.
  put("big", std::string(100'001, 'b'));
  auto split = split_file(at("big"), 1, StopFlag(), record);
  ASSERT_FALSE(split.ok());
  EXPECT_EQ(render(split.error()),
            "100001 parts would be too many (at most 100000): choose a larger size, such as 250M or 1.5G");
  EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"big", "x"}));
}

TEST_F(SplitAndJoin, ATakenNameRefusesTheSplitBeforeAnythingIsWritten) {
  put("x", "0123456789");
  // "x.003" is the third of four names, so checking each name only when its part is written would
  // leave "x.001" and "x.002" behind. Every name has to be checked first.
  for (const char* leftover : {"x.003", "x.sha256"}) {
    put(leftover, "old");
    auto split = split_file(at("x"), 3, StopFlag(), record);
    ASSERT_FALSE(split.ok());
    EXPECT_EQ(io_kind_of(split.error()), IoKind::AlreadyExists);
    EXPECT_EQ(render(split.error()), std::string(leftover) + " is there already: nothing is written over");
    EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"x", leftover}));
    EXPECT_EQ(get(leftover), "old");
    // Clears the way for the next round, which must fail on its own leftover name.
    fs::remove(at(leftover));
  }
}

TEST_F(SplitAndJoin, AStoppedSplitLeavesNoPart) {
  put("x", std::string(5'000, 'x'));
  StopFlag stop;
  // Five parts are due and the stop comes at index 2, so parts already written must be removed
  // too.
  auto split = split_file(at("x"), 1'000, stop, stop_at_part(stop, 2));
  ASSERT_FALSE(split.ok());
  EXPECT_TRUE(split.error().is_stopped());
  EXPECT_EQ(split.error().msg().key, "split.stopped");
  EXPECT_EQ(testing::names_in(dir.path()), std::vector<std::string>{"x"});
}

TEST_F(SplitAndJoin, JoinsThroughATemporaryFileAndChecksTheResult) {
  const std::string data(3'500'000, 'j');
  put("a b.bin", data);
  // 3,500,000 bytes give three full parts and one of 500,000.
  ASSERT_TRUE(split_file(at("a b.bin"), 1'000'000, StopFlag(), record).ok());
  EXPECT_EQ(get("a b.bin.sha256"), digest_by("sha256sum", "a b.bin") + "  a b.bin\n");
  // The join below may not replace a file, so the original has to go first.
  fs::remove(at("a b.bin"));

  // Drops the split's reports so that `reports[0]` belongs to the join.
  reports.clear();
  auto joined = join_parts(at("a b.bin.001"), false, StopFlag(), record);
  ASSERT_TRUE(joined.ok()) << joined.error().debug_text();
  EXPECT_EQ(joined->path, at("a b.bin"));
  EXPECT_EQ(joined->check, JoinCheck::Matches);
  EXPECT_EQ(get("a b.bin"), data);
  // The parts and the checksum stay; no temporary file is left.
  EXPECT_EQ(testing::names_in(dir.path()),
            (std::vector<std::string>{"a b.bin", "a b.bin.001", "a b.bin.002", "a b.bin.003", "a b.bin.004",
                                      "a b.bin.sha256"}));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].count, 4u);
  EXPECT_EQ(reports[0].bytes_all, data.size());
}

// A name with a line break or a backslash: the checksum line is escaped,
// so the join still finds the checksum and compares.
TEST_F(SplitAndJoin, ANameThatNeedsEscapingIsStillChecked) {
  const std::string name = "odd\\name\n";
  put(name, "0123456789");
  ASSERT_TRUE(split_file(at(name), 4, StopFlag(), record).ok());
  // A leading backslash marks the line as escaped; a raw line break in the name would otherwise
  // split it in two.
  EXPECT_EQ(get(name + ".sha256").substr(0, 1), "\\");
  fs::remove(at(name));
  auto joined = join_parts(at(name + ".001"), false, StopFlag(), record);
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined->check, JoinCheck::Matches);

  fs::remove(at(name));
  // The parts were "0123", "4567" and "89". The new second part has the same length, so only the
  // checksum can show the change.
  put(name + ".002", "XXXX");
  joined = join_parts(at(name + ".001"), false, StopFlag(), record);
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined->check, JoinCheck::Mismatch);
  EXPECT_EQ(get(name), "0123XXXX89");  // a mismatch keeps the joined file
}

TEST_F(SplitAndJoin, AJoinWithoutAChecksumSaysSo) {
  put("x.001", "ab");
  put("x.002", "cd");
  put("x.003", "ef");
  put("x.005", "never");  // after a gap
  // Parts are taken from .001 upwards until a number is missing. Here that is .004, so "x.005" is
  // left out and the gap is no error.
  auto joined = join_parts(at("x.001"), false, StopFlag(), record);
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined->check, JoinCheck::NoChecksum);
  EXPECT_EQ(get("x"), "abcdef");

  // A checksum file with no line of a list in it, or no SHA-256 line for
  // the name.
  for (const std::string& sums : {std::string("\xff\xfe"), std::string(64, 'a') + "  other\n",
                                  "BLAKE3 (y) = " + std::string(64, 'a') + "\n"}) {
    // Removes the joined file of the previous round, since replacing is not allowed. In the first
    // round there is nothing to remove, which `fs::remove` accepts without an error.
    fs::remove(at("y"));
    put("y.001", "1");
    put("y.sha256", sums);
    auto again = join_parts(at("y.001"), false, StopFlag(), record);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->check, JoinCheck::NoChecksum);
  }
}

TEST_F(SplitAndJoin, OnlyAFirstPartJoins) {
  put("x.001", "a");
  put("x.002", "b");
  // The first part exists, but the join does not search back for it from a later one.
  auto joined = join_parts(at("x.002"), false, StopFlag(), record);
  ASSERT_FALSE(joined.ok());
  EXPECT_EQ(io_kind_of(joined.error()), IoKind::InvalidInput);
  EXPECT_EQ(render(joined.error()), "Not the first part of a split file: put the cursor on name.001");

  // The name is now that of a first part, but the file is gone, which gives a different message
  // from a wrong choice of part.
  fs::remove(at("x.001"));
  joined = join_parts(at("x.001"), false, StopFlag(), record);
  ASSERT_FALSE(joined.ok());
  EXPECT_EQ(render(joined.error()), "x.001 is no longer there: nothing was joined");
  EXPECT_FALSE(testing::exists_nofollow(at("x")));
}

TEST_F(SplitAndJoin, AnExistingFileIsReplacedOnlyWhenAskedAndOnlyAtTheEnd) {
  put("x.001", "new");
  put("x", "old");
  auto refused = join_parts(at("x.001"), false, StopFlag(), record);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(render(refused.error()), "x is there already: nothing is written over");
  EXPECT_EQ(get("x"), "old");

  // A stop before the end leaves the old file and no temporary file.
  StopFlag stop;
  // Replacing is allowed here, so only the late switch from temporary file to final name protects
  // the old content when the stop comes.
  auto stopped = join_parts(at("x.001"), true, stop, stop_at_part(stop, 0));
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().msg().key, "split.stopped");
  EXPECT_EQ(get("x"), "old");
  EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"x", "x.001"}));

  auto replaced = join_parts(at("x.001"), true, StopFlag(), record);
  ASSERT_TRUE(replaced.ok());
  EXPECT_EQ(get("x"), "new");
}

// A file that appears under the joined name while the parts are joined is
// kept, and the join says the name is taken.
TEST_F(SplitAndJoin, AFileThatAppearsMeanwhileIsNeverReplaced) {
  put("x.001", "joined");
  // The name is free when the join starts and is taken from within a progress report, so a check
  // at the start alone would miss it. The existence test makes the callback write the file just
  // once.
  auto joined = join_parts(at("x.001"), false, StopFlag(), [&](const ChecksumProgress&) {
    if (!testing::exists_nofollow(at("x"))) put("x", "appeared");
  });
  ASSERT_FALSE(joined.ok());
  EXPECT_EQ(io_kind_of(joined.error()), IoKind::AlreadyExists);
  EXPECT_EQ(render(joined.error()), "x is there already: nothing is written over");
  EXPECT_EQ(get("x"), "appeared");
  EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"x", "x.001"}));
}

// Asked to replace a file, a join that differs from its checksum leaves
// that file whole and goes beside it; with no file there it takes the name.
TEST_F(SplitAndJoin, ADamagedJoinGoesBesideTheFileItWouldReplace) {
  put("x", "0123456789");
  ASSERT_TRUE(split_file(at("x"), 4, StopFlag(), record).ok());
  // Changes the second part from "4567" to "45X7", so the joined data has the right length but the
  // wrong checksum.
  put("x.002", "45X7");

  auto joined = join_parts(at("x.001"), true, StopFlag(), record);
  ASSERT_TRUE(joined.ok()) << joined.error().debug_text();
  EXPECT_EQ(joined->check, JoinCheck::Mismatch);
  EXPECT_EQ(joined->path, at("x.damaged"));
  // `kept` names the file that was spared, telling the caller why the result has another name.
  EXPECT_EQ(joined->kept, std::optional<fs::path>(at("x")));
  EXPECT_EQ(get("x"), "0123456789");
  EXPECT_EQ(get("x.damaged"), "012345X789");

  // The next damaged join passes the taken name over.
  joined = join_parts(at("x.001"), true, StopFlag(), record);
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined->path, at("x.damaged-2"));
  EXPECT_EQ(get("x"), "0123456789");
  EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"x", "x.001", "x.002", "x.003", "x.damaged",
                                                                     "x.damaged-2", "x.sha256"}));

  // With nothing to protect, the damaged result takes the plain name and `kept` stays empty, even
  // though replacing was allowed.
  fs::remove(at("x"));
  joined = join_parts(at("x.001"), true, StopFlag(), record);
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined->path, at("x"));
  EXPECT_FALSE(joined->kept);
  EXPECT_EQ(get("x"), "012345X789");
}

TEST(DamagedJoinName, CountsOnAndFitsInOneName) {
  EXPECT_EQ(damaged_join_name("x", 1), "x.damaged");
  EXPECT_EQ(damaged_join_name("x", 12), "x.damaged-12");
  std::string wide;
  while (wide.size() < 254) wide += "\u00e9";  // two bytes each
  const std::string name = damaged_join_name(wide, 2);
  EXPECT_LE(name.size(), 255u);
  // The suffix takes 10 of the 255 bytes and leaves 245, which would end inside a two-byte
  // character. The cut moves back to 244, so the whole name has 254 bytes.
  EXPECT_EQ(name, wide.substr(0, 244) + ".damaged-2");  // no character cut in two
}

// The leading dot hides the file in plain listings, and the number passed in keeps the names of
// different joins apart.
TEST(JoinTempName, FitsInOneName) {
  EXPECT_EQ(join_temp_name("x", 42), ".x.quendral-join-42.tmp");
  const std::string long_name(255, 'n');
  // The dot and the 26-byte ending stay whole and the name gives way: 228 of its 255 letters
  // remain, which makes exactly 255 bytes.
  const std::string temp = join_temp_name(long_name, 1234567);
  EXPECT_EQ(temp.size(), 255u);
  EXPECT_TRUE(temp.starts_with(".nnn") && temp.ends_with("n.quendral-join-1234567.tmp")) << temp;
}

}  // namespace
}  // namespace quendral
