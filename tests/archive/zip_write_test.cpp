/*
 * Runs the zip writer on real files in a scratch folder and judges the result from outside, with
 * unzip and 7zz, and from inside, with read_zip_directory. A test gets an archive from the writer
 * itself, from zip(1) or from Python; rewrites then go through the fixture's write with a rule
 * that says which members stay and under what name. Where members should be copied untouched,
 * their packed bytes are compared before and after. Where a rewrite should be refused, the whole
 * file is compared with what was read beforehand.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/archive/archive_write_lock.h"
#include "core/archive/listing_memory.h"
#include "core/archive/winzip_aes.h"
#include "core/zip/zip_directory.h"
#include "core/i18n/render.h"
#include "tests/archive/made_archives.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// Joins stderr to the output, so a tool's complaint shows up in the text a failed check prints.
std::string zip_tool_output(const std::string& command) {
  return testing::command_output(command + " 2>&1");
}


// The rule for a rewrite that changes no names. A rule gets a member's name and answers with the
// name to keep it under, or nullopt to drop the member.
std::optional<std::string> same_name(const std::string& name) { return name; }

// Each member's stored bytes (behind its local header), by name.
std::map<std::string, std::string> stored_bytes(const fs::path& zip) {
  std::map<std::string, std::string> out;
  const std::string bytes = read_file(zip);
  auto members = read_zip_directory(zip, 1000);
  // An unreadable directory gives an empty map, not a failure, so callers check the size: a loop
  // over an empty map would pass without comparing anything.
  if (!members) return out;
  // The slice is still packed and, in an encrypted member, still encrypted. WinZip AES puts a
  // random salt in front, so equal slices mean the member was copied and not encrypted anew.
  for (const ZipMember& m : *members) out[m.name] = bytes.substr(m.data_at, m.packed);
  return out;
}

class ZipWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(src / "docs");
    write_file(src / "a.txt", "alpha alpha alpha\n");
    write_file(src / "docs/b.txt", std::string(100000, 'b'));
    write_file(src / "docs/c.txt", "gamma\n");
  }
  // The tests pass a null rule for a new archive, where there is nothing to keep. Leaving out the
  // password does not mean none is known: archive_password_for can still have one from an earlier
  // write to that path.
  Status write(const fs::path& archive, const KeepRule& rule, const std::vector<PackItem>& items,
               const std::optional<std::string>& password = std::nullopt) {
    return create_archive_locked_in(dir / "cache", archive, rule, items, password, true);
  }
  // A zip made by zip(1) in the sources' folder.
  fs::path made_by_zip(const std::string& name, const std::string& options) {
    // The cd makes member names relative to the sources, so the archive path has to be absolute.
    // The options stay unquoted so that "-P pw" splits into two arguments. ASSERT would need a
    // function that returns void.
    const fs::path archive = dir / name;
    EXPECT_EQ(std::system(("cd " + testing::single_quoted(src) + " && zip -q -r " + options + " " + testing::single_quoted(archive) +
                           " a.txt docs")
                              .c_str()),
              0);
    return archive;
  }
  ScratchDir dir;
  // Built from dir, so it has to be declared after it: members are initialised in order of
  // declaration.
  fs::path src = dir / "src";
};

TEST_F(ZipWriteTest, ANewZipReadsBackWithUnzipAndKeepsModesAndTimes) {
  const fs::path old = src / "old.txt";
  write_file(old, "from 1975");
  // The first entry is the access time, which UTIME_OMIT leaves alone; the second sets the
  // modification time to 170,000,000 seconds after 1970, in May 1975.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {170'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
  ASSERT_EQ(::chmod((src / "a.txt").c_str(), 0750), 0);
  const fs::path archive = dir / "new.zip";
  ASSERT_TRUE(write(archive, nullptr,
                    {{"a.txt", src / "a.txt"}, {"docs", std::nullopt}, {"docs/b.txt", src / "docs/b.txt"},
                     {"old.txt", old}, {"ünï.txt", src / "a.txt"}}));
  const std::string test = zip_tool_output("unzip -t " + testing::single_quoted(archive));
  EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
  EXPECT_EQ(zip_tool_output("unzip -p " + testing::single_quoted(archive) + " docs/b.txt"), std::string(100000, 'b'));
  const std::string info = zip_tool_output("7zz l -slt " + testing::single_quoted(archive));
  EXPECT_NE(info.find("Path = ünï.txt"), std::string::npos) << info;
  // DOS dates in a zip start at 1980, so the time from 1975 comes out as the earliest one that
  // fits.
  EXPECT_NE(info.find("Modified = 1980-01-01 00:00:00"), std::string::npos) << info;
  EXPECT_NE(info.find("Attributes =  -rwxr-x---"), std::string::npos) << info;
  EXPECT_NE(info.find("Path = docs\nFolder = +"), std::string::npos) << info;
}

TEST_F(ZipWriteTest, APasswordMakesAes256EntriesThatSevenZipOpens) {
  const fs::path archive = dir / "locked.zip";
  ASSERT_TRUE(write(archive, nullptr, {{"a.txt", src / "a.txt"}, {"docs/b.txt", src / "docs/b.txt"}}, "pw"));
  const std::string info = zip_tool_output("7zz l -slt " + testing::single_quoted(archive));
  EXPECT_NE(info.find("Method = AES-256 Deflate"), std::string::npos) << info;
  EXPECT_NE(zip_tool_output("7zz t -ppw " + testing::single_quoted(archive)).find("Everything is Ok"), std::string::npos);
  EXPECT_EQ(zip_tool_output("7zz t -pwrong " + testing::single_quoted(archive)).find("Everything is Ok"), std::string::npos);
  // No password is given here, so getting "pw" back shows that the write remembered it for this
  // path.
  EXPECT_EQ(archive_password_for(archive, std::nullopt), std::optional<std::string>("pw"));
}

TEST_F(ZipWriteTest, DeletingFromAnAesZipCopiesTheOthersRawWithoutAPassword) {
  const fs::path archive = dir / "aes.zip";
  ASSERT_TRUE(write(archive, nullptr,
                    {{"a.txt", src / "a.txt"}, {"docs/b.txt", src / "docs/b.txt"}, {"docs/c.txt", src / "docs/c.txt"}},
                    "pw"));
  forget_cached_listing(archive);
  const fs::path moved = dir / "aes-moved.zip";  // a path no password is remembered for
  fs::rename(archive, moved);
  const auto before = stored_bytes(moved);
  // No password is passed: dropping a member needs none, since the others are moved over as they
  // are stored.
  ASSERT_TRUE(write(moved, [](const std::string& n) -> std::optional<std::string> {
    if (n == "docs/b.txt") return std::nullopt;
    return n;
  }, {}));
  const auto after = stored_bytes(moved);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after.at("a.txt"), before.at("a.txt"));
  EXPECT_EQ(after.at("docs/c.txt"), before.at("docs/c.txt"));
  EXPECT_NE(zip_tool_output("7zz t -ppw " + testing::single_quoted(moved)).find("Everything is Ok"), std::string::npos);

  // Adding a file needs the password: none known leaves the zip unchanged.
  const std::string unchanged = read_file(moved);
  Status refused = write(moved, same_name, {{"new.txt", src / "a.txt"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(render(refused.error()), "locked: a password is needed");
  EXPECT_EQ(read_file(moved), unchanged);
  // A wrong one is found out on the first encrypted member.
  EXPECT_FALSE(write(moved, same_name, {{"new.txt", src / "a.txt"}}, "nope"));
  EXPECT_EQ(read_file(moved), unchanged);
  ASSERT_TRUE(write(moved, same_name, {{"new.txt", src / "a.txt"}}, "pw"));
  const std::string info = zip_tool_output("7zz l -slt " + testing::single_quoted(moved));
  EXPECT_NE(info.find("Path = new.txt"), std::string::npos);
  // An encrypted member's method reads "AES-256 Deflate", so "Method = " followed directly by
  // "Deflate" would mean a member left in the clear.
  EXPECT_EQ(info.find("Method = Deflate\n"), std::string::npos) << "the new member is encrypted too: " << info;
  EXPECT_NE(zip_tool_output("7zz t -ppw " + testing::single_quoted(moved)).find("Everything is Ok"), std::string::npos);
}

// Members kept by a rewrite come over byte for byte whatever their size:
// small ones through the writer's buffer between the headers, a large one by
// the kernel's copy.
TEST_F(ZipWriteTest, KeptMembersOfEverySizeComeOverByteForByte) {
  // Fills 9 MiB from a fixed seed, so each run gets the same bytes. The multiplication wraps at 32
  // bits, and the top byte is taken because the low bits of such a generator repeat after short
  // cycles. The first step gives x = 3554416254, whose top byte is 211.
  std::string large(9u << 20, '\0');
  std::uint32_t x = 12345;
  for (char& c : large) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  write_file(src / "large.bin", large);
  const fs::path archive = made_by_zip("sizes.zip", "-0");
  // made_by_zip packs just a.txt and docs, so a second call adds the large file. With -0 it is
  // stored without compression, so its packed bytes equal the source.
  ASSERT_EQ(std::system(("cd " + testing::single_quoted(src) + " && zip -q -0 " + testing::single_quoted(archive) +
                         " large.bin")
                            .c_str()),
            0);
  const auto before = stored_bytes(archive);
  ASSERT_EQ(before.size(), 5u);  // a.txt, docs/, docs/b.txt, docs/c.txt, large.bin
  ASSERT_TRUE(write(archive, [](const std::string& n) -> std::optional<std::string> {
    if (n == "docs/c.txt") return std::nullopt;
    return n;
  }, {}));
  const auto after = stored_bytes(archive);
  ASSERT_EQ(after.size(), 4u);
  for (const auto& [name, bytes] : after) EXPECT_EQ(bytes, before.at(name)) << name;
  // Comparing with the source as well catches the case where both maps were cut at the same wrong
  // place.
  EXPECT_EQ(after.at("large.bin"), large);
  const std::string test = zip_tool_output("unzip -t " + testing::single_quoted(archive));
  EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
}

TEST_F(ZipWriteTest, OldZipEncryptionIsCarriedOverAsAesAndRenamesMoveWholeFolders) {
  const fs::path archive = made_by_zip("legacy.zip", "-P pw");
  // Moving a folder means renaming its own entry and the names under it. The prefix test misses a
  // bare "docs", hence its own case; "docs/b.txt" becomes "papers" + "/b.txt".
  ASSERT_TRUE(write(archive, [](const std::string& n) -> std::optional<std::string> {
    if (n == "docs") return std::string("papers");
    if (n.starts_with("docs/")) return "papers" + n.substr(4);
    return n;
  }, {}, "pw"));
  const std::string info = zip_tool_output("7zz l -slt " + testing::single_quoted(archive));
  // zip -P writes the old cipher, which 7zz calls ZipCrypto. Carrying such members over as AES
  // means decrypting them first, so the password is needed even though nothing is added.
  EXPECT_EQ(info.find("ZipCrypto"), std::string::npos) << info;
  EXPECT_NE(info.find("Method = AES-256 Deflate"), std::string::npos) << info;
  EXPECT_NE(info.find("Path = papers/b.txt"), std::string::npos) << info;
  EXPECT_NE(info.find("Path = papers\nFolder = +"), std::string::npos) << info;
  EXPECT_EQ(info.find("docs"), std::string::npos) << info;
  EXPECT_EQ(zip_tool_output("7zz x -so -ppw " + testing::single_quoted(archive) + " papers/b.txt"), std::string(100000, 'b'));
  EXPECT_NE(zip_tool_output("7zz t -ppw " + testing::single_quoted(archive)).find("Everything is Ok"), std::string::npos);

  // Without the password such a member cannot be kept.
  const fs::path again = made_by_zip("legacy2.zip", "-P pw");
  const std::string unchanged = read_file(again);
  Status s = write(again, same_name, {});
  ASSERT_FALSE(s);
  EXPECT_EQ(render(s.error()), "locked: a password is needed");
  EXPECT_EQ(read_file(again), unchanged);
}

// One wrong password in 256 gets past the old cipher's check byte; the
// member's checksum then refuses it, and the archive stays as it was
// rather than holding a member turned into noise.
TEST_F(ZipWriteTest, AWrongPasswordThatPassesTheCheckByteStillLeavesTheZipAsItWas) {
  const fs::path archive = dir / "one.zip";
  ASSERT_EQ(std::system(("cd " + testing::single_quoted(src) + " && zip -q -P pw " + testing::single_quoted(archive) + " docs/b.txt").c_str()), 0);
  const std::string before = read_file(archive);
  auto members = read_zip_directory(archive, 10);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 1u);
  const ZipMember& m = members->front();
  // The last byte of the 12-byte encryption header repeats a byte the reader already knows. With
  // flag bit 3 set the checksum follows the data, so the high byte of the DOS time is used, 0x5A
  // for 0x5A3C; otherwise it is the high byte of the CRC.
  const std::uint8_t check =
      (m.flags & 8) ? static_cast<std::uint8_t>(m.dos_time >> 8) : static_cast<std::uint8_t>(m.crc >> 24);
  std::string wrong;
  for (int i = 0; i < 100000 && wrong.empty(); ++i) {
    const std::string candidate = "guess" + std::to_string(i);
    // Decrypting overwrites the header and moves the cipher's keys on, so each guess needs a fresh
    // copy and a new decoder.
    std::string header = before.substr(m.data_at, 12);
    ZipCryptoDecoder decoder(candidate);
    decoder.decrypt(std::span(reinterpret_cast<std::uint8_t*>(header.data()), header.size()));
    if (static_cast<std::uint8_t>(header[11]) == check) wrong = candidate;
  }
  ASSERT_FALSE(wrong.empty());
  Status s = write(archive, same_name, {}, wrong);
  ASSERT_FALSE(s);
  EXPECT_EQ(read_file(archive), before);
  ASSERT_TRUE(write(archive, same_name, {}, "pw"));
  EXPECT_EQ(zip_tool_output("7zz x -so -ppw " + testing::single_quoted(archive) + " docs/b.txt"), std::string(100000, 'b'));
}

TEST_F(ZipWriteTest, AddingToAPlainZipWithAPasswordAddsItUnencrypted) {
  const fs::path archive = made_by_zip("plain.zip", "");
  // The zip holds no encrypted member, so the new one follows the others and the archive stays
  // readable without a password.
  ASSERT_TRUE(write(archive, same_name, {{"new.txt", src / "a.txt"}}, "pw"));
  const std::string test = zip_tool_output("unzip -t " + testing::single_quoted(archive));
  EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
  EXPECT_EQ(zip_tool_output("7zz l -slt " + testing::single_quoted(archive)).find("AES"), std::string::npos);
}

TEST_F(ZipWriteTest, AnEntryOfFourGibibytesFailsWithoutZip64) {
  const fs::path big = src / "big.bin";
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 5 GiB is 5,368,709,120 bytes, past the 4,294,967,295 a 32-bit size field can hold. Without
    // the ll suffix the shift would overflow an int. ftruncate just sets the length, so a sparse
    // file takes hardly any disk space.
    ASSERT_EQ(::ftruncate(fd, 5ll << 30), 0);
    ::close(fd);
  }
  Status s = write(dir / "big.zip", nullptr, {{"big.bin", big}});
  ASSERT_FALSE(s);
  EXPECT_EQ(render(s.error()), "Large file option has not been set");
  EXPECT_FALSE(fs::exists(dir / "big.zip"));
}

}  // namespace
}  // namespace quendral

namespace quendral {
namespace {

// A zip as Windows tools make it: made on FAT, its names without the UTF-8
// flag, one in code page 437 ("\x81ber.txt" is über.txt), one file and one
// folder named with a backslash.
class ZipNamesTest : public ZipWriteTest {
 protected:
  fs::path made_on_windows() {
    const fs::path archive = dir / "windows.zip";
    // Python would store a name beyond ASCII as UTF-8 and set the flag, so the entry goes in as
    // Xber.txt and the X is swapped for byte 0x81 afterwards. The length stays the same, which
    // keeps the zip's offsets right, and the replacement reaches both the local header and the
    // directory.
    EXPECT_TRUE(testing::run_python(dir.path(), R"(
import zipfile
def entry(name, folder=False):
    i = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))
    i.create_system = 0
    i.external_attr = 0x10 if folder else 0x20
    i.compress_type = zipfile.ZIP_DEFLATED
    return i
with zipfile.ZipFile("windows.zip", "w") as z:
    z.writestr(entry("Xber.txt"), "umlaut\n")
    z.writestr(entry("dir\\file.txt"), "back\n")
    z.writestr(entry("docs\\", True), "")
    z.writestr(entry("plain.txt"), "plain\n")
data = open("windows.zip", "rb").read().replace(b"Xber.txt", b"\x81ber.txt")
open("windows.zip", "wb").write(data)
)"));
    return archive;
  }
  // Looks up the decoded name, not stored_name. The pointer goes into the caller's vector and is
  // valid only as long as that is; it is null when nothing matches.
  static const ZipMember* member_named(const std::vector<ZipMember>& members, const std::string& name) {
    for (const ZipMember& m : members)
      if (m.name == name) return &m;
    return nullptr;
  }
};

TEST_F(ZipNamesTest, CodePage437AndBackslashNamesKeepTheirBytesAndRenamesGetUtf8) {
  const fs::path archive = made_on_windows();
  const std::string tools_before = zip_tool_output("7zz l -slt " + testing::single_quoted(archive));
  std::vector<std::string> offered;
  ASSERT_TRUE(write(archive, [&](const std::string& n) -> std::optional<std::string> {
    // Noting each name in order lets the comparison below also show that a member is asked about
    // once, the dropped one included.
    offered.push_back(n);
    if (n == "plain.txt") return std::nullopt;
    return n;
  }, {}));
  // The rule sees the names decoded; backslashes stay as they are.
  EXPECT_EQ(offered, (std::vector<std::string>{"über.txt", "dir\\file.txt", "docs\\", "plain.txt"}));
  // Kept members keep their stored bytes and flags: 7-Zip lists them as
  // before, unzip finds them whole.
  auto kept = read_zip_directory(archive, 10);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 3u);
  const ZipMember* umlaut = member_named(*kept, "über.txt");
  ASSERT_NE(umlaut, nullptr);
  // The literal is split because a hex escape takes in all the hex digits that follow, and "be"
  // would count as such.
  EXPECT_EQ(umlaut->stored_name, "\x81" "ber.txt");
  // 0x800 is flag bit 11, which marks a name as UTF-8. Set here, it would make readers take the
  // lone byte 0x81 for broken UTF-8.
  EXPECT_EQ(umlaut->flags & 0x800, 0);
  const std::string tools_after = zip_tool_output("7zz l -slt " + testing::single_quoted(archive));
  for (const char* name : {"Path = \x81" "ber.txt\n", "Path = dir\\file.txt\n", "Path = docs\\\nFolder = +"}) {
    EXPECT_NE(tools_before.find(name), std::string::npos) << tools_before;
    EXPECT_NE(tools_after.find(name), std::string::npos) << tools_after;
  }
  EXPECT_NE(zip_tool_output("unzip -t " + testing::single_quoted(archive)).find("No errors detected"), std::string::npos);

  // Renamed, a name is written in UTF-8 with the flag that says so; a folder
  // stored with a backslash stays a folder under its new name.
  ASSERT_TRUE(write(archive, [](const std::string& n) -> std::optional<std::string> {
    if (n == "über.txt") return std::string("übersicht.txt");
    // The new name has no slash at the end; the check for "papers/" below shows that the folder
    // gets one.
    if (n == "docs\\") return std::string("papers");
    return n;
  }, {}));
  auto renamed = read_zip_directory(archive, 10);
  ASSERT_TRUE(renamed);
  const ZipMember* overview = member_named(*renamed, "übersicht.txt");
  ASSERT_NE(overview, nullptr);
  EXPECT_EQ(overview->stored_name, "übersicht.txt");
  EXPECT_NE(overview->flags & 0x800, 0);
  EXPECT_NE(member_named(*renamed, "papers/"), nullptr) << "still a folder";
  const std::string listed = zip_tool_output("7zz l -slt " + testing::single_quoted(archive));
  EXPECT_NE(listed.find("Path = übersicht.txt\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Path = papers\nFolder = +"), std::string::npos) << listed;
  EXPECT_EQ(zip_tool_output("7zz x -so " + testing::single_quoted(archive) + " übersicht.txt"), "umlaut\n");
  EXPECT_NE(zip_tool_output("unzip -t " + testing::single_quoted(archive)).find("No errors detected"), std::string::npos);
}

// New items named with a backslash or with letters beyond ASCII: the
// backslash is stored as it is, the others in UTF-8 with the flag.
TEST_F(ZipNamesTest, PackedNamesWithABackslashOrBeyondAsciiReadBackTheSame) {
  const fs::path archive = dir / "packed.zip";
  ASSERT_TRUE(write(archive, nullptr, {{"a\\b.txt", src / "a.txt"}, {"größe.txt", src / "docs/c.txt"}}));
  auto members = read_zip_directory(archive, 10);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 2u);
  EXPECT_EQ((*members)[0].name, "a\\b.txt");
  // ASCII letters and the backslash have the same bytes in code page 437 and UTF-8, so this name
  // needs no flag.
  EXPECT_EQ((*members)[0].flags & 0x800, 0);
  EXPECT_EQ((*members)[1].name, "größe.txt");
  EXPECT_NE((*members)[1].flags & 0x800, 0);
  const std::string listed = zip_tool_output("unzip -l " + testing::single_quoted(archive));
  EXPECT_NE(listed.find("a\\b.txt"), std::string::npos) << listed;
  EXPECT_NE(listed.find("größe.txt"), std::string::npos) << listed;
}

}  // namespace
}  // namespace quendral
