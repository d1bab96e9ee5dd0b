/*
 * Hands literal strings to the functions that read 7-Zip's printed text (its banner, its listing
 * and its errors), then lists and extracts a small ISO image that is built once for the whole
 * fixture. Every test on that image gets its own cache and output folders, so nothing one test
 * stores can answer for the next. Two of them swap PATH for a folder that is empty or holds a fake
 * script, which has to happen before the driver looks for its program. The last two tests take
 * split volume names and the messages of a mailbox file.
 */
#include "core/archive/sevenzip_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/archive/archive_extraction.h"
#include "core/archive/archive_facts.h"
#include "core/fs/split_volume.h"
#include "core/archive/listing_memory.h"
#include "core/i18n/render.h"
#include "core/places/archive_suffixes.h"
#include "tests/archive/made_archives.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_shell;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::tree_below;
using testing::write_file;

// The version number alone does not decide: 23.01 passes in a plain banner and fails as soon as
// p7zip is named after it. A version without a dotted second part, as in "7-Zip 24", is refused as
// well.
TEST(SevenzipBanner, OnlyARecentSevenZipCounts) {
  struct Case {
    const char* output;
    bool recent;
  } cases[] = {
      {"\n7-Zip (z) 24.08 (x64) : Copyright (c) 1999-2024 Igor Pavlov\n", true},
      {"  7-Zip 23.01 (x64)\n", true},
      {"7-Zip [64] 16.02 : Copyright (c) 1999-2016 Igor Pavlov\np7zip Version 16.02\n", false},
      {"7-Zip (a) 23.01 p7zip\n", false},
      {"7-Zip 24 (x64)\n", false},
      {"Usage: 7z <command>\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sevenzip_banner_is_recent(c.output), c.recent) << c.output;
}

TEST(SevenzipListing, BlocksBecomeEntriesWithoutLinks) {
  const std::string output =
      "Path = docs/\r\nFolder = +\r\nSize = 0\r\n\r\n"
      "Path = docs/a.txt\nSize = +12\nModified = 2024-03-01 12:00:00.1234567\nAttributes = A\n\n"
      "Path = d2\nAttributes = D_ drwxr-xr-x\nSize = -1\n\n"
      "Path = lnk\nSymbolic Link = /etc/passwd\n\n"
      "Path = kept\nSymbolic Link =\nModified =\n\n"
      "Size = 5\n\n"
      "Path = cut";
  // Seven blocks go in and five entries come out. lnk is dropped for its link target and the Size
  // = 5 block for having no path, while the unterminated last block still counts, because false
  // says the output was not cut short. 77 is the time for entries that have none of their own.
  auto entries = parse_sevenzip_listing(output, false, 77);
  ASSERT_EQ(entries.size(), 5u);
  // The slash at the end of "docs/" is taken off, and the carriage returns of that block do not
  // end up in the path.
  EXPECT_EQ(entries[0].path, "docs");
  EXPECT_TRUE(entries[0].is_folder);
  EXPECT_EQ(entries[1].size, 12u);
  std::tm noon{};
  // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
  noon.tm_year = 124;
  noon.tm_mon = 2;
  noon.tm_mday = 1;
  noon.tm_hour = 12;
  // -1 lets mktime work out daylight saving itself. The listed time is read as local time with its
  // fraction dropped, so the comparison holds in whatever zone the test runs.
  noon.tm_isdst = -1;
  EXPECT_EQ(entries[1].mtime, static_cast<std::int64_t>(std::mktime(&noon)));
  // This block has no Folder line; the D among its attributes makes it a folder. Its size of -1 is
  // read as 0.
  EXPECT_TRUE(entries[2].is_folder);
  EXPECT_EQ(entries[2].size, 0u);
  // A Symbolic Link line with nothing after it does not make the entry a link, and an empty
  // Modified line falls back to 77.
  EXPECT_EQ(entries[3].path, "kept");
  EXPECT_EQ(entries[3].mtime, 77);
  // Cut short: what follows the last blank line is not read.
  EXPECT_EQ(parse_sevenzip_listing(output, true, 0).size(), 4u);
  EXPECT_TRUE(parse_sevenzip_listing("no blank line", true, 0).empty());
}

// The reason comes from the error output; when that says nothing, from the
// lines of the printed output that give one (the listing around them and the
// bare counts left out); when neither does, the failure still has a text.
TEST(SevenzipError, SaysWhySevenZipFailed) {
  const std::string damaged = render(Message("archive.sevenzip_damaged"));
  // The first row shows the banner and locale lines dropped and the other two joined by a space.
  // The second drops the "ERRORS:" heading and the "Errors: 1" count. In the third, error output
  // of nothing but blanks counts as empty, and a plain listing gives no reason.
  struct Case {
    const char* err;
    const char* out;
    std::string said;
  } cases[] = {
      {"\n7-Zip 24.08 (x64)\n64-bit locale\n\nERROR: bad.iso\n  Can not open\n", "Path = a\nSize = 1\n",
       "7-Zip: ERROR: bad.iso Can not open"},
      {"", "Path = a.txt\nSize = 3\n\n--\nPath = cut.iso\nType = Iso\nERRORS:\nUnexpected end of archive\n"
           "Physical Size = 776192\n\nErrors: 1\n",
       "7-Zip: Unexpected end of archive"},
      {"\r\n  \n", "Path = a.txt\nFolder = -\nSize = 100000\n\nPath = b.txt\nSize = 100000\n\n", damaged},
      {"", "", damaged},
  };
  for (const Case& c : cases) EXPECT_EQ(render(sevenzip_error(c.err, c.out)), c.said) << c.err << "|" << c.out;
  // If rendering merely gave the key back, the rows expecting the general text would still match,
  // so this makes sure a real text exists.
  EXPECT_NE(damaged, "archive.sevenzip_damaged");
}

class DiskImages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    made_ = new ScratchDir();
    const std::string at = "cd '" + made_->path().string() + "' && ";
    // The fixed time on top.txt gives the extraction test something to compare with. -R adds the
    // Rock Ridge records that carry the link into the image, without which its absence from the
    // results would prove nothing.
    ASSERT_TRUE(run_shell(at + "mkdir -p src/docs && printf hello > src/docs/a.txt && printf top > src/top.txt && "
                               "touch -d '2021-06-01 10:00:00' src/top.txt && ln -s /etc/passwd src/docs/lnk && "
                               "xorriso -as mkisofs -quiet -R -o disk.iso src 2>/dev/null"));
  }
  static void TearDownTestSuite() { delete made_; }
  void SetUp() override {
    env_.set("XDG_CACHE_HOME", (cache_ / "c").string());
  }
  static fs::path iso() { return made_->path() / "disk.iso"; }

  // Held by pointer so that TearDownTestSuite decides when the shared folder goes, rather than the
  // end of the program.
  static ScratchDir* made_;
  ScratchDir cache_, out_;
  ScopedEnv env_;
};
ScratchDir* DiskImages::made_ = nullptr;

TEST_F(DiskImages, ListCopyAFileWithItsTimeAndUnpackWithoutLinks) {
  auto listing = archive_entries_cached(iso());
  ASSERT_TRUE(listing) << listing.error().debug_text();
  std::vector<std::string> paths;
  for (const ArchiveEntry& e : **listing) paths.push_back(e.path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"docs", "docs/a.txt", "top.txt"}));

  ASSERT_TRUE(extract_members_to(iso(), "top.txt", out_ / "top.txt", std::nullopt, kNoByteBudget, false));
  EXPECT_EQ(read_file(out_ / "top.txt"), "top");
  struct stat st {};
  ASSERT_EQ(::stat((out_ / "top.txt").c_str(), &st), 0);
  // touch was given 10:00 in local time, so the expected value goes through mktime as well; month
  // 5 is June.
  std::tm when{};
  when.tm_year = 121;
  when.tm_mon = 5;
  when.tm_mday = 1;
  when.tm_hour = 10;
  when.tm_isdst = -1;
  EXPECT_EQ(st.st_mtim.tv_sec, std::mktime(&when));

  const fs::path whole = out_ / "whole";
  fs::create_directory(whole);
  ExtractionCall call = extraction_call({}, whole, std::nullopt, kNoByteBudget, false);
  ASSERT_TRUE(extract_archive_entries(iso(), call));
  // An empty member list stands for the whole image. With the top.txt extracted earlier, out_ now
  // holds five paths: that file, whole itself and the three inside it.
  EXPECT_EQ(tree_below(whole), (std::vector<std::string>{"docs/", "docs/a.txt", "top.txt"}));
  // Nothing of the work folder stays beside it.
  EXPECT_EQ(tree_below(out_.path()).size(), 5u);

  // The destination becomes the folder itself, so a.txt lies directly in it and not under a second
  // docs.
  ASSERT_TRUE(extract_members_to(iso(), "docs", out_ / "docs", std::nullopt, kNoByteBudget, false));
  EXPECT_EQ(tree_below(out_ / "docs"), std::vector<std::string>{"a.txt"});
}

TEST_F(DiskImages, AWholeImageNeverUnpacksIntoAFolderThatHoldsFiles) {
  fs::create_directory(out_ / "full");
  write_file(out_ / "full/mine", "mine");
  ExtractionCall call = extraction_call({}, out_ / "full", std::nullopt, kNoByteBudget, false);
  // The same call succeeded above on an existing but empty folder; the one file in this one is
  // what makes it fail.
  EXPECT_FALSE(extract_archive_entries(iso(), call));
  EXPECT_EQ(read_file(out_ / "full/mine"), "mine");
}

// A fake 7zz on PATH that prints `banner` and streams `bytes` for "e".
void fake_sevenzip(const fs::path& bin, const std::string& banner, const std::string& stream) {
  fs::create_directories(bin);
  // Both strings are pasted into single-quoted printf formats, so they must not contain quotes or
  // percent signs. Calls other than the bare one and "e" go to the real program, which keeps
  // listing working. The script exits with 0 after its stream, so its exit status gives no hint of
  // missing bytes.
  write_file(bin / "7zz", "#!/bin/sh\n"
                          "if [ $# -eq 0 ]; then printf '" + banner + "\\n'; exit 0; fi\n"
                          "case \"$1\" in e) printf '" + stream + "'; exit 0;; esac\n"
                          "exec /usr/bin/7zz \"$@\"\n");
  ::chmod((bin / "7zz").c_str(), 0755);
}

TEST_F(DiskImages, WithoutSevenZipTheHintNamesThePackage) {
  ScratchDir empty;
  ScopedEnv path;
  path.set("PATH", empty.path().string());
  auto missing = sevenzip_command('l');
  ASSERT_FALSE(missing);
  // The wording depends on the system's package manager, so it is compared on Debian and its
  // relatives only.
  if (fs::exists("/etc/debian_version")) {
    EXPECT_EQ(render(missing.error()), "To look inside it, install 7-Zip: sudo apt install 7zip");
  }
}

TEST_F(DiskImages, AShortStreamIsNotTheMember) {
  ScratchDir bin;
  fake_sevenzip(bin.path(), "7-Zip [64] 16.02 p7zip Version 16.02", "to");
  ScopedEnv path;
  path.set("PATH", bin.path().string() + ":/usr/bin:/bin");
  // The caller promises 3 bytes and the script delivers the 2 of "to". The reader passes on an
  // error from read and takes 0 bytes as the end, so the shortfall is reported whether it shows up
  // during reading or after it.
  auto short_one = sevenzip_stream_member(iso(), "top.txt", 3, [](const MemberReadStep& read) -> Status {
    std::array<std::uint8_t, 16> buffer{};
    while (true) {
      auto n = read(buffer);
      if (!n) return std::move(n).error();
      if (*n == 0) return {};
    }
  });
  ASSERT_FALSE(short_one);
  EXPECT_EQ(render(short_one.error()), "7-Zip lists top.txt but does not give it as listed");
}

TEST(SplitVolumes, LaterPartsNameTheFirst) {
  struct Case {
    const char* name;
    // Empty when the name is not a later part: the first part itself, another suffix before the
    // number, fewer than three digits, or a number too large for 32 bits. The suffix matches in
    // either case and keeps its spelling, so Film.7Z.004 leads to Film.7Z.001.
    std::optional<std::pair<std::uint32_t, std::string>> base;
  } cases[] = {
      {"x.7z.001", std::nullopt},
      {"x.7z", std::nullopt},
      {"x.7z.002", std::pair<std::uint32_t, std::string>{2, "x.7z.001"}},
      {"x.7z.1000", std::pair<std::uint32_t, std::string>{1000, "x.7z.001"}},
      {"Film.7Z.004", std::pair<std::uint32_t, std::string>{4, "Film.7Z.001"}},
      {"x.zip.002", std::nullopt},
      {"x.7z.02", std::nullopt},
      {"x.7z.99999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<SplitVolume> part = split_volume_base(c.name);
    EXPECT_EQ(part ? std::optional(std::pair(part->number, part->first)) : std::nullopt, c.base) << c.name;
  }
}

TEST(ArchiveFactsOfMailboxes, CountTheMessages) {
  ScratchDir dir;
  write_file(dir / "m.mbox", "From a Mon Jan  1 00:00:00 2024\nSubject: a\n\nx\n\nFrom b Mon Jan  1 00:00:00 2024\nSubject: b\n\ny\n");
  auto facts = archive_facts(dir / "m.mbox");
  ASSERT_TRUE(facts);
  // Each "From " line opens a message, and each message counts as one entry.
  EXPECT_EQ(facts->entries.size(), 2u);
  EXPECT_FALSE(facts->cut_short);
}

}  // namespace
}  // namespace quendral
