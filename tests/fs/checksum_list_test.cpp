/*
 * Checks checksum lists in both directions: text is parsed into entries of digest, name and
 * algorithm, and a digest and name are formatted into a line. The round-trip test joins the two,
 * feeding formatted lines back to the parser. The other tests cover the steps around a list:
 * choosing a free file name for it, collecting the files to go in it, and wording the outcome of a
 * check. Those that touch the disk work in a scratch folder of their own.
 */
#include "core/fs/checksum_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_file;

// Digests of 64 and 128 hex digits, the two lengths that a plain line may have. Only the shorter
// one needs the list's name to settle its algorithm.
const std::string k64(64, 'a');
const std::string k128(128, 'b');
const std::string kUpper64 = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";

// Each case compares the whole result, so the order of entries and repeated entries count too. A
// line that can't be read is dropped without an error, and an empty result is the expected answer
// for a foreign file.
TEST(ParseChecksumList, ReadsPlainAndBsdLines) {
  using A = ChecksumAlgo;
  struct Case {
    const char* what;
    const char* list;  // the list file's name
    std::string text;
    std::vector<SumsEntry> entries;
  };
  // BSD lines name their algorithm, so their digest may have any length here, such as "00", while
  // plain lines need 64 or 128 digits. A plain line's separator is one space plus an optional
  // second space or star: with three spaces the third belongs to the name. In "SHA256 (z (1)) =
  // 00" the inner parentheses stay in the name, giving "z (1)".
  const Case cases[] = {
      {"a BSD line; its name kept as written, its digest lowered", "SHA256SUMS", "SHA256 (a b.txt) = ABCDEF\n",
       {{"abcdef", "a b.txt", A::Sha256}}},
      {"the three BSD tags", "sums.txt",
       "SHA512 (x) = " + k128 + "\nBLAKE3 (y) = " + k64 + "\nSHA256 (z (1)) = 00\n",
       {{k128, "x", A::Sha512}, {k64, "y", A::Blake3}, {"00", "z (1)", A::Sha256}}},
      {"other tags, a lower-case tag, an empty or broken digest", "SHA256SUMS",
       "SHA384 (a) = 00\nMD5 (a) = 00\nSHA512_256 (a) = 00\nsha256 (a) = 00\nSHA256 (x) = \nSHA256 (x) = 12zz\n",
       {}},
      {"a plain line: digest, two spaces, name", "SHA256SUMS", k64 + "  name\n", {{k64, "name", A::Sha256}}},
      {"the binary mark and one space", "SHA256SUMS", k64 + " *name\n" + k64 + " name\n",
       {{k64, "name", A::Sha256}, {k64, "name", A::Sha256}}},
      {"three spaces keep one in the name", "SHA256SUMS", k64 + "   name\n", {{k64, " name", A::Sha256}}},
      {"64 digits are BLAKE3 by the list's name", "B3SUMS-3", k64 + "  f\n", {{k64, "f", A::Blake3}}},
      {"in any case, and for a .b3 list", "photos.b3", k64 + "  f\n", {{k64, "f", A::Blake3}}},
      {"and SHA-256 otherwise", "SHA256SUMS-3", k64 + "  f\n", {{k64, "f", A::Sha256}}},
      {"128 digits are SHA-512 in any list", "B3SUMS", k128 + "  f\n", {{k128, "f", A::Sha512}}},
      {"other lengths are skipped", "SHA256SUMS", std::string(40, 'c') + "  f\n" + std::string(63, 'c') + "  g\n", {}},
      {"upper-case hex is lowered", "SHA256SUMS", kUpper64 + "  f\n",
       {{"abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789", "f", A::Sha256}}},
      {"escapes in a line that begins with a backslash", "SHA256SUMS",
       "\\" + k64 + "  a\\\\b\\nc\\rd\\x\n", {{k64, "a\\b\nc\rd\\x", A::Sha256}}},
      {"no escapes without the leading backslash", "SHA256SUMS", k64 + "  a\\nb\n", {{k64, "a\\nb", A::Sha256}}},
      {"a bare digest names the list's stem", "x.iso.sha256", k64 + "\n", {{k64, "x.iso", A::Sha256}}},
      {"a name whose only dot leads it stays whole", ".b3", k64 + "\n", {{k64, ".b3", A::Blake3}}},
      {"a bare non-digest is skipped", "x.sha256", "hello\n", {}},
      {"CR LF, stray CRs, empty lines, no final LF", "SHA256SUMS",
       k64 + "  a\r\n\r\n\n" + k64 + "  b\r\r\n" + k64 + "  c",
       {{k64, "a", A::Sha256}, {k64, "b", A::Sha256}, {k64, "c", A::Sha256}}},
      {"tabs do not separate", "SHA256SUMS", k64 + "\tname\n", {}},
      {"an empty name is skipped", "SHA256SUMS", k64 + "  \nSHA256 () = 00\n", {}},
      {"a plain name may look like a BSD line", "SHA256SUMS", k64 + "  a (b) = c\n",
       {{k64, "a (b) = c", A::Sha256}}},
      {"a foreign file gives nothing", "SHA256SUMS", "# comment\nhello world\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list's path matters for its file name: that picks the algorithm for 64 digits and names
    // the file for a bare digest, as x.iso.sha256 gives x.iso.
    EXPECT_EQ(parse_checksum_list(c.text, fs::path("/lists") / c.list), c.entries);
  }
}

// A backslash, line feed or carriage return in the name is escaped, and a backslash before the
// digest tells the reader to undo it. Spaces alone need no escape.
TEST(FormatSumsLine, EscapesOnlyWhatBreaksALine) {
  EXPECT_EQ(format_sums_line(k64, "a b.txt"), k64 + "  a b.txt\n");
  EXPECT_EQ(format_sums_line(k64, "a\\b\n"), "\\" + k64 + "  a\\\\b\\n\n");
  EXPECT_EQ(format_sums_line(k64, "cr\r"), "\\" + k64 + "  cr\\r\n");
}

// The names imitate the list's own syntax: a leading space or star, a BSD line, text that looks
// like an escape. Each must survive formatting and parsing unchanged, or a later check would look
// for the wrong file.
TEST(FormatSumsLine, EveryNameReadsBackAsItself) {
  const std::string names[] = {"plain",        "with space",   " leading space", "*star",  "trailing ",
                               "a\\b",         "line\nfeed",   "cr\r",           "\\n",    "a (b) = c",
                               "SHA256 (x) = 00", "sub/dir/f", "ünïcødé",        "\\",     "x\\\n\r\\r"};
  for (const std::string& name : names) {
    for (const std::string& digest : {k64, k128}) {
      const auto entries = parse_checksum_list(format_sums_line(digest, name), "/d/SHA256SUMS");
      // Stops here on a wrong count, since entries[0] below needs an entry to exist.
      ASSERT_EQ(entries.size(), 1u) << name;
      EXPECT_EQ(entries[0].name, name);
      EXPECT_EQ(entries[0].digest, digest);
    }
  }
}

TEST(FreeSumsFileName, TakesTheFirstFreeNameAndCountsAnythingThereAsTaken) {
  ScratchDir dir;
  EXPECT_EQ(free_sums_file_name(dir.path(), ChecksumAlgo::Blake3), dir / "B3SUMS");
  // A check that followed the link would find nothing and call this name free. With the folder
  // holding -2, the first free name is SHA256SUMS-3.
  fs::create_symlink(dir / "nowhere", dir / "SHA256SUMS");  // dangling
  fs::create_directory(dir / "SHA256SUMS-2");
  EXPECT_EQ(free_sums_file_name(dir.path(), ChecksumAlgo::Sha256), dir / "SHA256SUMS-3");
  // Each algorithm has its own base name, so the taken SHA256SUMS names don't push this one to a
  // number.
  EXPECT_EQ(free_sums_file_name(dir.path(), ChecksumAlgo::Sha512), dir / "SHA512SUMS");
}

// Names in the result are relative to the base folder given as second argument, so c becomes
// "sub/deeper/c". Links are left out whether they are met inside a folder or passed in directly.
TEST(CollectSumFiles, TakesRegularFilesAtAnyDepthAndNothingElse) {
  ScratchDir dir;
  write_file(dir / "a", "1");
  fs::create_directories(dir / "sub" / "deeper");
  write_file(dir / "sub" / "b", "22");
  write_file(dir / "sub" / "deeper" / "c", "333");
  fs::create_symlink(dir / "a", dir / "sub" / "link-to-file");
  fs::create_directory_symlink(dir / "sub" / "deeper", dir / "sub" / "link-to-folder");
  ASSERT_EQ(::mkfifo((dir / "sub" / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir / "a", dir / "marked-link");
  const std::string bad = "bad\xff";
  write_file(dir / bad, "");

  std::vector<SumsFile> files;
  // True means the walk wasn't stopped, not that something was found: "marked-link" and "missing"
  // succeed and add nothing.
  for (const char* item : {"a", "sub", "marked-link", "missing"}) ASSERT_TRUE(collect_sum_files(dir / item, dir.path(), files, StopFlag()));
  ASSERT_TRUE(collect_sum_files(dir / bad, dir.path(), files, StopFlag()));
  // A folder's entries come in no set order, so they are sorted before comparing.
  std::sort(files.begin(), files.end(), [](const SumsFile& x, const SumsFile& y) { return x.name < y.name; });

  std::vector<std::tuple<std::string, fs::path, std::uint64_t>> got;
  for (const SumsFile& f : files) got.emplace_back(f.name, f.path, f.size);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, fs::path, std::uint64_t>>{
                     {"a", dir / "a", 1},
                     {bad, dir / bad, 0},  // the name's own bytes, as the list writes it
                     {"sub/b", dir / "sub" / "b", 2},
                     {"sub/deeper/c", dir / "sub" / "deeper" / "c", 3}}));

  StopFlag stop;
  // The flag is set before the call, so the walk must notice it and return false.
  stop.request();
  files.clear();
  EXPECT_FALSE(collect_sum_files(dir / "sub", dir.path(), files, stop));
}

TEST(ChecksumResultWord, NamesTheOutcomeAndWhyAFileWasNotRead) {
  auto text = [](const CheckOutcome& o) {
    OutcomeWord w = checksum_result_word(o);
    // The reason is optional and is appended after a colon only when present; of the outcomes
    // below, the unread files have one.
    return render(w.word) + (w.reason ? ": " + render(*w.reason) : "");
  };
  EXPECT_EQ(text({CheckOutcome::Kind::Ok, std::nullopt}), "OK");
  EXPECT_EQ(text({CheckOutcome::Kind::Changed, std::nullopt}), "changed");
  EXPECT_EQ(text({CheckOutcome::Kind::Missing, std::nullopt}), "missing");
  EXPECT_EQ(text(CheckOutcome::not_read(Error::message("sums.outside"))), "not read: outside the list's folder, not read");
  EXPECT_EQ(text(CheckOutcome::not_read(Error::message("sums.link"))), "not read: a link, not followed");
}

// Callers can tell a stop from a failure by is_stopped, while the message key selects the text
// shown.
TEST(ChecksumsStoppedError, IsAStopThatSaysNothingWasWritten) {
  const Error e = checksums_stopped_error();
  EXPECT_TRUE(e.is_stopped());
  EXPECT_EQ(e.msg().key, "sums.stopped");
}

}  // namespace
}  // namespace quendral
