/*
 * Checks a list of checksums against real files in a scratch folder. Each test fills that folder,
 * gets its digests from Debian's own tools or from make_checksum_list, and hands the list to
 * verify_checksum_list with a stop flag and a progress callback. What comes back is one row per
 * entry, in list order, or an error if the list itself cannot be read. The tests pin which names
 * may be opened at all, which line formats are understood, and what remains after a stop.
 */
#include "core/checksums/verify_checksum_list.h"

#include <gtest/gtest.h>

#include "core/checksums/make_checksum_list.h"
#include "core/i18n/render.h"
#include "tests/checksums/sums_fixture.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using VerifyChecksumList = testing::SumsFolder;

// The outcome of a row as the check's report shows it.
std::string word(const CheckedEntry& row) {
  // The reason is optional. With one, the text is "not read: a link, not followed"; without one it
  // is the bare word, as in "OK" or "missing".
  const OutcomeWord w = checksum_result_word(row.outcome);
  return render(w.word) + (w.reason ? ": " + render(*w.reason) : "");
}

TEST_F(VerifyChecksumList, ChecksEveryEntryAndNeverLeavesTheListsFolder) {
  fs::create_directories(at("list/sub"));
  fs::create_directories(at("list/folder"));
  put("list/a", "alpha");
  put("list/sub/b", "beta");
  put("list/changed", "before");
  // Holds the same bytes as list/a, so the digest of a would match it. If a refused name were
  // followed to this file, its row would read "OK" and the test would notice.
  put("outside", "alpha");
  fs::create_symlink(at("list/a"), at("list/link"));           // a link to a matching file
  fs::create_directory_symlink(at("list/sub"), at("list/via"));  // a link on the way
  fs::create_directory_symlink(dir.path(), at("list/up"));

  const std::string a = digest_by("sha256sum", "list/a");
  const std::string b = digest_by("sha256sum", "list/sub/b");
  // The digest must be taken before the file is rewritten: the list then holds the sum of "before"
  // while the file holds "after".
  const std::string changed = digest_by("sha256sum", "list/changed");
  put("list/changed", "after");
  std::string upper = a;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The order of these lines is the order of the expected table below. The second line gives the
  // digest in upper case and names a again as "./a", so both the hex case and the spelling of the
  // path are covered.
  put("list/SHA256SUMS", a + "  a\n" + upper + "  ./a\n" + b + "  sub/b\n" + changed + "  changed\n" + a +
                             "  missing\n" + a + "  ../outside\n" + a + "  /etc/passwd\n" + a + "  a/../../b\n" + a +
                             "  link\n" + b + "  via/b\n" + a + "  up/outside\n" + a + "  folder\n" + a +
                             "  a/under-a-file\n");

  auto check = verify_checksum_list(at("list/SHA256SUMS"), StopFlag(), record);
  ASSERT_TRUE(check.ok()) << check.error().debug_text();
  EXPECT_FALSE(check->stopped);
  EXPECT_EQ(check->list, at("list/SHA256SUMS"));

  const std::pair<const char*, const char*> expected[] = {
      {"a", "OK"},
      {"./a", "OK"},
      {"sub/b", "OK"},
      {"changed", "changed"},
      {"missing", "missing"},
      {"../outside", "not read: outside the list's folder, not read"},
      {"/etc/passwd", "not read: outside the list's folder, not read"},
      {"a/../../b", "not read: outside the list's folder, not read"},
      {"link", "not read: a link, not followed"},
      {"via/b", "not read: a link, not followed"},
      {"up/outside", "not read: a link, not followed"},
      {"folder", "not read: not a file"},
      {"a/under-a-file", "not read: Not a folder"},
  };
  ASSERT_EQ(check->rows.size(), std::size(expected));
  // The rows are compared by index, which the size check above makes possible without running past
  // either array.
  for (std::size_t i = 0; i < check->rows.size(); ++i) {
    EXPECT_EQ(check->rows[i].name, expected[i].first);
    EXPECT_EQ(word(check->rows[i]), expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(check->rows[1].path, at("list/a"));  // "./a" is "a"
  EXPECT_EQ(check->rows[2].path, at("list/sub/b"));
  EXPECT_FALSE(check->rows[5].path);  // refused names lead nowhere

  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].count, std::size(expected));
  // Only the regular files reached without a link count: a, ./a, sub/b,
  // changed.
  EXPECT_EQ(reports[0].bytes_all, 5u + 5u + 4u + 5u);
}

TEST_F(VerifyChecksumList, ReadsWhatItMadeAndListsOfOtherTools) {
  put("f", "data");
  put("g", "more data");
  // Both files go into one list, which is then read back under the name B3SUMS in the same folder.
  ASSERT_TRUE(make_checksum_list(dir.path(), {at("f"), at("g")}, ChecksumAlgo::Blake3, StopFlag(), record).ok());
  auto own = verify_checksum_list(at("B3SUMS"), StopFlag(), record);
  ASSERT_TRUE(own.ok());
  ASSERT_EQ(own->rows.size(), 2u);
  for (const CheckedEntry& row : own->rows) EXPECT_EQ(row.outcome.kind, CheckOutcome::Kind::Ok) << row.name;

  // BSD lines of every tag (b3sum writes none: its line is made here).
  std::string bsd;
  for (const char* tool : {"sha256sum", "sha512sum"}) bsd += run(tool, {"--tag", "f"}).second;
  // The line ends in a carriage return and a line feed, so the digest has to be recognised with
  // the extra character after it.
  bsd += "BLAKE3 (f) = " + digest_by("b3sum", "f") + "\r\n";
  put("tagged.txt", bsd);
  auto tagged = verify_checksum_list(at("tagged.txt"), StopFlag(), record);
  ASSERT_TRUE(tagged.ok());
  ASSERT_EQ(tagged->rows.size(), 3u) << bsd;
  for (const CheckedEntry& row : tagged->rows) EXPECT_EQ(row.outcome.kind, CheckOutcome::Kind::Ok);
}

TEST_F(VerifyChecksumList, AStopEndsTheCheckWithTheRowsSoFar) {
  put("f", "data");
  const std::string d = digest_by("sha256sum", "f");
  // Three good entries, so an empty result can only come from the stop and not from an empty list.
  put("SHA256SUMS", d + "  f\n" + d + "  f\n" + d + "  f\n");
  StopFlag stop;
  // The first report comes before the first file is read: nothing is done.
  auto check = verify_checksum_list(at("SHA256SUMS"), stop, [&](const ChecksumProgress&) { stop.request(); });
  ASSERT_TRUE(check.ok());
  EXPECT_TRUE(check->stopped);
  EXPECT_TRUE(check->rows.empty());
}

TEST_F(VerifyChecksumList, AListThatCannotBeReadIsAnError) {
  // No list was put in the folder. The failure has to be told apart from a stop, which is not an
  // error in the test above.
  auto check = verify_checksum_list(at("SHA256SUMS"), StopFlag(), record);
  ASSERT_FALSE(check.ok());
  EXPECT_FALSE(check.error().is_stopped());
}

}  // namespace
}  // namespace quendral
