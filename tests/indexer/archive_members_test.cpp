#include "core/indexer/archive_member_reading.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/indexer/reading_pass.h"
#include "core/indexer/reconcile.h"
#include "core/indexer/seven_zip_probe.h"
#include "core/places/place_registry.h"
#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

using testing::StoreTest;

int run(const std::string& command) { return std::system(command.c_str()); }

class ArchiveMembersTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    env.set("XDG_CACHE_HOME", (dir / "cache").string());
    store->index_now = true;
  }
  void write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::int64_t member_row(const std::string& path, std::int64_t size) {
    const std::int64_t id = add_file(path, size, 1);
    exec("UPDATE files SET inside = 1 WHERE id = " + std::to_string(id));
    return id;
  }
  std::optional<std::int64_t> has_text(const std::string& path) {
    auto c = lock_store(*store);
    auto s = c->prepare("SELECT has_text FROM files WHERE path = ?1");
    s->bind_text(1, path);
    auto row = s->step();
    if (!row || !*row) return -1;
    return s->optional_int_at(0);
  }
  bool no_work_folder_left() {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "cache"))
      if (e.path().filename().string().starts_with("inside-")) return false;
    return true;
  }
  testing::ScopedEnv env;
};

TEST_F(ArchiveMembersTest, MemberPathsWithOddSegmentsAreRefused) {
  for (const char* ok : {"a", "docs/r.txt", "a b/c..d"}) EXPECT_TRUE(member_path_ok(ok)) << ok;
  std::string deep;
  for (int i = 0; i < 65; ++i) deep += "d/";
  deep += "f";
  for (const std::string& bad : std::vector<std::string>{"", "../x", "a//b", "a/./b", "dir/", "/abs", deep}) EXPECT_FALSE(member_path_ok(bad)) << bad;
}

// The walk lists a tar.gz, the pass reads its member through a copy in the
// private work folder, and the words are found.
TEST_F(ArchiveMembersTest, TarGzMemberIsListedReadAndFound) {
  write("src/docs/r.txt", "the quick brown fox\n");
  ASSERT_EQ(run("tar -czf '" + (dir / "x.tar.gz").string() + "' -C '" + (dir / "src").string() + "' docs"), 0);
  const std::string archive = (dir / "x.tar.gz").string();
  const auto size = std::filesystem::file_size(archive);
  ASSERT_TRUE(reconcile_folder(*store, {}, {FoundFile{archive, size, 5, false}}, {}, false,
                               std::vector<std::string>{dir.path().string()}));
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path = '" + archive + "/docs/r.txt' AND inside = 1"), 1);
  auto stopped = reading_pass(*store, {}, {});
  ASSERT_TRUE(stopped) << stopped.error().debug_text();
  EXPECT_EQ(has_text(archive + "/docs/r.txt"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM text WHERE text MATCH 'brown'"), 1);
  EXPECT_EQ(store->pending.load(), 0u);
  EXPECT_TRUE(no_work_folder_left());
}

TEST_F(ArchiveMembersTest, EncryptedLinkedAndTraversingMembersAreNeverRead) {
  write("z/plain.txt", "plain words");
  write("z/secret.txt", "hidden words");
  ASSERT_EQ(run("cd '" + (dir / "z").string() + "' && ln -s plain.txt link.txt && zip -q -y ../open.zip plain.txt link.txt"
                " && zip -q -P pw ../locked.zip secret.txt"),
            0);
  const std::string open = (dir / "open.zip").string(), locked = (dir / "locked.zip").string();
  member_row(open + "/plain.txt", 11);
  member_row(open + "/link.txt", 9);
  member_row(locked + "/secret.txt", 12);
  ASSERT_TRUE(reading_pass(*store, {}, {}));
  EXPECT_EQ(has_text(open + "/plain.txt"), 1);
  EXPECT_EQ(has_text(open + "/link.txt"), 0);
  EXPECT_EQ(has_text(locked + "/secret.txt"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM text WHERE text MATCH 'hidden'"), 0);
  EXPECT_TRUE(no_work_folder_left());
}

TEST_F(ArchiveMembersTest, CopiesStopAtTheBudgetOfAnArchive) {
  std::string fifty;
  while (fifty.size() < 50u * 1048576) fifty += "budget words line\n";
  fifty.resize(50u * 1048576);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) write(std::string("big/") + name, fifty);
  ASSERT_EQ(run("cd '" + (dir / "big").string() + "' && zip -q ../three.zip a.txt b.txt c.txt"), 0);
  const std::string zip = (dir / "three.zip").string();
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) member_row(zip + "/" + name, 50 * 1048576);
  SearchConfig config;
  config.text_max_size = 200u * 1048576;
  ASSERT_TRUE(reading_pass(*store, config, {}));
  EXPECT_EQ(has_text(zip + "/a.txt"), 1);
  EXPECT_EQ(has_text(zip + "/b.txt"), 1);
  EXPECT_EQ(has_text(zip + "/c.txt"), 0);
  EXPECT_LE(count("SELECT max(length(body)) FROM text"), static_cast<std::int64_t>(SAMPLE_LIMIT));
}

TEST_F(ArchiveMembersTest, SevenZipIsProbedAndEncryptedOnesAreNeverOpened) {
  write("s/note.txt", "seven words inside");
  const std::string plain = (dir / "p.7z").string(), locked = (dir / "l.7z").string();
  ASSERT_EQ(run("cd '" + (dir / "s").string() + "' && 7zz a -bso0 -bsp0 ../p.7z note.txt && 7zz a -bso0 -bsp0 -pPW -mhe=on ../l.7z note.txt"), 0);
  auto plain_facts = probe_7z_file(plain);
  ASSERT_TRUE(plain_facts);
  EXPECT_FALSE(is_encrypted_7z(plain_facts->folders));
  auto locked_facts = probe_7z_file(locked);
  ASSERT_TRUE(locked_facts);
  EXPECT_TRUE(is_encrypted_7z(locked_facts->folders));
  // The first piece of a split archive is a whole, readable 7z header: only
  // its name keeps it closed.
  std::filesystem::copy_file(plain, dir / "part.7z.001");
  EXPECT_FALSE(skip_7z_for_index(plain));
  EXPECT_TRUE(skip_7z_for_index((dir / "part.7z.001").string()));

  member_row(plain + "/note.txt", 18);
  member_row(locked + "/note.txt", 18);
  ASSERT_TRUE(reading_pass(*store, {}, {}));
  EXPECT_EQ(has_text(plain + "/note.txt"), 1);
  EXPECT_EQ(has_text(locked + "/note.txt"), 0);
}

TEST_F(ArchiveMembersTest, RowsOfAnArchiveDeletedSinceTheWalkStayUnread) {
  member_row((dir / "gone.zip/a.txt").string(), 3);
  ASSERT_TRUE(reading_pass(*store, {}, {}));
  EXPECT_EQ(has_text((dir / "gone.zip/a.txt").string()), std::nullopt);
  EXPECT_EQ(store->pending.load(), 0u);
}

}  // namespace
}  // namespace quendral
