#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/archive/archive_write_lock.h"
#include "core/archive/sevenz_listing.h"
#include "core/archive/tar_writer.h"
#include "core/i18n/render.h"
#include "core/platform/free_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"

// Members past the 32-bit sizes: a sparse file of 5 GiB packed into a 7z
// and a tar.zst reads back whole with 7-Zip and GNU tar. Packing it costs
// minutes (LZMA2 goes through every byte) and the tar's plain stage takes
// 5 GiB of disk for a while, so these run as a CTest entry of their own
// (tests/large_members.cmake sets QUENDRAL_LARGE_MEMBER_TESTS) beside the
// shards, which skip them.

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_file;

constexpr std::uint64_t kFiveGiB = 5ull << 30;

std::string large_tool_output(const std::string& command) {
  return testing::command_output(command + " 2>&1 </dev/null");
}


bool make_sparse(const fs::path& path, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ::close(fd);
  return sized;
}

class LargeMemberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("QUENDRAL_LARGE_MEMBER_TESTS") == nullptr)
      GTEST_SKIP() << "packs 5 GiB; runs as the CTest entry large_members_pack_into_7z_and_tar "
                      "(or set QUENDRAL_LARGE_MEMBER_TESTS=1)";
    const auto free = free_bytes_at(dir.path());
    // The tests and the fuzz build running beside it write a few GiB of
    // their own while the tar stage holds its 5 GiB: a disk this would fill
    // makes them fail instead.
    if (!free || *free < kFiveGiB + (10ull << 30))
      GTEST_SKIP() << "the scratch folder " << dir.path()
                   << " has less than 15 GiB free for the 5 GiB tar stage beside the other tests";
    ASSERT_TRUE(make_sparse(dir / "big.bin", kFiveGiB));
    write_file(dir / "after.txt", "after the big one\n");
  }
  Status pack(const fs::path& archive) {
    return create_archive_locked_in(dir / "cache", archive, nullptr,
                                    {{"big.bin", dir / "big.bin"}, {"after.txt", dir / "after.txt"}}, std::nullopt,
                                    false);
  }
  ScratchDir dir;
};

TEST_F(LargeMemberTest, FiveGibibytesPackIntoASevenZipWithTheirWholeSize) {
  const fs::path archive = dir / "big.7z";
  Status packed = pack(archive);
  ASSERT_TRUE(packed) << render(packed.error());
  EXPECT_LT(fs::file_size(archive), 16u << 20);
  const std::string info = large_tool_output("7zz l -slt " + testing::single_quoted(archive));
  EXPECT_NE(info.find("Path = big.bin\nSize = 5368709120\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Path = after.txt\nSize = 18\n"), std::string::npos) << info;
  const std::string test = large_tool_output("7zz t " + testing::single_quoted(archive));
  EXPECT_NE(test.find("Everything is Ok"), std::string::npos) << test;
  EXPECT_EQ(large_tool_output("7zz x -so " + testing::single_quoted(archive) + " after.txt"), "after the big one\n");
  auto listed = list_7z_members(archive, std::nullopt, 10);
  ASSERT_TRUE(listed) << render(listed.error());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].size, kFiveGiB);
}

TEST_F(LargeMemberTest, FiveGibibytesPackIntoATarZstAndReadBackWithTar) {
  const fs::path archive = dir / "big.tar.zst";
  Status packed = pack(archive);
  ASSERT_TRUE(packed) << render(packed.error());
  EXPECT_LT(fs::file_size(archive), 16u << 20);
  // GNU tar finds the member behind the big one: the size field is right.
  const std::string listing = large_tool_output("tar -tvf " + testing::single_quoted(archive));
  EXPECT_NE(listing.find(" 5368709120 "), std::string::npos) << listing;
  EXPECT_NE(listing.find("after.txt"), std::string::npos) << listing;
  // Every byte of it comes back, and no more (the group keeps the helper's
  // stdin redirection off cmp, which reads the pipe).
  const std::string compared =
      large_tool_output("{ tar -xOf " + testing::single_quoted(archive) + " big.bin | cmp - /dev/zero; }");
  EXPECT_NE(compared.find("EOF on - after byte 5368709120"), std::string::npos) << compared;
  // The folder holds the archive and the sources only: the stage is gone.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".quendral-t"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace quendral

namespace quendral {
namespace {

// Sizes from 8 GiB on do not fit the eleven octal digits of the size
// field: the header holds them in base-256, and GNU tar reads them so.
// A header of our writer with 9 GiB of sparse zeros behind it.
TEST(TarSizeField, NineGibibytesAreWrittenInBase256AndGnuTarReadsThem) {
  ScratchDir dir;
  constexpr std::uint64_t kNine = 9ull << 30;
  const fs::path archive = dir / "nine.tar";
  const int fd = ::open(archive.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  {
    BufferedFileWriter buffered(fd);
    TarWriter out(buffered);
    ASSERT_TRUE(out.header(gnu_tar_header('0', 0100644, 1000, 1000, kNine, 1'700'000'000), "nine.bin", {}));
    ASSERT_TRUE(buffered.flush());
  }
  // The data and the two closing blocks: zeros, left sparse.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(512 + kNine + 1024)), 0);
  unsigned char size_field[12] = {};
  ASSERT_EQ(::pread(fd, size_field, sizeof size_field, 124), 12);
  ::close(fd);
  EXPECT_EQ(size_field[0], 0x80);
  const std::string listing = large_tool_output("tar -tvf " + testing::single_quoted(archive));
  EXPECT_NE(listing.find(" 9663676416 "), std::string::npos) << listing;
  EXPECT_NE(listing.find("nine.bin"), std::string::npos) << listing;
}

}  // namespace
}  // namespace quendral
