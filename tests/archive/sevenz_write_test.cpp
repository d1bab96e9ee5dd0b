/*
 * Checks the writing of 7z archives, both new ones and rewrites of existing ones, mostly by asking
 * the separate 7zz tool what it makes of the result. The first fixture lays out source files and
 * packs them into a new archive. The second builds on it: 7zz makes an archive, a rule decides for
 * each member whether it stays and under which name, and the outcome is compared with what was
 * there before. Failed writes must leave the old file byte for byte as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/archive/archive_write_lock.h"
#include "core/archive/sevenz_listing.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "tests/archive/made_archives.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_file;

std::string seven_zip(const std::string& args) {
  // Error output is folded in so that tests can search for it, and empty input keeps a password
  // prompt from waiting for a person.
  return testing::command_output("7zz " + args + " 2>&1 </dev/null");
}

// b.bin is 300004 bytes, long enough to compress well and with an ending that shows whether the
// last bytes arrived. empty has no data, which a 7z records without giving it a block.
class SevenzWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "a.txt", "alpha alpha alpha\n");
    write_file(dir / "b.bin", std::string(300000, 'b') + "tail");
    write_file(dir / "empty", "");
  }
  Status pack(const fs::path& archive, const std::optional<std::string>& password, bool hide) {
    // The null rule means there is no old archive to keep members from. Each item pairs the name
    // in the archive with its source on disk, and an item without a source is a folder.
    return create_archive_locked_in(dir / "cache", archive, nullptr,
                                    {{"a.txt", dir / "a.txt"},
                                     {"docs", std::nullopt},
                                     {"docs/b.bin", dir / "b.bin"},
                                     {"docs/empty", dir / "empty"},
                                     {"naïve.txt", dir / "a.txt"}},
                                    password, hide);
  }
  ScratchDir dir;
};

// Of the five items only a.txt, docs/b.bin and naïve.txt have data, hence three blocks; the docs
// folder and docs/empty take none but are still listed.
TEST_F(SevenzWriteTest, APlainSevenZipHasOneBlockPerFileAndTestsClean) {
  const fs::path archive = dir / "plain.7z";
  ASSERT_TRUE(pack(archive, std::nullopt, false));
  const std::string info = seven_zip("l -slt '" + archive.string() + "'");
  EXPECT_NE(info.find("Blocks = 3"), std::string::npos) << info;
  EXPECT_NE(info.find("Method = LZMA2:23"), std::string::npos) << info;
  EXPECT_NE(info.find("Path = naïve.txt"), std::string::npos) << info;
  EXPECT_NE(info.find("Path = docs\nSize = 0"), std::string::npos) << info;
  EXPECT_NE(seven_zip("t '" + archive.string() + "'").find("Everything is Ok"), std::string::npos);
  // -so sends the member's contents to standard output, so the whole output must equal the file.
  // As errors are folded in, any complaint from 7zz would break the match too.
  EXPECT_EQ(seven_zip("x -so '" + archive.string() + "' docs/b.bin"), std::string(300000, 'b') + "tail");
  // Our own reader lists it too.
  auto listed = list_7z_members(archive, std::nullopt, 100);
  ASSERT_TRUE(listed) << render(listed.error());
  EXPECT_EQ(listed->size(), 5u);
}

// Hiding is a separate choice from encrypting. With it, neither 7zz nor our reader can name a
// member without the password; without it, the names show while testing the contents still fails
// under a wrong password.
TEST_F(SevenzWriteTest, APasswordEncryptsTheDataAndHidesTheNamesWhenAsked) {
  const fs::path hidden = dir / "hidden.7z";
  ASSERT_TRUE(pack(hidden, "pw", true));
  EXPECT_NE(seven_zip("t -ppw '" + hidden.string() + "'").find("Everything is Ok"), std::string::npos)
      << seven_zip("t -ppw '" + hidden.string() + "'");
  const std::string without = seven_zip("l -p '" + hidden.string() + "'");
  EXPECT_EQ(without.find("a.txt"), std::string::npos) << without;
  EXPECT_NE(without.find("ERROR"), std::string::npos) << without;
  auto listed = list_7z_members(hidden, std::nullopt, 100);
  ASSERT_FALSE(listed);
  EXPECT_EQ(render(listed.error()), "locked: a password is needed");
  EXPECT_TRUE(list_7z_members(hidden, "pw", 100));

  const fs::path visible = dir / "visible.7z";
  ASSERT_TRUE(pack(visible, "pw", false));
  const std::string info = seven_zip("l -slt -p '" + visible.string() + "'");
  EXPECT_NE(info.find("Path = docs/b.bin"), std::string::npos) << info;
  EXPECT_NE(info.find("7zAES:19"), std::string::npos) << info;
  EXPECT_NE(seven_zip("t -ppw '" + visible.string() + "'").find("Everything is Ok"), std::string::npos);
  EXPECT_EQ(seven_zip("t -pwrong '" + visible.string() + "'").find("Everything is Ok"), std::string::npos);
}

// Names and passwords reach 7z's UTF-16 through the one UTF-8 decoder: a
// password and a name with a character beyond the first plane (a surrogate
// pair) open with 7-Zip's own tool. A name that is not UTF-8 would lose its
// broken byte: it is refused, and nothing is written.
TEST_F(SevenzWriteTest, NamesAndPasswordsBecomeUtf16) {
  const fs::path archive = dir / "wide.7z";
  // The last four bytes are U+1F511, which UTF-16 holds as the pair D83D DD11. A decoder that made
  // a single unit of it would derive another key, and 7zz could not open the archive.
  const std::string password = "m\xC3\xB6we\xF0\x9F\x94\x91";
  // The refused attempt comes first, while no archive exists, so the check below shows that
  // nothing was created. The second name is valid: one bad name refuses the whole call.
  Status odd = create_archive_locked_in(dir / "cache", archive, nullptr,
                                        {{"caf\xE9.txt", dir / "a.txt"}, {"\xF0\x9F\x90\x8D.txt", dir / "a.txt"}},
                                        password, false);
  ASSERT_FALSE(odd);
  EXPECT_EQ(render(odd.error()), tr("archive.sevenz_name_not_utf8", {{"name", "caf\xE9.txt"}}));
  EXPECT_FALSE(fs::exists(archive));
  ASSERT_TRUE(create_archive_locked_in(dir / "cache", archive, nullptr,
                                       {{"caf\xC3\xA9.txt", dir / "a.txt"}, {"\xF0\x9F\x90\x8D.txt", dir / "a.txt"}},
                                       password, false));
  // The UTF-8 locale makes 7zz read the password's bytes on its command line as UTF-8, whatever
  // locale the tests run in.
  const std::string tested =
      testing::command_output("LC_ALL=C.UTF-8 7zz t '-p" + password + "' '" + archive.string() + "' 2>&1 </dev/null");
  EXPECT_NE(tested.find("Everything is Ok"), std::string::npos) << tested;
  // No password is given, since this archive was written with its names visible.
  auto listed = list_7z_members(archive, std::nullopt, 100);
  ASSERT_TRUE(listed) << render(listed.error());
  std::vector<std::string> names;
  for (const ArchiveEntry& e : *listed) names.push_back(e.path);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"caf\xC3\xA9.txt", "\xF0\x9F\x90\x8D.txt"}));
}

}  // namespace
}  // namespace quendral

namespace quendral {
namespace {

// Adds archives made by 7zz itself to the base fixture's sources, so that rewriting is tried on
// files our own writer did not produce.
class SevenzRewriteTest : public SevenzWriteTest {
 protected:
  // A solid 7z made by 7zz of a.txt, b.bin, docs/c.txt, with `options`.
  fs::path made_by_7zz(const std::string& name, const std::string& options) {
    fs::create_directories(dir / "src/docs");
    write_file(dir / "src/a.txt", "alpha alpha alpha\n");
    write_file(dir / "src/b.bin", std::string(300000, 'b') + "tail");
    write_file(dir / "src/docs/c.txt", "gamma\n");
    const fs::path archive = dir / name;
    seven_zip("a -ms=on " + options + " '" + archive.string() + "' '" + (dir / "src").string() + "'/*");
    return archive;
  }
  Status rewrite(const fs::path& archive, const KeepRule& rule, const std::vector<PackItem>& items = {},
                 const std::optional<std::string>& password = std::nullopt) {
    // The last argument does not ask for hidden names. An archive whose names were hidden must
    // keep them hidden all the same, which the encrypted test below relies on.
    return create_archive_locked_in(dir / "cache", archive, rule, items, password, false);
  }
  // A rule returns the name a member keeps, or nullopt to drop it, so this one deletes a.txt and
  // leaves the others as they are.
  static std::optional<std::string> without_a(const std::string& name) {
    if (name == "a.txt") return std::nullopt;
    return name;
  }
  // The lines of `7zz l -slt` that name a member and its times, member by
  // member in name order.
  static std::set<std::string> member_facts(const std::string& listing) {
    std::set<std::string> members;
    std::string out;
    // The line of dashes parts the archive's own properties from its members; starting there keeps
    // the archive's own "Path = " line from counting as a member. Without that line the set stays
    // empty.
    std::size_t at = listing.find("----------");
    while (at != std::string::npos) {
      const std::size_t end = listing.find('\n', at);
      // On a last line without a newline, end is npos and the length is far too large; substr then
      // stops at the end of the text, and the step below ends the loop.
      const std::string line = listing.substr(at, end - at);
      // A new path closes the member before it, and the last one is added after the loop. Lines
      // such as "Packed Size" and "Block" are left out, because a rewrite changes them while the
      // path, size and time must stay.
      if (line.starts_with("Path = ")) {
        if (!out.empty()) members.insert(out);
        out.clear();
      }
      if (line.starts_with("Path = ") || line.starts_with("Modified = ") || line.starts_with("Size = "))
        out += line + "\n";
      at = end == std::string::npos ? end : end + 1;
    }
    if (!out.empty()) members.insert(out);
    return members;
  }
};

TEST_F(SevenzRewriteTest, DeletingFromASolidSevenZipKeepsTheOthersInABlockEach) {
  const fs::path archive = made_by_7zz("solid.7z", "");
  std::set<std::string> expected = member_facts(seven_zip("l -slt '" + archive.string() + "'"));
  // Deleting from a shared block is the case to be tested, so the archive must be solid to begin
  // with.
  ASSERT_NE(seven_zip("l -slt '" + archive.string() + "'").find("Solid = +"), std::string::npos);
  ASSERT_TRUE(rewrite(archive, without_a));
  const std::string listing = seven_zip("l -slt '" + archive.string() + "'");
  EXPECT_NE(listing.find("Blocks = 2"), std::string::npos) << listing;
  // Exactly one member may match, which also proves that the listing was parsed. The rest is then
  // compared whole, so a changed size or time fails the test as a missing member would.
  ASSERT_EQ(std::erase_if(expected, [](const std::string& m) { return m.starts_with("Path = a.txt\n"); }), 1u);
  EXPECT_EQ(member_facts(listing), expected);
  EXPECT_EQ(seven_zip("x -so '" + archive.string() + "' b.bin"), std::string(300000, 'b') + "tail");
  EXPECT_NE(seven_zip("t '" + archive.string() + "'").find("Everything is Ok"), std::string::npos);

  // Renaming a folder and adding a file, while a password is given to a
  // plain archive: the new member stays unencrypted.
  ASSERT_TRUE(rewrite(archive,
                      [](const std::string& n) -> std::optional<std::string> {
                        // Four is the length of "docs": the folder itself becomes "papers" and
                        // "docs/c.txt" becomes "papers/c.txt". Testing for "docs/" with its slash
                        // keeps a name like "docs2" from being renamed.
                        if (n == "docs" || n.starts_with("docs/")) return "papers" + n.substr(4);
                        return n;
                      },
                      {{"new.txt", dir / "a.txt"}}, "pw"));
  const std::string renamed = seven_zip("l -slt '" + archive.string() + "'");
  EXPECT_NE(renamed.find("Path = papers/c.txt"), std::string::npos) << renamed;
  EXPECT_NE(renamed.find("Path = new.txt"), std::string::npos) << renamed;
  EXPECT_EQ(renamed.find("7zAES"), std::string::npos) << renamed;
}

// A wrong password and a missing one are both refused with the same message, and the bytes are
// compared after the wrong one. With the right password the names must stay hidden although
// rewrite() does not ask for that.
TEST_F(SevenzRewriteTest, AnEncryptedSevenZipStaysEncryptedWithItsNamesHidden) {
  const fs::path archive = made_by_7zz("locked.7z", "-ppw -mhe=on");
  const std::string unchanged = testing::read_file(archive);
  Status wrong = rewrite(archive, without_a, {}, "nope");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(render(wrong.error()), "locked: a password is needed");
  EXPECT_EQ(testing::read_file(archive), unchanged);
  Status none = rewrite(archive, without_a);
  ASSERT_FALSE(none);
  EXPECT_EQ(render(none.error()), "locked: a password is needed");

  ASSERT_TRUE(rewrite(archive, without_a, {}, "pw"));
  EXPECT_NE(seven_zip("t -ppw '" + archive.string() + "'").find("Everything is Ok"), std::string::npos);
  const std::string hidden = seven_zip("l -p '" + archive.string() + "'");
  EXPECT_EQ(hidden.find("b.bin"), std::string::npos) << hidden;
  EXPECT_EQ(seven_zip("x -so -ppw '" + archive.string() + "' b.bin"), std::string(300000, 'b') + "tail");
  const std::string names = seven_zip("l -ppw '" + archive.string() + "'");
  // The space before and the newline after match the name as the last column of a listing row, so
  // a longer name ending in a.txt is not taken for it.
  EXPECT_EQ(names.find(" a.txt\n"), std::string::npos) << names;
  EXPECT_NE(names.find(" docs/c.txt\n"), std::string::npos) << names;
}

}  // namespace
}  // namespace quendral

namespace quendral {
namespace {

TEST_F(SevenzRewriteTest, ANameStoredWithBackslashesComesOutWithSlashes) {
  fs::create_directories(dir / "win");
  // On Linux a backslash is an ordinary character in a file name, so this is one file named
  // dir\file.txt, not a file in a folder. The check after packing makes sure that 7zz stored the
  // backslash.
  write_file(dir / "win/dir\\file.txt", "back\n");
  write_file(dir / "win/other.txt", "other\n");
  const fs::path archive = dir / "backslash.7z";
  seven_zip("a '" + archive.string() + "' '" + (dir / "win").string() + "'/*");
  ASSERT_NE(seven_zip("l -slt '" + archive.string() + "'").find("Path = dir\\file.txt\n"), std::string::npos);
  std::vector<std::string> offered;
  ASSERT_TRUE(rewrite(archive, [&](const std::string& n) -> std::optional<std::string> {
    offered.push_back(n);
    if (n == "other.txt") return std::nullopt;
    return n;
  }));
  // The rule already sees the name with a slash, so a rule that compares names need not know the
  // stored form.
  EXPECT_NE(std::find(offered.begin(), offered.end(), "dir/file.txt"), offered.end());
  const std::string listing = seven_zip("l -slt '" + archive.string() + "'");
  EXPECT_NE(listing.find("Path = dir/file.txt\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("other.txt"), std::string::npos) << listing;
  EXPECT_EQ(seven_zip("x -so '" + archive.string() + "' dir/file.txt"), "back\n");
}

// A 7z whose end was cut off, and one whose block holds fewer bytes than
// its member's recorded size: a rewrite and an addition both fail and leave
// the file as it was.
TEST_F(SevenzRewriteTest, ATruncatedSevenZipFailsAndStaysAsItWas) {
  fs::create_directories(dir / "one");
  write_file(dir / "one/b.bin", std::string(300000, 'b') + "tail");
  const fs::path short_block = dir / "short-block.7z";
  // -mhc=off leaves the header uncompressed, so the script can find the size in it. C4 announces
  // two more bytes and gives 4 x 65536; E4 93 adds 37860, making 300004. The new number is as long
  // as the old one, so no offset moves. The header's checksum has to be written first, since the
  // start header's checksum covers it.
  seven_zip("a -mhc=off '" + short_block.string() + "' '" + (dir / "one/b.bin").string() + "'");
  // The block's unpacked size 300004 (7z number C4 E4 93) becomes 327679
  // (C4 FF FF); the header's checksums are made again.
  ASSERT_TRUE(testing::run_python(dir.path(), R"(
import struct, zlib
data = bytearray(open("short-block.7z", "rb").read())
offset, size = struct.unpack_from("<QQ", data, 12)
at = 32 + offset
header = bytes(data[at:at + size])
assert header.count(b"\x0c\xc4\xe4\x93") == 1
header = header.replace(b"\x0c\xc4\xe4\x93", b"\x0c\xc4\xff\xff")
data[at:at + size] = header
struct.pack_into("<I", data, 28, zlib.crc32(header))
struct.pack_into("<I", data, 8, zlib.crc32(bytes(data[12:32])))
open("short-block.7z", "wb").write(data)
)"));
  const fs::path cut = made_by_7zz("cut.7z", "");
  // The list of contents sits at the end of a 7z, so losing the last 40 bytes damages that list.
  fs::resize_file(cut, fs::file_size(cut) - 40);

  for (const fs::path& archive : {short_block, cut}) {
    SCOPED_TRACE(archive.filename().string());
    const std::string before = testing::read_file(archive);
    // The short block holds no a.txt, so this rule keeps its only member, and the rewrite has to
    // read b.bin to the end and meets the missing bytes.
    Status deleted = rewrite(archive, without_a);
    ASSERT_FALSE(deleted);
    Status added = rewrite(archive, [](const std::string& n) { return std::optional<std::string>(n); },
                           {{"new.txt", dir / "a.txt"}});
    ASSERT_FALSE(added);
    // The reader's own "unexpected end of file" names the short block.
    if (archive == short_block) {
      EXPECT_NE(render(deleted.error()).find("b.bin"), std::string::npos) << render(deleted.error());
      EXPECT_NE(render(added.error()).find("b.bin"), std::string::npos) << render(added.error());
    }
    EXPECT_EQ(testing::read_file(archive), before);
    // The files written on the way to a new archive must be gone as well, so the archive's own
    // directory is searched for their name mark after both failures.
    for (const auto& e : fs::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".quendral-t"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace quendral
