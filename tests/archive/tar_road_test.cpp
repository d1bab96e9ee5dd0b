#include "core/archive/tar_road.h"

#include <gtest/gtest.h>

#include "core/archive/archive_extraction.h"
#include "core/archive/archive_listing.h"
#include "core/archive/listing_cache.h"
#include "core/archive/seek_file.h"
#include "core/archive/xz_index.h"
#include "tests/archive/made_archives.h"
#include "tests/archive/tar_stream.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_python;
using testing::run_shell;
using testing::ScopedEnv;
using testing::ScratchDir;

// Writes `bytes` as the tar `name` in `dir`, gzipped; its path.
fs::path write_tar(const ScratchDir& dir, const std::string& name, const std::string& bytes) {
  testing::write_file(dir / name, bytes);
  EXPECT_TRUE(run_shell("gzip -f '" + (dir / name).string() + "'"));
  return dir / (name + ".gz");
}

// 24 MiB of bytes that do not compress, then a last member of 300 KiB.
constexpr char kBigTarScript[] = R"PY(
import os, random, tarfile, io
r = random.Random(7)
with tarfile.open("big.tar", "w") as t:
    for k in range(6):
        data = r.randbytes(4 << 20)
        i = tarfile.TarInfo("part%d.bin" % k); i.size = len(data); t.addfile(i, io.BytesIO(data))
    data = r.randbytes(300 << 10)
    i = tarfile.TarInfo("docs/last.bin"); i.size = len(data); t.addfile(i, io.BytesIO(data))
    open("last.bin", "wb").write(data)
)PY";

class TarRestarts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    made_ = new ScratchDir();
    ASSERT_TRUE(run_python(made_->path(), kBigTarScript));
    const std::string at = "cd '" + made_->path().string() + "' && ";
    ASSERT_TRUE(run_shell(at + "gzip -1 -k -c big.tar > big.tar.gz && pbzip2 -1 -k -c big.tar > big.tar.bz2 && "
                               "pzstd -q -p 2 -1 -c big.tar > big.tar.zst && "
                               "xz -0 -T1 --block-size=1MiB -k -c big.tar > big.tar.xz"));
  }
  static void TearDownTestSuite() { delete made_; }
  void SetUp() override { env_.set("XDG_CACHE_HOME", (cache_ / "c").string()); }

  static ScratchDir* made_;
  ScratchDir cache_, out_;
  ScopedEnv env_;
};
ScratchDir* TarRestarts::made_ = nullptr;

TEST_F(TarRestarts, TheLastMemberDecodesFromTheNearestPointAndComesOutWhole) {
  const std::string last = read_file(made_->path() / "last.bin");
  for (const char* name : {"big.tar.gz", "big.tar.bz2", "big.tar.zst", "big.tar.xz"}) {
    const fs::path archive = made_->path() / name;
    ASSERT_TRUE(list_archive_members(archive, std::nullopt, kNoListingLimit)) << name;
    auto cached = read_listing_cache(archive);
    ASSERT_TRUE(cached) << name;
    std::uint64_t at = 0;
    for (const Listed& l : *cached)
      if (l.name == "docs/last.bin") at = l.at;
    ASSERT_GT(at, 0u);
    // Where decoding starts: never further back than one restart spacing.
    std::uint64_t from = 0;
    if (std::string(name).ends_with(".xz")) {
      auto index = read_xz_index(archive);
      ASSERT_TRUE(index && *index) << name;
      for (const XzBlock& b : (*index)->blocks)
        if (b.decompressed <= at) from = b.decompressed;
    } else {
      auto points = read_seek_file(archive);
      ASSERT_TRUE(points) << name;
      auto point = choose_access_point(*points, at);
      ASSERT_TRUE(point) << name;
      from = point->decompressed;
    }
    EXPECT_LE(at - from, std::uint64_t{4} << 20) << name;
    auto resumed = resume_tar_stream(archive, archive_kind_of(archive).value(), at);
    ASSERT_TRUE(resumed && *resumed) << name;

    const fs::path dest = out_ / name;
    ASSERT_TRUE(extract_members_to(archive, "docs/last.bin", dest, std::nullopt, kNoByteBudget, false)) << name;
    EXPECT_TRUE(read_file(dest) == last) << name;
  }
}

// Of a tar.gz whose trailer no longer holds its CRC, a member decoded from
// the start fails the check at the member's end, read on to, and leaves no
// file; one decoded from a restart point within that member has no check to
// meet there, and comes out.
TEST_F(TarRestarts, OnlyAMemberDecodedFromTheStartMeetsTheGzipCheck) {
  std::string bytes = read_file(made_->path() / "big.tar.gz");
  bytes.replace(bytes.size() - 8, 4, std::string(4, '\0'));
  const fs::path archive = out_ / "zeroed.tar.gz";
  testing::write_file(archive, bytes);
  ASSERT_TRUE(list_archive_members(archive, std::nullopt, kNoListingLimit));
  auto points = read_seek_file(archive);
  ASSERT_TRUE(points && !points->empty());

  auto first = extract_members_to(archive, "part0.bin", out_ / "first", std::nullopt, kNoByteBudget, false);
  ASSERT_FALSE(first);
  EXPECT_NE(first.error().debug_text().find("archive.gzip_check_failed"), std::string::npos)
      << first.error().debug_text();
  EXPECT_FALSE(fs::exists(out_ / "first"));

  ASSERT_TRUE(extract_members_to(archive, "docs/last.bin", out_ / "last", std::nullopt, kNoByteBudget, false));
  EXPECT_TRUE(read_file(out_ / "last") == read_file(made_->path() / "last.bin"));
}

// With no listing kept to start near it, the member is reached by passing
// over the 24 MiB before it; a copy of the archive cut inside them ends
// saying so, and leaves no file.
TEST_F(TarRestarts, WithoutAListingTheMembersBeforeArePassedOverAndACutSaysSo) {
  const std::string last = read_file(made_->path() / "last.bin");
  for (const char* name : {"big.tar.gz", "big.tar.zst"}) {
    SCOPED_TRACE(name);
    const fs::path whole = made_->path() / name;
    const fs::path cut = out_ / (std::string("cut-") + name);
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) / 2);
    ASSERT_FALSE(read_listing_cache(whole));
    ASSERT_TRUE(extract_members_to(whole, "docs/last.bin", out_ / "whole", std::nullopt, kNoByteBudget, false));
    EXPECT_TRUE(read_file(out_ / "whole") == last);
    fs::remove(out_ / "whole");
    auto failed = extract_members_to(cut, "docs/last.bin", out_ / "cut", std::nullopt, kNoByteBudget, false);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().debug_text().find("archive.unexpected_end"), std::string::npos) << failed.error().debug_text();
    EXPECT_FALSE(fs::exists(out_ / "cut"));
  }
}

TEST_F(TarRestarts, AMemberCrossingXzBlocksIsDecodedOnThroughTheNextBlocks) {
  const fs::path archive = made_->path() / "big.tar.xz";
  ASSERT_TRUE(list_archive_members(archive, std::nullopt, kNoListingLimit));
  // part2.bin starts inside one 1 MiB block and runs through four more.
  ASSERT_TRUE(extract_members_to(archive, "part2.bin", out_ / "p2", std::nullopt, kNoByteBudget, false));
  ASSERT_TRUE(run_shell("cd '" + out_.path().string() + "' && tar -xf '" + (made_->path() / "big.tar").string() +
                        "' part2.bin && cmp -s part2.bin p2"));
}

// A header whose bytes no longer add up to its checksum ends the unpacking
// saying the archive is damaged; the member before it came out whole.
TEST(TarHeaders, AHeaderThatFailsItsChecksumIsCalledDamaged) {
  ScratchDir dir;
  std::string bytes = testing::tar_bytes({testing::file("a.txt", "alpha"), testing::file("b.txt", "beta")});
  ASSERT_TRUE(extract_members_to(write_tar(dir, "good.tar", bytes), "", dir / "good", std::nullopt, kNoByteBudget,
                                 false));
  EXPECT_EQ(read_file(dir / "good/b.txt"), "beta");
  bytes[1024] = 'c';  // the second header's name: "c.txt"
  auto failed =
      extract_members_to(write_tar(dir, "bad.tar", bytes), "", dir / "bad", std::nullopt, kNoByteBudget, false);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().debug_text().find("archive.tar_damaged"), std::string::npos) << failed.error().debug_text();
  EXPECT_EQ(read_file(dir / "bad/a.txt"), "alpha");
  EXPECT_FALSE(fs::exists(dir / "bad/c.txt"));
}

// The walk reads every header into the same member: what one entry had (a
// long name from a pax record, a link's target, its mode and time) never
// reaches the entries after it.
TEST(TarHeaders, EachEntryComesOutWithItsOwnHeaderOnly) {
  ScratchDir dir;
  const std::string long_name = std::string(150, 'n') + ".txt";
  testing::TarEntry late = testing::file("short.txt", "second", 0600);
  late.mtime = 1'500'000'000;
  const fs::path archive = write_tar(dir, "mixed.tar",
                                     testing::tar_bytes({testing::file(long_name, "first", 0755),
                                                         testing::symlink("ln", "short.txt"), late,
                                                         testing::folder("d", 0750, 1'400'000'000),
                                                         testing::file("d/in.txt", "third", 0640)}));
  ASSERT_TRUE(extract_members_to(archive, "", dir / "out", std::nullopt, kNoByteBudget, false));
  EXPECT_EQ(read_file(dir / "out" / long_name), "first");
  EXPECT_EQ(fs::read_symlink(dir / "out/ln"), "short.txt");
  EXPECT_EQ(read_file(dir / "out/short.txt"), "second");
  EXPECT_EQ(read_file(dir / "out/d/in.txt"), "third");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "out/short.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_mtime, 1'500'000'000);
  ASSERT_EQ(::lstat((dir / "out" / long_name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1'600'000'000);
  EXPECT_FALSE(fs::exists(dir / "out" / std::string(150, 'n')));
}

TEST(XzIndex, EveryCheckRefusesADamagedIndex) {
  ScratchDir dir;
  ASSERT_TRUE(run_shell("cd '" + dir.path().string() +
                        "' && head -c 300000 /dev/urandom > r && xz -0 -T1 --block-size=100000 -k -c r > r.xz"));
  const std::string good = read_file(dir / "r.xz");
  auto index = parse_xz_index(good);
  ASSERT_TRUE(index);
  ASSERT_EQ(index->blocks.size(), 3u);
  EXPECT_EQ(index->blocks[1].decompressed, 100000u);
  EXPECT_EQ(index->blocks[0].start, 12u);
  // One byte changed in the magic, the footer, the index or its CRC.
  for (std::size_t at : {std::size_t{0}, good.size() - 1, good.size() - 9, good.size() - 13, good.size() - 20}) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x40);
    EXPECT_FALSE(parse_xz_index(bad)) << at;
  }
  EXPECT_FALSE(parse_xz_index(good.substr(0, 23)));
}

}  // namespace
}  // namespace quendral
