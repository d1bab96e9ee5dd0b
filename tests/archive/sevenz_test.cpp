#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/archive/archive_listing.h"
#include "core/archive/listing_memory.h"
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
    const std::string command = "cd " + src_.path().string() + " && 7zz a -bd -bso0 -bsp0 " + switches + " " +
                                archive.string() + " docs b.txt >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return archive;
  }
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

TEST_F(SevenZip, LockedContentsWithOpenNamesList) {
  const fs::path archive = pack("locked.7z", "-ppw");
  auto listing = list_archive_members(archive, std::nullopt, kNoListingLimit);
  ASSERT_TRUE(listing) << listing.error().debug_text();
  EXPECT_EQ(paths(*listing), (std::vector<std::string>{"b.txt*", "docs/", "docs/a.txt*"}));
}

TEST_F(SevenZip, SplitPartsJoin) {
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
  for (std::size_t cut : {std::size_t(10), bytes.size() / 2, bytes.size() - 5}) {
    std::ofstream(out_ / "cut.7z", std::ios::binary) << bytes.substr(0, cut);
    EXPECT_FALSE(list_archive_members(out_ / "cut.7z", std::nullopt, kNoListingLimit)) << cut;
  }
}

}  // namespace
}  // namespace quendral
