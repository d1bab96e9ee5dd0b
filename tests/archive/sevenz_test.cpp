/*
 * Checks the listing of 7z archives and the translation of member names between 7z's UTF-16 and
 * the bytes of a Linux file name. Most archives are packed on the spot by the 7zz tool from two
 * small files, then listed and compared as sorted, marked paths. One archive is held as hex text
 * instead, since its wrong passwords were picked to suit its exact bytes. The name tests need no
 * archive and call the conversion functions directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/archive/archive_listing.h"
#include "core/archive/listing_memory.h"
#include "core/archive/sevenz_name_bytes.h"
#include "core/i18n/render.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

class SevenZip : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(src_ / "docs");
    std::ofstream(src_ / "docs/a.txt") << "hello";
    std::ofstream(src_ / "b.txt") << std::string(5000, 'b');
  }
  // Packs docs and b.txt with 7zz and the given switches.
  fs::path pack(const std::string& name, const std::string& switches) {
    const fs::path archive = out_ / name;
    // Changing into the source directory first makes 7zz store "docs/a.txt" and "b.txt" without
    // the scratch directory's path, which the expected lists depend on.
    const std::string command = "cd " + src_.path().string() + " && 7zz a -bd -bso0 -bsp0 " + switches + " " +
                                archive.string() + " docs b.txt >/dev/null";
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed 7zz is recorded
    // here and the test goes on with the path.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return archive;
  }
  // Folds each entry's flags into its path, a slash for a folder and a star for encrypted, so one
  // comparison covers all three: an encrypted docs/a.txt becomes "docs/a.txt*". Sorting makes the
  // archive's own order irrelevant.
  static std::vector<std::string> paths(const std::vector<ArchiveEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.path + (e.is_folder ? "/" : "") + (e.encrypted ? "*" : ""));
    std::sort(out.begin(), out.end());
    return out;
  }
  ScratchDir src_, out_;
};

TEST_F(SevenZip, ListsEveryCompressionItMayMeet) {
  for (const char* method : {"-m0=lzma2", "-m0=lzma", "-m0=copy", "-m0=deflate", "-m0=bzip2", "-mf=BCJ -m0=lzma2"}) {
    // The switches hold spaces and equals signs, so their hash names the archive; each method gets
    // a file of its own, and 7zz does not add to an earlier one.
    const fs::path archive = pack(std::string("m") + std::to_string(std::hash<std::string>{}(method)) + ".7z", method);
    auto listing = list_archive_members(archive, std::nullopt, kNoListingLimit);
    ASSERT_TRUE(listing) << method << ": " << listing.error().debug_text();
    EXPECT_EQ(paths(*listing), (std::vector<std::string>{"b.txt", "docs/", "docs/a.txt"})) << method;
    for (const auto& e : *listing)
      if (e.path == "b.txt") {
        EXPECT_EQ(e.size, 5000u);
      }
  }
}

// With the header encrypted, no password and a wrong one must give the same answer, so that the
// caller asks again in both cases. The docs folder has no data of its own and is not marked
// encrypted.
TEST_F(SevenZip, HiddenNamesNeedThePassword) {
  const fs::path archive = pack("hidden.7z", "-mhe=on -ppw");
  for (const std::optional<std::string>& password : {std::optional<std::string>(), std::optional<std::string>("no")}) {
    auto listing = list_archive_members(archive, password, kNoListingLimit);
    ASSERT_FALSE(listing);
    EXPECT_EQ(render(listing.error()), "locked: a password is needed");
  }
  auto listing = list_archive_members(archive, "pw", kNoListingLimit);
  ASSERT_TRUE(listing) << listing.error().debug_text();
  EXPECT_EQ(paths(*listing), (std::vector<std::string>{"b.txt*", "docs/", "docs/a.txt*"}));

  // The panels' road: the remembered password opens it.
  EXPECT_FALSE(archive_entries_cached(archive));
  remember_archive_password(archive, "pw");
  EXPECT_TRUE(archive_entries_cached(archive));
}

// A header only enciphered (7zz -mhe=on -mhc=off, so no decoder stands
// between the key and the header): a wrong password deciphers it to noise,
// which for these passwords starts as a header or an encoded header does.
// Each still asks for the password again, rather than calling the archive
// broken; the right one lists it.
TEST_F(SevenZip, EveryWrongPasswordOfAnEncipheredHeaderAsksAgain) {
  const std::string hex =
      "377abcaf271c00044d91729990000000000000002f000000000000004d4d49eefc8b6e72e589558f9a840b652b01c863"
      "68d406e9ce60e1d6371781eb53d2ad4ecbf3fac56e123139084f0f7b7f7625ae255bb4638ca1ad0d3c291379662c9ef1"
      "a08ad7ea20ba9e6fa1467a71f08c18e8688019b2ea59fbe331f9a655587a073441e7bac6db04290acc35b989011cfe64"
      "c30f9d0e6979071dd4a11f14c1a9cce132e33e9b0be2677cebc5eac86cc10c301706100109808000070b0100012406f1"
      "070112530fe80d9d57e579ec692fcacb7e447a8f300c7a0a012af550be0000";
  std::string bytes;
  // Two hex digits make one byte; the test on i + 1 keeps substr from taking half a pair at the
  // end.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  const fs::path archive = out_ / "header-only-enciphered.7z";
  std::ofstream(archive, std::ios::binary) << bytes;
  for (const char* wrong : {"no52", "no195", "no262", "no374", "no598", "no697", "no"}) {
    auto listing = list_archive_members(archive, std::string(wrong), kNoListingLimit);
    ASSERT_FALSE(listing) << wrong;
    EXPECT_EQ(render(listing.error()), "locked: a password is needed") << wrong;
  }
  auto listing = list_archive_members(archive, std::string("pw"), kNoListingLimit);
  ASSERT_TRUE(listing) << render(listing.error());
  EXPECT_EQ(paths(*listing), (std::vector<std::string>{"secret-inside.txt*"}));
}

// Without -mhe=on only the contents are encrypted, so the names list without a password while the
// files still carry the mark.
TEST_F(SevenZip, LockedContentsWithOpenNamesList) {
  const fs::path archive = pack("locked.7z", "-ppw");
  auto listing = list_archive_members(archive, std::nullopt, kNoListingLimit);
  ASSERT_TRUE(listing) << listing.error().debug_text();
  EXPECT_EQ(paths(*listing), (std::vector<std::string>{"b.txt*", "docs/", "docs/a.txt*"}));
}

TEST_F(SevenZip, SplitPartsJoin) {
  // -mx0 stores the data uncompressed: 5000 equal letters would otherwise shrink below the 1 KiB
  // part size and no second part would appear. Stored, they fill at least five parts, so removing
  // .002 leaves a gap with later parts behind it.
  const fs::path archive = pack("split.7z", "-v1k -mx0");
  ASSERT_TRUE(fs::exists(out_ / "split.7z.002"));
  auto listing = list_archive_members(out_ / "split.7z.001", std::nullopt, kNoListingLimit);
  ASSERT_TRUE(listing) << listing.error().debug_text();
  EXPECT_EQ(listing->size(), 3u);
  fs::remove(out_ / "split.7z.002");
  auto missing = list_archive_members(out_ / "split.7z.001", std::nullopt, kNoListingLimit);
  ASSERT_FALSE(missing);
  EXPECT_EQ(render(missing.error()),
            "split.7z.002 is missing: a 7z split into parts opens only with all its parts, numbered without a gap");
}

TEST_F(SevenZip, DamagedArchivesFailCleanly) {
  const fs::path archive = pack("whole.7z", "");
  std::ifstream in(archive, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // A 7z begins with a 32-byte start header and keeps its list of contents at the end. Ten bytes
  // cut into the first, and losing the last five damages the second.
  for (std::size_t cut : {std::size_t(10), bytes.size() / 2, bytes.size() - 5}) {
    // The temporary stream closes at the end of this statement, so the cut file is fully written
    // before it is listed.
    std::ofstream(out_ / "cut.7z", std::ios::binary) << bytes.substr(0, cut);
    EXPECT_FALSE(list_archive_members(out_ / "cut.7z", std::nullopt, kNoListingLimit)) << cut;
  }
}

// Names read and written as 7-Zip on Linux unpacks and packs them,
// checked against what its 7zz does with the same names.
std::string sevenz_utf16le(std::u16string_view units) {
  std::string out;
  for (char16_t u : units) {
    // Low byte first, so U+EFE9 becomes E9 EF; the two zero bytes after the loop end the name as
    // 7z stores it.
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  out.append(2, '\0');
  return out;
}

// A byte from 0x80 to 0xFF that is not part of valid UTF-8 is stored as 0xEF00 plus the byte, so
// E9 becomes U+EFE9. The UTF-8 form of U+EFE9 itself, EE BF A9, must be stored as three such
// characters: kept as one, it would read back as the single byte E9.
TEST(SevenzNameBytes, EachByteCharacterIsItsByteBothWays) {
  struct Case {
    const char* what;
    std::u16string stored;
    std::string bytes;
  };
  const Case cases[] = {
      {"a byte that is no UTF-8", u"caf\uefe9.txt", "caf\xe9.txt"},
      {"the first and the last byte", u"\uef80\uefff", "\x80\xff"},
      {"a lead byte cut short", u"lone\uefc3.txt", "lone\xc3.txt"},
      {"a character of that range held as UTF-8", u"pua\uefee\uefbf\uefa9", "pua\xee\xbf\xa9"},
      // Below the range nothing stands for a byte: U+EF2F is no "/".
      {"characters just below it", u"\uef2f\uef7f", "\xee\xbc\xaf\xee\xbd\xbf"},
      {"UTF-8 beyond the first plane", u"\U0001F600 \u00e9", "\xf0\x9f\x98\x80 \xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sevenz_name_bytes(c.stored), c.bytes);
    std::string written;
    put_sevenz_name(written, c.bytes);
    EXPECT_EQ(written, sevenz_utf16le(c.stored));
  }
}

// Only reading is checked, because these names do not survive a round trip: the bytes C3 A9 are
// written back as U+00E9, not as two byte characters. The lone surrogate reads as EF BF BD, the
// replacement character U+FFFD.
TEST(SevenzNameBytes, ByteCharactersThatMakeUtf8UnpackAsThatUtf8) {
  // 7zz unpacks U+EFC3 U+EFA9 as "é", as any other pair of bytes.
  EXPECT_EQ(sevenz_name_bytes(u"pu\uefc3\uefa9a"), "pu\xc3\xa9" "a");
  // A lone surrogate cannot be unpacked as anything.
  EXPECT_EQ(sevenz_name_bytes(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\xef\xbf\xbd" "b");
}

}  // namespace
}  // namespace quendral
