#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "core/archive/archive_write_lock.h"
#include "core/archive/listing_memory.h"
#include "core/archive/winzip_aes.h"
#include "core/archive/zip_directory.h"
#include "core/i18n/render.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

std::string zip_tool_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::string in_quotes(const fs::path& p) { return "'" + p.string() + "'"; }

std::optional<std::string> same_name(const std::string& name) { return name; }

// Each member's stored bytes (behind its local header), by name.
std::map<std::string, std::string> stored_bytes(const fs::path& zip) {
  std::map<std::string, std::string> out;
  const std::string bytes = read_file(zip);
  auto members = read_zip_directory(zip, 1000);
  if (!members) return out;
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
  Status write(const fs::path& archive, const KeepRule& rule, const std::vector<PackItem>& items,
               const std::optional<std::string>& password = std::nullopt) {
    return create_archive_locked_in(dir / "cache", archive, rule, items, password, true);
  }
  // A zip made by zip(1) in the sources' folder.
  fs::path made_by_zip(const std::string& name, const std::string& options) {
    const fs::path archive = dir / name;
    EXPECT_EQ(std::system(("cd " + in_quotes(src) + " && zip -q -r " + options + " " + in_quotes(archive) +
                           " a.txt docs")
                              .c_str()),
              0);
    return archive;
  }
  ScratchDir dir;
  fs::path src = dir / "src";
};

TEST_F(ZipWriteTest, ANewZipReadsBackWithUnzipAndKeepsModesAndTimes) {
  const fs::path old = src / "old.txt";
  write_file(old, "from 1975");
  const struct timespec times[2] = {{0, UTIME_OMIT}, {170'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
  ASSERT_EQ(::chmod((src / "a.txt").c_str(), 0750), 0);
  const fs::path archive = dir / "new.zip";
  ASSERT_TRUE(write(archive, nullptr,
                    {{"a.txt", src / "a.txt"}, {"docs", std::nullopt}, {"docs/b.txt", src / "docs/b.txt"},
                     {"old.txt", old}, {"ünï.txt", src / "a.txt"}}));
  const std::string test = zip_tool_output("unzip -t " + in_quotes(archive));
  EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
  EXPECT_EQ(zip_tool_output("unzip -p " + in_quotes(archive) + " docs/b.txt"), std::string(100000, 'b'));
  const std::string info = zip_tool_output("7zz l -slt " + in_quotes(archive));
  EXPECT_NE(info.find("Path = ünï.txt"), std::string::npos) << info;
  EXPECT_NE(info.find("Modified = 1980-01-01 00:00:00"), std::string::npos) << info;
  EXPECT_NE(info.find("Attributes =  -rwxr-x---"), std::string::npos) << info;
  EXPECT_NE(info.find("Path = docs\nFolder = +"), std::string::npos) << info;
}

TEST_F(ZipWriteTest, APasswordMakesAes256EntriesThatSevenZipOpens) {
  const fs::path archive = dir / "locked.zip";
  ASSERT_TRUE(write(archive, nullptr, {{"a.txt", src / "a.txt"}, {"docs/b.txt", src / "docs/b.txt"}}, "pw"));
  const std::string info = zip_tool_output("7zz l -slt " + in_quotes(archive));
  EXPECT_NE(info.find("Method = AES-256 Deflate"), std::string::npos) << info;
  EXPECT_NE(zip_tool_output("7zz t -ppw " + in_quotes(archive)).find("Everything is Ok"), std::string::npos);
  EXPECT_EQ(zip_tool_output("7zz t -pwrong " + in_quotes(archive)).find("Everything is Ok"), std::string::npos);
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
  ASSERT_TRUE(write(moved, [](const std::string& n) -> std::optional<std::string> {
    if (n == "docs/b.txt") return std::nullopt;
    return n;
  }, {}));
  const auto after = stored_bytes(moved);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after.at("a.txt"), before.at("a.txt"));
  EXPECT_EQ(after.at("docs/c.txt"), before.at("docs/c.txt"));
  EXPECT_NE(zip_tool_output("7zz t -ppw " + in_quotes(moved)).find("Everything is Ok"), std::string::npos);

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
  const std::string info = zip_tool_output("7zz l -slt " + in_quotes(moved));
  EXPECT_NE(info.find("Path = new.txt"), std::string::npos);
  EXPECT_EQ(info.find("Method = Deflate\n"), std::string::npos) << "the new member is encrypted too: " << info;
  EXPECT_NE(zip_tool_output("7zz t -ppw " + in_quotes(moved)).find("Everything is Ok"), std::string::npos);
}

TEST_F(ZipWriteTest, OldZipEncryptionIsCarriedOverAsAesAndRenamesMoveWholeFolders) {
  const fs::path archive = made_by_zip("legacy.zip", "-P pw");
  ASSERT_TRUE(write(archive, [](const std::string& n) -> std::optional<std::string> {
    if (n == "docs") return std::string("papers");
    if (n.starts_with("docs/")) return "papers" + n.substr(4);
    return n;
  }, {}, "pw"));
  const std::string info = zip_tool_output("7zz l -slt " + in_quotes(archive));
  EXPECT_EQ(info.find("ZipCrypto"), std::string::npos) << info;
  EXPECT_NE(info.find("Method = AES-256 Deflate"), std::string::npos) << info;
  EXPECT_NE(info.find("Path = papers/b.txt"), std::string::npos) << info;
  EXPECT_NE(info.find("Path = papers\nFolder = +"), std::string::npos) << info;
  EXPECT_EQ(info.find("docs"), std::string::npos) << info;
  EXPECT_EQ(zip_tool_output("7zz x -so -ppw " + in_quotes(archive) + " papers/b.txt"), std::string(100000, 'b'));
  EXPECT_NE(zip_tool_output("7zz t -ppw " + in_quotes(archive)).find("Everything is Ok"), std::string::npos);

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
  ASSERT_EQ(std::system(("cd " + in_quotes(src) + " && zip -q -P pw " + in_quotes(archive) + " docs/b.txt").c_str()), 0);
  const std::string before = read_file(archive);
  auto members = read_zip_directory(archive, 10);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 1u);
  const ZipMember& m = members->front();
  const std::uint8_t check =
      (m.flags & 8) ? static_cast<std::uint8_t>(m.dos_time >> 8) : static_cast<std::uint8_t>(m.crc >> 24);
  std::string wrong;
  for (int i = 0; i < 100000 && wrong.empty(); ++i) {
    const std::string candidate = "guess" + std::to_string(i);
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
  EXPECT_EQ(zip_tool_output("7zz x -so -ppw " + in_quotes(archive) + " docs/b.txt"), std::string(100000, 'b'));
}

TEST_F(ZipWriteTest, AddingToAPlainZipWithAPasswordAddsItUnencrypted) {
  const fs::path archive = made_by_zip("plain.zip", "");
  ASSERT_TRUE(write(archive, same_name, {{"new.txt", src / "a.txt"}}, "pw"));
  const std::string test = zip_tool_output("unzip -t " + in_quotes(archive));
  EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
  EXPECT_EQ(zip_tool_output("7zz l -slt " + in_quotes(archive)).find("AES"), std::string::npos);
}

TEST_F(ZipWriteTest, AnEntryOfFourGibibytesFailsWithoutZip64) {
  const fs::path big = src / "big.bin";
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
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
