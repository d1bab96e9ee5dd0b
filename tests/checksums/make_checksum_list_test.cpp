/*
 * Builds checksum lists for files and folders in a scratch folder, then compares them with the
 * output of the system's checksum tools and lets those tools verify them. The fixture supplies the
 * folder, the helpers that write and read files, and a sink that collects progress reports. The
 * remaining tests cover taken names, empty folders, stops and read errors, where a failed run must
 * leave no list behind.
 */
#include "core/checksums/make_checksum_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/i18n/render.h"
#include "tests/checksums/sums_fixture.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using MakeChecksumList = testing::SumsFolder;

// Lists that Debian's own checkers accept, names that need escaping
// included, sorted by their bytes.
TEST_F(MakeChecksumList, WritesListsThatSha256sumAndB3sumAccept) {
  put("b file", "bee");
  put("a", "");
  fs::create_directories(at("sub"));
  put("sub/c", std::string(3'000'000, 'c'));
  put("back\\slash", "x");
  const std::vector<fs::path> items = {at("sub"), at("b file"), at("a"), at("back\\slash")};

  auto sha = make_checksum_list(dir.path(), items, ChecksumAlgo::Sha256, StopFlag(), record);
  ASSERT_TRUE(sha.ok()) << sha.error().debug_text();
  EXPECT_EQ(sha->path, at("SHA256SUMS"));
  // The folder counts through the file in it, so four items give four files.
  EXPECT_EQ(sha->files, 4u);
  const std::string text = get("SHA256SUMS");
  // In byte order the space in "b file" comes before the "a" in "back". A name with a backslash
  // has it doubled, and its line starts with one more backslash to mark the escaping.
  EXPECT_EQ(text, digest_by("sha256sum", "a") + "  a\n" + digest_by("sha256sum", "b file") + "  b file\n" + "\\" +
                      digest_by("sha256sum", "back\\slash") + "  back\\\\slash\n" +
                      digest_by("sha256sum", "sub/c") + "  sub/c\n");
  auto [code, out] = run("sha256sum", {"-c", "SHA256SUMS"});
  EXPECT_EQ(code, 0) << out;

  auto b3 = make_checksum_list(dir.path(), items, ChecksumAlgo::Blake3, StopFlag(), record);
  ASSERT_TRUE(b3.ok());
  EXPECT_EQ(b3->path, at("B3SUMS"));
  std::tie(code, out) = run("b3sum", {"-c", "B3SUMS"});
  EXPECT_EQ(code, 0) << out;

  auto sha512 = make_checksum_list(dir.path(), {at("sub")}, ChecksumAlgo::Sha512, StopFlag(), record);
  ASSERT_TRUE(sha512.ok());
  std::tie(code, out) = run("sha512sum", {"-c", "SHA512SUMS"});
  EXPECT_EQ(code, 0) << out;
}

TEST_F(MakeChecksumList, ANewListNeverReplacesAnOldOne) {
  put("f", "1");
  put("SHA256SUMS", "kept");
  auto made = make_checksum_list(dir.path(), {at("f")}, ChecksumAlgo::Sha256, StopFlag(), record);
  ASSERT_TRUE(made.ok());
  // Numbering of taken names starts at 2, as the unnumbered name counts as the first.
  EXPECT_EQ(made->path, at("SHA256SUMS-2"));
  EXPECT_EQ(get("SHA256SUMS"), "kept");
}

TEST_F(MakeChecksumList, AFolderWithoutFilesGivesAnEmptyList) {
  fs::create_directories(at("empty/deeper"));
  auto made = make_checksum_list(dir.path(), {at("empty")}, ChecksumAlgo::Blake3, StopFlag(), record);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->files, 0u);
  EXPECT_EQ(get("B3SUMS"), "");
}

TEST_F(MakeChecksumList, ReportsProgressFromTheFirstFileOn) {
  put("one", "12345");
  put("two", "678");
  // The items are given in reverse, yet "one" is reported first because the list is sorted before
  // hashing. The total, 5 + 3 = 8 bytes, is known before any byte is read. Later reports depend on
  // timing, so only the first is examined.
  ASSERT_TRUE(make_checksum_list(dir.path(), {at("two"), at("one")}, ChecksumAlgo::Sha256, StopFlag(), record).ok());
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].name, "one");
  EXPECT_EQ(reports[0].index, 0u);
  EXPECT_EQ(reports[0].count, 2u);
  EXPECT_EQ(reports[0].bytes_done, 0u);
  EXPECT_EQ(reports[0].bytes_all, 8u);
}

TEST_F(MakeChecksumList, AStopWritesNothing) {
  put("one", "1");
  put("two", "2");
  StopFlag stop;
  // The stop is asked for from within the first progress report, so it arrives while the work is
  // under way.
  auto made = make_checksum_list(dir.path(), {at("one"), at("two")}, ChecksumAlgo::Sha256, stop,
                                 [&](const ChecksumProgress&) { stop.request(); });
  ASSERT_FALSE(made.ok());
  EXPECT_TRUE(made.error().is_stopped());
  EXPECT_EQ(made.error().msg().key, "sums.stopped");
  EXPECT_FALSE(testing::exists_nofollow(at("SHA256SUMS")));
}

TEST_F(MakeChecksumList, AnUnreadableFileEndsTheWorkAndNothingIsWritten) {
  // Mode 0 does not keep root from reading, so the expected error would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
  put("ok", "1");
  put("locked", "2");
  ASSERT_EQ(::chmod(at("locked").c_str(), 0), 0);
  auto made = make_checksum_list(dir.path(), {at("ok"), at("locked")}, ChecksumAlgo::Sha256, StopFlag(), record);
  ASSERT_FALSE(made.ok());
  // Finding the prefix at position 0 means that the message starts with the name of the file that
  // failed.
  EXPECT_EQ(render(made.error()).rfind("locked: ", 0), 0u) << render(made.error());
  EXPECT_FALSE(testing::exists_nofollow(at("SHA256SUMS")));
}

}  // namespace
}  // namespace quendral
