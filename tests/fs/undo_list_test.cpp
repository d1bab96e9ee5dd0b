/*
 * Tests the list of undoable actions: how an entry is worded, whether it may still be undone, and
 * which entries the list keeps. An entry holds a kind and items with a from and a to path, and
 * recorded items also carry what the later comparison needs. Before an undo, one check looks at
 * whether the result is still as recorded and another at whether the original place is free. Tests
 * that touch the disk work in a scratch folder.
 */
#include "core/fs/undo_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_file;

// Builds entries from bare path pairs and leaves each item's first member empty, which is enough
// for wording and list handling. The comparison test uses record_undo_item instead, after the
// files exist.
UndoEntry entry_of(UndoKind kind, std::vector<std::pair<fs::path, fs::path>> pairs) {
  UndoEntry e;
  e.kind = kind;
  for (auto& [from, to] : pairs) e.items.push_back(UndoItem{std::nullopt, from, to});
  return e;
}

TEST(UndoDescription, NamesTheEntryByKindAndPlace) {
  struct Case {
    UndoKind kind;
    std::vector<std::pair<fs::path, fs::path>> items;
    std::string text;
  };
  // The kind alone does not choose the words. One moved item that stays in its folder reads as a
  // rename, also when neither path has a folder. Several moved items name the folder of the first
  // destination: q goes to /a and r to /b, so the text says to a. Nested new folders are named by
  // the outermost one.
  const std::vector<Case> cases = {
      {UndoKind::Copy, {{"/a/x.txt", "/b/x.txt"}}, "copy \"x.txt\" to b"},
      {UndoKind::Copy, {{"/a/x", "/b/x"}, {"/a/y", "/b/y"}}, "copy 2 items to b"},
      {UndoKind::Move, {{"/a/x.txt", "/dest/x.txt"}}, "move \"x.txt\" to dest"},
      {UndoKind::Move, {{"/a/old", "/a/new"}}, "rename old → new"},
      {UndoKind::Rename, {{"/a/p", "/a/q"}, {"/a/q", "/a/p"}}, "rename 2 items"},
      {UndoKind::Move, {{"/a/p", "/a/q"}, {"/a/r", "/b/r"}}, "move 2 items to a"},
      {UndoKind::Move, {{"old", "new"}}, "rename old → new"},
      {UndoKind::Move, {{"old", "/x/new"}}, "move \"old\" to x"},
      {UndoKind::Mkdir, {{"/w/a", "/w/a"}, {"/w/a/b", "/w/a/b"}, {"/w/a/b/c", "/w/a/b/c"}}, "new folder \"a\""},
      {UndoKind::Trash, {{"/w/f", ""}}, "move \"f\" to the bin"},
      {UndoKind::Pack, {{"/w/z.tar", "/w/z.tar"}}, "pack \"z.tar\""},
      {UndoKind::Extract, {{"/w/z.tar", "/out/z"}}, "extract \"z.tar\" to out"},
      {UndoKind::Attrs, {{"/w/f", "/w/f"}, {"/w/g", "/w/g"}}, "permissions and dates of 2 items"},
      {UndoKind::Sync, {{"/w/model", "/w/copy"}}, "make copy like model"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(describe_undo_entry(entry_of(c.kind, c.items))), c.text);
  }
  // An entry without items has no path to name, so its text is empty.
  EXPECT_EQ(render(describe_undo_entry(UndoEntry{})), "");
}

class UndoChecks : public ::testing::Test {
 protected:
  ScratchDir scratch;
  // Initialised from scratch, which must stay declared above it, since members are set up in the
  // order of declaration.
  fs::path dir = scratch.path();
};

TEST_F(UndoChecks, CopiedTreeIsComparedWholeAndMovedEntryAlone) {
  fs::create_directories(dir / "tree/sub");
  write_file(dir / "tree/sub/f", "one");
  UndoEntry copy;
  copy.kind = UndoKind::Copy;
  // The tree must be in place before this call, as later checks compare the disk with what is
  // recorded now. The src path is never created.
  record_undo_item(copy, dir / "src", dir / "tree");
  UndoEntry move;
  move.kind = UndoKind::Move;
  record_undo_item(move, dir / "src", dir / "tree");
  ASSERT_EQ(copy.items.size(), 1u);
  ASSERT_EQ(move.items.size(), 1u);
  EXPECT_EQ(check_undo_source_unchanged(UndoKind::Copy, copy.items[0]), std::nullopt);

  // The new text is 8 bytes against 3, so the change shows in the size even if both writes get the
  // same time.
  write_file(dir / "tree/sub/f", "changed!");
  auto problem = check_undo_source_unchanged(UndoKind::Copy, copy.items[0]);
  ASSERT_TRUE(problem);
  EXPECT_EQ(render(*problem), (dir / "tree").string() + ": changed since, so it is left as it is");
  // Only the folder's own entry counts for a move; an edit inside leaves it.
  EXPECT_EQ(check_undo_source_unchanged(UndoKind::Move, move.items[0]), std::nullopt);

  fs::remove_all(dir / "tree");
  auto gone = check_undo_source_unchanged(UndoKind::Copy, copy.items[0]);
  ASSERT_TRUE(gone);
  EXPECT_EQ(render(*gone), (dir / "tree").string() + ": no longer there");
}

TEST_F(UndoChecks, PlaceIsFreeWhenVacatedByTheSameUndo) {
  write_file(dir / "p", "1");
  write_file(dir / "q", "2");
  std::vector<Message> problems;
  UndoItem swap_a{std::nullopt, dir / "p", dir / "q"};
  UndoItem swap_b{std::nullopt, dir / "q", dir / "p"};
  // Undoing a swap needs p and q, and both are occupied. Each counts as free because the same undo
  // moves its present file away.
  const std::vector<fs::path> vacated = {dir / "q", dir / "p"};
  EXPECT_TRUE(check_undo_target_free(vacated, problems, swap_a));
  EXPECT_TRUE(check_undo_target_free(vacated, problems, swap_b));
  EXPECT_TRUE(problems.empty());

  UndoItem blocked{std::nullopt, dir / "p", dir / "r"};
  // The file must go back to p, which still exists, and only r is being vacated, so the item is
  // refused and one message is added to the list.
  EXPECT_FALSE(check_undo_target_free({dir / "r"}, problems, blocked));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(render(problems[0]), (dir / "p").string() + ": something else is there now, so nothing was overwritten");
  EXPECT_EQ(check_place_free(dir / "nothing-here"), std::nullopt);
}

TEST_F(UndoChecks, ListKeepsTwentyAndDropsTheOldestReplaceBackups) {
  std::deque<UndoEntry> list;
  push_undo_entry(list, UndoEntry{});  // neither items nor folders: not kept
  EXPECT_TRUE(list.empty());

  fs::create_directories(dir / "backup");
  write_file(dir / "backup/f.bak", "old");
  write_file(dir / "backup/.lock", "");
  UndoEntry replace = entry_of(UndoKind::Replace, {{dir / "backup/f.bak", dir / "f"}});
  push_undo_entry(list, replace);
  // One replace entry and 19 copies make exactly 20, so nothing is dropped yet and the backup file
  // must still be there.
  for (int i = 0; i < 19; ++i) push_undo_entry(list, entry_of(UndoKind::Copy, {{"/a", "/b"}}));
  EXPECT_EQ(list.size(), 20u);
  EXPECT_TRUE(fs::exists(dir / "backup/f.bak"));

  UndoEntry folders_only;
  folders_only.extra_folders.push_back(dir / "made");
  // Extra folders alone are enough for an entry to be kept. As the 21st it pushes out the replace
  // entry at the front, so a copy is now the oldest.
  push_undo_entry(list, folders_only);
  EXPECT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front().kind, UndoKind::Copy);
  // Dropping the entry removes its backup and the folder around it, even though that folder also
  // held a .lock file.
  EXPECT_FALSE(fs::exists(dir / "backup"));
}

}  // namespace
}  // namespace quendral
