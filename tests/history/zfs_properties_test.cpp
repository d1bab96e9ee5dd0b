// The dataset facts of a folder on ZFS, asked of a stand-in zfs and kept
// for ten seconds; and a file in a snapshot compared with the file now.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/history/zfs_properties.h"
#include "core/history/zfs_snapshot_diff.h"
#include "core/platform/program_folders.h"
#include "tests/history/fake_tools.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::history {
namespace {

namespace fs = std::filesystem;

TEST(ZfsProperties, ReadTheToolsLines) {
  // Of two lines for one property the last counts, so used is 2000. A plus sign is accepted, 12x
  // is no whole number and gives 0, the ratio loses its x, and blanks around a value are cut. A
  // line without a tab is passed over, and refquota, which is not named at all, stays 0.
  const ZfsProperties facts = parse_zfs_properties(
      "used\t1000\nused\t2000\navailable\t+3000\nreferenced\t12x\ncompressratio\t1.52x\n"
      "compression\t lz4 \nquota\t0\nno tab here\n");
  EXPECT_EQ(facts.used, 2000u);
  EXPECT_EQ(facts.available, 3000u);
  EXPECT_EQ(facts.referenced, 0u);
  EXPECT_EQ(facts.compress_ratio, "1.52");
  EXPECT_EQ(facts.compression, "lz4");
  EXPECT_EQ(facts.quota, 0u);
  EXPECT_EQ(facts.refquota, 0u);
}

TEST(ZfsProperties, AskedOnceInTenSecondsPerDataset) {
  testing::FakeTools tools;
  testing::ScratchDir data;
  fs::create_directories(data / "docs");
  const fs::path runs = data / "runs";
  // Each run adds a line with its arguments to the file, so the file tells how often the tool was
  // run and with what.
  tools.add("zfs", "echo \"$*\" >>'" + runs.string() + "'\n"
                   "printf 'used\\t5000\\navailable\\t7000\\ncompressratio\\t1.52x\\nquota\\t0\\n'\n");
  tools.mount_zfs(data.path(), "tank/props");

  // Off ZFS nothing is run.
  EXPECT_FALSE(zfs_properties(fs::temp_directory_path()));
  // The script creates this file on its first run, so its absence proves that the tool was not
  // started.
  EXPECT_FALSE(fs::exists(runs));

  const auto first = zfs_properties(data / "docs", tools.mount_table());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->dataset, "tank/props");
  EXPECT_EQ(first->mount_folder, data.path().string());
  EXPECT_EQ(first->compress_ratio, "1.52");
  EXPECT_EQ(first->used, 5000u);
  EXPECT_FALSE(first->snapshot);
  // A path inside a snapshot belongs to the same dataset, so the facts fetched for docs serve here
  // too. Only the snapshot's name differs, and it comes from the path.
  const auto second = zfs_properties(data.path() / ".zfs/snapshot/daily-1/docs", tools.mount_table());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->snapshot, "daily-1");
  EXPECT_EQ(second->available, 7000u);
  // One line after two questions: the second was answered from what was kept. The comparison also
  // fixes the exact arguments.
  EXPECT_EQ(testing::read_file(runs),
            "get -H -p -o property,value used,available,referenced,compressratio,compression,quota,refquota "
            "tank/props\n");
}

TEST(ZfsSnapshotDiff, SameDifferentAndGone) {
  testing::ScratchDir scratch;
  testing::ScopedEnv env;
  env.only_home((scratch / "home").string());
  const fs::path tank = scratch / "tank";
  // The live file's path with .zfs/snapshot/daily-1 put in after the mounted folder; taking that
  // part out again gives tank/docs.
  const fs::path snap = tank / ".zfs/snapshot/daily-1/docs";
  fs::create_directories(snap);
  fs::create_directories(tank / "docs");
  testing::write_file(snap / "a.txt", "one\ntwo\n");
  testing::write_file(tank / "docs" / "a.txt", "one\ntwo\n");
  testing::write_file(snap / "gone.txt", "old\n");

  // The two files were written one after the other, so it is their equal contents that make them
  // the same.
  auto same = zfs_snapshot_diff(snap / "a.txt", "now");
  ASSERT_TRUE(same.ok());
  EXPECT_TRUE(std::holds_alternative<SnapshotSame>(*same));

  testing::write_file(tank / "docs" / "a.txt", "one\nthree\n");
  auto changed = zfs_snapshot_diff(snap / "a.txt", "now");
  ASSERT_TRUE(changed.ok());
  // Points into changed, so it may be used only as long as that result lives.
  const auto* differ = std::get_if<SnapshotDiffer>(&*changed);
  ASSERT_NE(differ, nullptr);
  EXPECT_EQ(differ->saved.filename(), "a.txt.diff");
  const std::string live = (tank / "docs" / "a.txt").string();
  const std::string text = testing::read_file(differ->saved);
  // Both sides carry the live path and differ only in the label: the snapshot is the old side and
  // the current file the new one.
  EXPECT_TRUE(text.starts_with("--- " + live + " (@daily-1)\n+++ " + live + " (now)\n")) << text;
  // The leading line end makes sure that -two starts a line, and that +three follows it directly.
  EXPECT_NE(text.find("\n-two\n+three\n"), std::string::npos) << text;

  // The file is missing on the live side. That is no error but a difference in which its old lines
  // are removed.
  auto gone = zfs_snapshot_diff(snap / "gone.txt", "now");
  ASSERT_TRUE(gone.ok());
  ASSERT_TRUE(std::holds_alternative<SnapshotDiffer>(*gone));
  EXPECT_NE(testing::read_file(std::get<SnapshotDiffer>(*gone).saved).find("\n-old\n"), std::string::npos);

  // A path outside a snapshot names no old side to compare with, so this is an error.
  EXPECT_FALSE(zfs_snapshot_diff(tank / "docs" / "a.txt", "now").ok());
}

}  // namespace
}  // namespace quendral::history
