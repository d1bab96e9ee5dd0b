// index.bin: every check of its reading, what a short file still gives,
// and a save that reads back the same and replaces the old file whole.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <fstream>
#include <thread>

#include "core/index/name_index_file.h"
#include "core/index/name_search.h"
#include "core/platform/helper_log.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/support/memory_use.h"
#include "tests/support/name_index_builder.h"

namespace quendral {
namespace {

using testing::NameIndexBuilder;
using testing::resident_kb_of;
using testing::ScratchDir;

// /r with a folder "a" holding "b.txt", and "c.zip" with a stamp.
NameIndex small_index() {
  NameIndex index = NameIndexBuilder().root("/r").add("/r/a/b.txt").add("/r/c.zip").build();
  index.exclusions = {"/proc", "node_modules"};
  index.archive_stamps[3] = ArchiveStamp{1234, 5678};
  index.entries[3].flags |= NameEntry::kArchive;
  index.build_stamp = BuildStamp{1'700'000'000, 1500};
  return index;
}

// Where the entries begin in the bytes of `index`.
std::size_t entries_offset(const NameIndex& index) {
  std::size_t roots = 0, exclusions = 0;
  for (std::size_t i = 0; i < index.roots.size(); ++i) roots += index.roots[i].size() + (i > 0 ? 1 : 0);
  for (std::size_t i = 0; i < index.exclusions.size(); ++i)
    exclusions += index.exclusions[i].size() + (i > 0 ? 1 : 0);
  // The roots end in as many NULs as put the entries at a multiple of 4.
  while ((8 + 4 + roots + 4 + exclusions + 4 + 4) % 4 != 0) ++roots;
  return 8 + 4 + roots + 4 + exclusions + 4 + 4;
}

void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool is_bad_index_file(const Result<NameIndex>& read) {
  return !read && read.error().kind() == ErrorKind::Message && read.error().msg().key == "index.bad_file";
}

TEST(NameIndexFile, DamagedFilesAreBadIndexFiles) {
  const NameIndex index = small_index();
  const std::string good = name_index_bytes(index);
  const std::size_t entries = entries_offset(index);
  const std::size_t names_length_at = entries - 4;
  const std::uint32_t names_length = static_cast<std::uint32_t>(index.names.size());
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
  };
  const Case cases[] = {
      {"7 bytes", [&] { return good.substr(0, 7); }},
      {"another magic", [&] { return "QUENDIX2" + good.substr(8); }},
      {"roots running past the end", [&] { std::string b = good; put_u32(b, 8, 1'000'000); return b; }},
      {"entries running past the end", [&] { return good.substr(0, entries + 12 * 2 + 5); }},
      {"names running past the end", [&] { return good.substr(0, entries + 12 * index.entries.size() + 3); }},
      {"equal name offsets",
       [&] { std::string b = good; put_u32(b, entries + 12 * 2 + 4, index.entries[1].name_offset); return b; }},
      {"a parent equal to its own index", [&] { std::string b = good; put_u32(b, entries + 12 * 2, 2); return b; }},
      {"a parent after its child", [&] { std::string b = good; put_u32(b, entries + 12 * 1, 3); return b; }},
      {"a name whose NUL would lie at T",
       [&] {
         // The last name is shortened by one byte less than its NUL: the
         // text ends where its NUL should be.
         std::string b = good;
         put_u32(b, names_length_at, names_length - 1);
         b.erase(entries + 12 * index.entries.size() + names_length - 1, 1);
         return b;
       }},
      {"archive stamps cut in the middle",
       [&] { return good.substr(0, entries + 12 * index.entries.size() + names_length + 4 + 10); }},
  };
  for (const Case& c : cases) EXPECT_TRUE(is_bad_index_file(parse_name_index(c.bytes()))) << c.what;
  ASSERT_TRUE(parse_name_index(good).ok());
}

TEST(NameIndexFile, ASearchStaysWithinTheNamesOfAnOddFile) {
  // The first name begins after a byte that belongs to no entry: a match
  // there finds nothing.
  const NameIndex index = NameIndexBuilder().root("zr").add("zr/x").build();
  std::string bytes = name_index_bytes(index);
  put_u32(bytes, entries_offset(index) + 4, 1);
  auto read = parse_name_index(bytes);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(name_search(*read, "z", std::nullopt, 10).total, 0u);
  EXPECT_EQ(name_search(*read, "x", std::nullopt, 10).total, 1u);
}

TEST(NameIndexFile, AShortTailDropsOnlyWhatIsMissing) {
  const NameIndex index = small_index();
  const std::string good = name_index_bytes(index);
  const std::size_t after_names = entries_offset(index) + 12 * index.entries.size() + index.names.size();

  auto no_tail = parse_name_index(good.substr(0, after_names));
  ASSERT_TRUE(no_tail.ok());
  EXPECT_TRUE(no_tail->archive_stamps.empty());
  EXPECT_FALSE(no_tail->build_stamp);
  EXPECT_EQ(testing::live_entry_paths(*no_tail), testing::live_entry_paths(index));

  auto cut_stamp = parse_name_index(good.substr(0, good.size() - 3));
  ASSERT_TRUE(cut_stamp.ok());
  EXPECT_FALSE(cut_stamp->build_stamp);
  EXPECT_EQ(cut_stamp->archive_stamps.size(), 1u);

  // An archive stamp for entry N (one past the last) is dropped.
  std::string beyond = good;
  put_u32(beyond, after_names + 4, static_cast<std::uint32_t>(index.entries.size()));
  auto dropped = parse_name_index(beyond);
  ASSERT_TRUE(dropped.ok());
  EXPECT_TRUE(dropped->archive_stamps.empty());

  // A build stamp whose start is 0 is none, whatever its duration.
  std::string no_start = good;
  std::memset(no_start.data() + good.size() - 16, 0, 8);
  auto unstamped = parse_name_index(no_start);
  ASSERT_TRUE(unstamped.ok());
  EXPECT_FALSE(unstamped->build_stamp);
}

TEST(NameIndexFile, RootsAndExclusionsDropEmptyPieces) {
  NameIndex index = NameIndexBuilder().root("/a").root("/b").build();
  index.exclusions = {"x", "", "y"};
  auto read = parse_name_index(name_index_bytes(index));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->roots, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(read->exclusions, (std::vector<std::string>{"x", "y"}));
}

TEST(NameIndexFile, SavedAndReadBackGivesTheSameIndex) {
  ScratchDir dir;
  NameIndex index = small_index();
  index.entries[2].flags |= NameEntry::kDeleted;
  ++index.deleted_count;
  IndexNode long_name{std::string(70'000, 'n'), false, {}, std::nullopt};
  const std::uint32_t long_id = add_subtree(index, index.tops[0], long_name);
  derive_lookups(index);
  EXPECT_EQ(index.name_of(long_id).size(), 65'535u);

  const auto path = dir / "cache" / "quendral" / "index.bin";
  ASSERT_TRUE(write_name_index(index, path).ok());
  auto read = read_name_index(path);
  ASSERT_TRUE(read.ok()) << read.error().debug_text();
  EXPECT_EQ(read->roots, index.roots);
  EXPECT_EQ(read->exclusions, index.exclusions);
  EXPECT_EQ(read->names, index.names);
  EXPECT_EQ(read->lower_names, index.lower_names);
  ASSERT_EQ(read->entries.size(), index.entries.size());
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    EXPECT_EQ(read->entries[i].parent, index.entries[i].parent);
    EXPECT_EQ(read->entries[i].name_offset, index.entries[i].name_offset);
    EXPECT_EQ(read->entries[i].name_length, index.entries[i].name_length);
    EXPECT_EQ(read->entries[i].flags, index.entries[i].flags);
  }
  EXPECT_EQ(read->archive_stamps, index.archive_stamps);
  EXPECT_EQ(read->build_stamp, index.build_stamp);
  EXPECT_EQ(read->deleted_count, 1u);
  EXPECT_EQ(read->path_hashes, index.path_hashes);
  EXPECT_EQ(find_entry_by_path(*read, "/r/c.zip")->id, 3u);
  EXPECT_EQ(testing::mode_of(path.parent_path()), 0700u);
}

TEST(NameIndexFile, AMappedIndexReadsLikeACopyAndItsChangesNeverReachTheFile) {
  ScratchDir dir;
  NameIndex index = NameIndexBuilder().root("/r").add("/r/a/b.txt").add("/r/Big.TXT").add("/r/\u00C4rger.txt").build();
  index.build_stamp = BuildStamp{1'700'000'000, 1500};
  const auto path = dir / "index.bin";
  ASSERT_TRUE(write_name_index(index, path).ok());
  const std::string saved = testing::read_file(path);

  auto mapped = map_name_index(path);
  ASSERT_TRUE(mapped.ok()) << mapped.error().debug_text();
  EXPECT_EQ(mapped->names, index.names);
  EXPECT_EQ(mapped->lower_names, index.lower_names);
  EXPECT_EQ(testing::live_entry_paths(*mapped), testing::live_entry_paths(index));
  EXPECT_EQ(mapped->path_hashes, index.path_hashes);
  EXPECT_EQ(mapped->build_stamp, index.build_stamp);
  EXPECT_EQ(name_search(*mapped, "\u00E4rger", std::nullopt, 10).total, 1u);
  EXPECT_EQ(name_search(*mapped, "big.txt", std::nullopt, 10).total, 1u);

  // A deletion and far more names than the file held, past the room kept
  // behind the mapping: all in memory, the file as it was saved.
  const auto a = find_entry_by_path(*mapped, "/r/a");
  ASSERT_TRUE(a);
  mark_deleted(*mapped, a->id, 0);
  for (int i = 0; i < 100'000; ++i)
    add_subtree(*mapped, mapped->tops[0], IndexNode{"Added-" + std::to_string(i), false, {}, std::nullopt});
  EXPECT_EQ(name_search(*mapped, "b.txt", std::nullopt, 10).total, 0u);
  EXPECT_EQ(name_search(*mapped, "added-99999", std::nullopt, 10).total, 1u);
  EXPECT_EQ(name_search(*mapped, "added-", std::nullopt, 10).total, 100'000u);
  EXPECT_EQ(name_search(*mapped, "big.txt", std::nullopt, 10).total, 1u);
  EXPECT_EQ(testing::read_file(path), saved);

  // A file saved without its folded names has them folded on reading.
  const std::size_t folded_at = saved.size() - 16 - (8 + 4 + index.names.size());
  const std::string without = saved.substr(0, folded_at) + saved.substr(saved.size() - 16);
  auto unfolded = parse_name_index(without);
  ASSERT_TRUE(unfolded.ok());
  EXPECT_EQ(unfolded->lower_names, index.lower_names);
  EXPECT_EQ(unfolded->build_stamp, index.build_stamp);
}

TEST(NameIndexFile, WhatAPassReadIsHandedBackAndWhatAChangeWroteStays) {
  ScratchDir dir;
  NameIndexBuilder builder;
  builder.root("/r");
  for (int i = 0; i < 60'000; ++i) builder.add("/r/d" + std::to_string(i % 50) + "/file-" + std::to_string(i) + ".txt");
  const auto path = dir / "index.bin";
  ASSERT_TRUE(write_name_index(builder.build(), path).ok());
  auto mapped = map_name_index(path);
  ASSERT_TRUE(mapped.ok()) << mapped.error().debug_text();

  // A search and a walk over every entry read all three arrays in.
  EXPECT_EQ(name_search(*mapped, "file-", std::nullopt, 10).total, 60'000u);
  std::size_t folders = 0;
  for (std::uint32_t id = 0; id < mapped->entries.size(); ++id)
    if (mapped->entries[id].is_folder() && entry_path(*mapped, id)) ++folders;
  EXPECT_EQ(folders, 51u);
  const std::size_t read_in = resident_kb_of(path);
  EXPECT_GT(read_in, 1000u);

  // A deletion in the middle of the entries and a name added behind the
  // file's names write to their pages: those changes stay.
  const auto gone = find_entry_by_path(*mapped, "/r/d25");
  ASSERT_TRUE(gone);
  mark_deleted(*mapped, gone->id, gone->path_hash);
  add_subtree(*mapped, mapped->tops[0], IndexNode{"file-added.txt", false, {}, std::nullopt});
  release_unchanged_index_pages(*mapped);
  EXPECT_LT(resident_kb_of(path), 64u) << "of " << read_in << " KB read in";
  EXPECT_EQ(name_search(*mapped, "file-", std::nullopt, 10).total, 60'000u - 1'200u + 1u);
  EXPECT_EQ(name_search(*mapped, "file-added", std::nullopt, 10).total, 1u);
  EXPECT_EQ(name_search(*mapped, "file-25.txt", std::nullopt, 10).total, 0u);
  EXPECT_EQ(name_search(*mapped, "file-26.txt", std::nullopt, 10).total, 1u);
  EXPECT_FALSE(find_entry_by_path(*mapped, "/r/d25"));
}

TEST(NameIndexFile, AnIndexWithoutBuildStampSavesZerosAndReadsNone) {
  NameIndex index = NameIndexBuilder().root("/r").add("/r/x").build();
  const std::string bytes = name_index_bytes(index);
  EXPECT_EQ(bytes.substr(bytes.size() - 16), std::string(16, '\0'));
  EXPECT_FALSE(parse_name_index(bytes)->build_stamp);
}

TEST(NameIndexFile, ASaveReplacesTheFileByARenameAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  const auto path = dir / "index.bin";
  NameIndex index = NameIndexBuilder().root("/r").add("/r/x").build();
  ASSERT_TRUE(write_name_index(index, path).ok());
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // A reader holding the old file keeps reading the old file.
  std::ifstream held(path, std::ios::binary);
  index = NameIndexBuilder().root("/r").add("/r/x").add("/r/y").build();
  ASSERT_TRUE(write_name_index(index, path).ok());
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(read_name_index(path)->entries.size(), 3u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"index.bin"});
  EXPECT_EQ(testing::mode_of(path), 0600u);
}

TEST(NameIndexFile, TwoSavesAtOnceNeverMixTheirContents) {
  // A program saving its own index while a helper saves its: each writes a
  // temporary file of its own, so index.bin is always one of them whole.
  ScratchDir dir;
  const auto path = dir / "index.bin";
  NameIndexBuilder small, large;
  small.root("/s").add("/s/one");
  large.root("/l");
  for (int i = 0; i < 2000; ++i) large.add("/l/file-" + std::to_string(i));
  const NameIndex a = small.build(), b = large.build();
  std::atomic<bool> mixed{false};
  std::thread other([&] {
    for (int i = 0; i < 30; ++i) (void)write_name_index(b, path);
  });
  for (int i = 0; i < 30; ++i) {
    (void)write_name_index(a, path);
    auto read = read_name_index(path);
    if (!read || (read->names != a.names && read->names != b.names)) mixed = true;
  }
  other.join();
  EXPECT_FALSE(mixed.load());
  EXPECT_EQ(testing::names_in(dir.path()), std::vector<std::string>{"index.bin"});
}

TEST(NameIndexFile, AFailedSaveLeavesWhatStoodThereAndNoTemporaryFile) {
  ScratchDir dir;
  const auto path = dir / "index.bin";
  // A folder with something in it takes the place of index.bin: the rename
  // fails.
  std::filesystem::create_directories(path / "inside");
  EXPECT_FALSE(write_name_index(NameIndexBuilder().root("/r").add("/r/x").build(), path).ok());
  EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
  EXPECT_EQ(testing::names_in(dir.path()), std::vector<std::string>{"index.bin"});

  // The helper logs the failure with the system's words, once.
  ::testing::internal::CaptureStderr();
  save_name_index(NameIndexBuilder().root("/r").build(), path, /*log_failure=*/true);
  save_name_index(NameIndexBuilder().root("/r").build(), path, /*log_failure=*/true);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  const std::string said = "the file-name index is not saved to " + path.string() + ": Is a directory\n";
  ASSERT_NE(logged.find(said), std::string::npos) << logged;
  EXPECT_EQ(logged.find(said, logged.find(said) + 1), std::string::npos) << logged;
}

}  // namespace
}  // namespace quendral
