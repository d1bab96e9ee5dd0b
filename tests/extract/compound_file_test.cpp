#include "core/extract/compound_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/extract/compound_file_fixture.h"
#include "tests/extract/scratch_dir.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::CfbNode;
using testing::cfb_bytes;
using testing::put32;
using testing::write_file;

class CompoundFileTest : public testing::ScratchDirTest {
 protected:
  std::vector<std::string> child_names(const CompoundFile& cf, std::uint32_t storage) {
    std::vector<std::string> names;
    for (std::uint32_t i : cfb_children(cf, storage)) names.push_back(cfb_directory_entry(cf, i)->name);
    return names;
  }
};

std::string pattern(std::size_t size, char seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 7 % 251);
  return s;
}

// What a message reader needs: the root's children with their kinds,
// streams found by path in any ASCII case, recorded lengths, and streams
// read whole from the mini stream or from their sector chains.
TEST_F(CompoundFileTest, ListsStoragesAndReadsStreamsByPath) {
  const std::string small = pattern(100, 'a');
  const std::string large = pattern(9000, 'b');
  const std::string path = write(
      "msg.msg", cfb_bytes({{"__substg1.0_0037001F", small},
                            {"__attach_version1.0_#00000000", "", -1, true},
                            {"__substg1.0_37010102", large, 1},
                            {"__attach_version1.0_#00000001", "", -1, true},
                            {"__properties_version1.0", pattern(48, 'c')}}));
  const std::optional<CompoundFile> cf = open_compound_file(path);
  ASSERT_TRUE(cf);
  EXPECT_EQ(child_names(*cf, 0),
            (std::vector<std::string>{"__substg1.0_0037001F", "__attach_version1.0_#00000000",
                                      "__attach_version1.0_#00000001", "__properties_version1.0"}));
  const std::optional<std::uint32_t> attach = cfb_find(*cf, "/__attach_version1.0_#00000000");
  ASSERT_TRUE(attach);
  EXPECT_EQ(cfb_directory_entry(*cf, *attach)->type, CfbEntryType::Storage);

  const std::optional<std::uint32_t> data = cfb_find(*cf, "/__ATTACH_version1.0_#00000000/__substg1.0_37010102");
  ASSERT_TRUE(data);
  EXPECT_EQ(cfb_directory_entry(*cf, *data)->size, 9000u);
  EXPECT_EQ(cfb_read_stream(*cf, "/__attach_version1.0_#00000000/__substg1.0_37010102", UINT64_MAX), large);
  EXPECT_EQ(cfb_read_stream(*cf, "__substg1.0_0037001F", UINT64_MAX), small);
  EXPECT_EQ(cfb_read_stream(*cf, "__substg1.0_0037001F", 10), small.substr(0, 10));
  EXPECT_FALSE(cfb_read_stream(*cf, "/__substg1.0_1000001F", UINT64_MAX));
  EXPECT_FALSE(cfb_find(*cf, "/__attach_version1.0_#00000001/__substg1.0_37010102"));
}

TEST_F(CompoundFileTest, RefusesWhatIsNoCompoundFile) {
  std::string good = cfb_bytes({{"Workbook", "x"}});
  EXPECT_TRUE(open_compound_file(write("good", good)));
  EXPECT_FALSE(open_compound_file(write("text", "plain text, long enough to be read as a header of a file")));
  EXPECT_FALSE(open_compound_file(write("short", good.substr(0, 100))));
  std::string shift = good;
  put32(shift, 0x1E, 8);  // sectors of 256 bytes are not allowed
  EXPECT_FALSE(open_compound_file(write("shift", shift)));
  std::string mini = good;
  mini[0x20] = 7;
  EXPECT_FALSE(open_compound_file(write("mini", mini)));
  EXPECT_FALSE(open_compound_file(path("missing")));
}

// Chains and trees that point back into themselves end within the file's
// count of sectors.
TEST_F(CompoundFileTest, LoopsInTheTablesEnd) {
  std::string bytes = cfb_bytes({{"one", pattern(5000, 'a')}, {"two", "b"}, {"three", "c"}});
  const std::string plain = write("plain", bytes);
  // The FAT is sector 0 (file offset 512), the directory sector 1, the
  // mini FAT sector 2, the mini stream sector 3, "one" from sector 4 on.
  std::string looped = bytes;
  put32(looped, 512 + 4 * 4, 4);  // "one"'s first sector is followed by itself
  put32(looped, 512 + 4 * 1, 1);  // and so is the directory's
  const std::optional<CompoundFile> cf = open_compound_file(write("looped", looped));
  ASSERT_TRUE(cf);
  EXPECT_LE(cf->directory.size(), looped.size() / 512);
  const std::optional<std::string> one = cfb_read_stream(*cf, "one", UINT64_MAX);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->size(), 5000u);  // its chain keeps naming sector 4 until 5,000 bytes are covered
  EXPECT_EQ(one->substr(0, 512), pattern(5000, 'a').substr(0, 512));

  // A sibling that points back at the entry itself.
  std::string cycle = bytes;
  const std::optional<CompoundFile> plain_cf = open_compound_file(plain);
  const std::uint32_t top = cfb_children(*plain_cf, 0)[1];  // the middle child is the tree's top
  put32(cycle, 512 * 2 + top * 128 + 0x48, top);
  put32(cycle, 512 * 2 + top * 128 + 0x44, 0);  // and one back at the root
  const std::optional<CompoundFile> cycled = open_compound_file(write("cycle", cycle));
  ASSERT_TRUE(cycled);
  EXPECT_LE(cfb_children(*cycled, 0).size(), 3u);
}

// A file past 7 MiB needs more FAT sectors than the header lists: the
// rest come from the DIFAT chain.
TEST_F(CompoundFileTest, FindsFatSectorsThroughTheDifat) {
  const std::string large = pattern(7600000, 'z');
  const std::string bytes = cfb_bytes({{"big", large}});
  ASSERT_GT(bytes.size(), 109u * 128 * 512);
  const std::optional<CompoundFile> cf = open_compound_file(write("big", bytes));
  ASSERT_TRUE(cf);
  EXPECT_GT(cf->fat.size(), 109u * 128);
  EXPECT_EQ(cfb_read_stream(*cf, "big", UINT64_MAX), large);
}

TEST(CfbSectorChainTest, StopsAtTheEndOfTheFileAndAtTheBytesNeeded) {
  const std::vector<std::uint32_t> fat = {1, 2, 3, 0xFFFFFFFE};
  EXPECT_EQ(cfb_sector_chain(0, fat, 4 * 512, 512, 5 * 512), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(cfb_sector_chain(0, fat, 1000, 512, 5 * 512), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(cfb_sector_chain(0, fat, 4 * 512, 512, 3 * 512), (std::vector<std::uint32_t>{0, 1}));
  // A sector the FAT does not cover ends the chain behind it.
  EXPECT_EQ(cfb_sector_chain(3, {}, 4 * 512, 512, 9 * 512), (std::vector<std::uint32_t>{3}));
}

}  // namespace
}  // namespace quendral
