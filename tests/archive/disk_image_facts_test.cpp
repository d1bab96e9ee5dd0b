/*
 * Writes small disk images byte by byte into a scratch folder and checks what disk_image_facts
 * reads back. One test covers containers known by a magic or a text descriptor, the other raw
 * images known by their boot sector. Files whose content doesn't bear out an image must give no
 * result, whatever their extension.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/archive/disk_image_facts.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the bytes are written out before a
// test reads them.
void write_image(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(DiskImageFacts, ContainersAreKnownByTheirMarks) {
  testing::ScratchDir dir;
  std::string qcow(64, '\0');
  qcow.replace(0, 4, "QFI\xFB");
  qcow[31] = 1;  // virtual size 1 byte, big-endian at 24
  write_image(dir / "a.qcow2", qcow);
  auto q = disk_image_facts(dir / "a.qcow2");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->format, "QCOW2");
  EXPECT_EQ(q->virtual_size, 1u);
  EXPECT_EQ(q->variant, "dynamic");

  write_image(dir / "notes.vhd", "int main() { return 0; }\n");
  EXPECT_FALSE(disk_image_facts(dir / "notes.vhd"));
  write_image(dir / "zeros.img", std::string(4096, '\0'));
  EXPECT_FALSE(disk_image_facts(dir / "zeros.img"));

  std::string vmdk = "# Disk DescriptorFile\nparentCID=ffffffff\ncreateType=\"monolithicFlat\"\nRW 2048 FLAT \"x\" 0\n";
  write_image(dir / "d.vmdk", vmdk);
  auto v = disk_image_facts(dir / "d.vmdk");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->variant, "fixed");
  EXPECT_EQ(v->virtual_size, 2048u * 512);
}

TEST(DiskImageFacts, BootSectorsAndPartitionTables) {
  testing::ScratchDir dir;
  std::string fat(4096, '\0');
  fat[510] = 0x55;
  fat[511] = static_cast<char>(0xAA);
  fat.replace(54, 8, "FAT     ");
  // FAT writes NO NAME for an unset label, so no label may be reported below.
  fat.replace(43, 11, "NO NAME    ");
  write_image(dir / "fat.img", fat);
  auto f = disk_image_facts(dir / "fat.img");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->format, "raw");
  EXPECT_EQ(f->file_system, "FAT16");
  EXPECT_FALSE(f->label);

  std::string mbr(4096, '\0');
  mbr[510] = 0x55;
  mbr[511] = static_cast<char>(0xAA);
  mbr[446 + 4] = static_cast<char>(0x83);
  // Start and length are little-endian sector counts: 8 * 512 = 4096 and 16 * 512 = 8192 bytes.
  // The partition is listed although it starts where this 4096-byte file ends.
  mbr[446 + 8] = 8;
  mbr[446 + 12] = 16;
  write_image(dir / "mbr.img", mbr);
  auto m = disk_image_facts(dir / "mbr.img");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->partition_table, "MBR");
  ASSERT_EQ(m->partitions.size(), 1u);
  EXPECT_EQ(m->partitions[0], (DiskPartition{"Linux", "", 8 * 512, 16 * 512}));

  mbr[446 + 16] = 0x01;  // a status with a bit other than 0x80 spoils the table
  write_image(dir / "bad.img", mbr);
  EXPECT_FALSE(disk_image_facts(dir / "bad.img"));
}

}  // namespace
}  // namespace quendral
