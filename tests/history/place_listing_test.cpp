/*
 * Checks the listings of the virtual folders: history, commits, worktrees, snapshots and package
 * files, along with plain folders. A request goes into list_read_only_place, and the entries come
 * back with ".." first wherever there is a way up. An entry's name is what the user reads, while
 * its path is where opening it leads, so the tests check the two apart. Git places run on real
 * repositories; ZFS and package places run on scripts that stand in for the tools. Failures are
 * compared by message key or by their English text.
 */
#include "core/history/place_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/history/graph_store.h"
#include "core/i18n/language.h"
#include "core/i18n/tr.h"
#include "tests/history/fake_tools.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::history {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::ScratchDir;

// Sets the language for the whole program, not just for this request. Tests that call tr
// themselves rely on this having run before.
ListingRequest english(bool show_hidden = false) {
  set_language("en-GB");
  ListingRequest request;
  request.show_hidden = show_hidden;
  request.words = [](const Message& m) { return tr(m.key, m.args); };
  return request;
}

std::vector<std::string> listing_names(const PlaceListing& listing) {
  std::vector<std::string> out;
  for (const FolderEntry& e : listing.entries) out.push_back(e.name.str());
  return out;
}

// The message of an error, wrapped or not.
const Message& message_of(const Error& error) {
  // Goes from the outermost error down its causes and takes the first that carries a message. The
  // result refers into the error passed in, so that error has to outlive it.
  for (const Error* e = &error; e != nullptr; e = e->cause())
    if (e->kind() == ErrorKind::Message) return e->msg();
  return error.msg();
}

class RepoPlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    repo.write(".gitignore", "build/\n");
    repo.write("README", "read me\n");
    repo.write("docs/guide.txt", "guide\n");
    // The mode is set before the commit because git records the executable bit in the tree, and
    // the listing of a commit has only the tree to read it from.
    repo.write("bin/tool", "#!/bin/sh\n");
    ::chmod((repo / "bin/tool").c_str(), 0755);
    fs::create_symlink("README", repo / "readme-link");
    first = repo.commit("Add the first files", "2020-01-01T00:00:00Z");
    repo.write("docs/more.txt", "more\n");
    second = repo.commit("Write more / better", "2020-01-02T00:00:00Z");
  }
  GitRepo repo;
  std::string first, second;
};

TEST_F(RepoPlaces, AHistoryListsItsCommitsAfterTheWayOut) {
  const fs::path place = repo / "@history";
  Result<PlaceListing> listing = list_read_only_place(place, english());
  ASSERT_TRUE(listing);
  // Newest first. The name starts with seven digits of the id, while the path below uses twelve.
  // The slash in the subject becomes U+2215, which looks alike but does not separate folders.
  EXPECT_EQ(listing_names(*listing), (std::vector<std::string>{"..", second.substr(0, 7) + " Write more \u2215 better",
                                                          first.substr(0, 7) + " Add the first files"}));
  EXPECT_EQ(listing->entries[0].path(), repo.root().string());
  EXPECT_EQ(listing->entries[1].path(), (place / second.substr(0, 12)).string());
  EXPECT_TRUE(listing->entries[1].is_dir);
  // 1577923200 is 2020-01-02T00:00:00Z, the date given to the second commit.
  EXPECT_EQ(listing->entries[1].mtime(), 1577923200u);
  // Has to be asked before the next line: listing stores the graph without working out a row, and
  // asking for rows is what starts that work.
  EXPECT_EQ(history_graph_store().computed_rows(place), 0u);
  EXPECT_TRUE(history_graph_store().rows_for_frame(place, 0, 10)) << "the graph is ready for the panel";

  // From here on the same path names a real, empty folder, so its own contents are listed and the
  // commits are gone.
  fs::create_directories(place);
  Result<PlaceListing> plain = list_read_only_place(place, english());
  ASSERT_TRUE(plain);
  EXPECT_EQ(listing_names(*plain), (std::vector<std::string>{".."})) << "a real folder of that name is a plain folder";
}

TEST_F(RepoPlaces, AFoldersHistoryHoldsTheCommitsThatTouchItAndTheGitFolderHasNone) {
  // The third commit touches README only, so it belongs in the history of the root and of README
  // but not in that of docs or bin.
  repo.write("README", "read me again\n");
  const std::string third = repo.commit("Read the readme again", "2020-01-03T00:00:00Z");
  struct Case {
    fs::path place;
    std::vector<std::string> commits;  // newest first
  };
  // README skips the second commit, which changed only docs/more.txt. For the places in .git the
  // expected list is empty: they succeed with nothing but the way out.
  for (const Case& c : {
           Case{repo / "@history", {third, second, first}},
           Case{repo / "docs" / "@history", {second, first}},
           Case{repo / "bin" / "@history", {first}},
           Case{repo / "README" / "@history", {third, first}},
           // The repository's own folder, and what lies in it, is in no commit.
           Case{repo / ".git" / "@history", {}},
           Case{repo / ".git" / "refs" / "@history", {}},
           Case{repo / ".git" / "HEAD" / "@history", {}},
       }) {
    Result<PlaceListing> listing = list_read_only_place(c.place, english());
    ASSERT_TRUE(listing) << c.place << ": " << listing.error().debug_text();
    std::vector<std::string> names = listing_names(*listing);
    ASSERT_FALSE(names.empty()) << c.place;
    EXPECT_EQ(names[0], "..") << c.place;
    std::vector<std::string> ids;
    // Starts at 1 to pass over "..", and keeps the seven digits in front of the subject.
    for (std::size_t i = 1; i < names.size(); ++i) ids.push_back(names[i].substr(0, 7));
    std::vector<std::string> want;
    for (const std::string& id : c.commits) want.push_back(id.substr(0, 7));
    EXPECT_EQ(ids, want) << c.place;
  }
}

TEST_F(RepoPlaces, AHistorySendsItsFirstEntriesAhead) {
  ListingRequest request = english();
  std::vector<std::vector<FolderEntry>> sent;
  request.ahead_count = 1;
  // Collects every batch, so that the size check below also proves the callback ran just once.
  request.ahead = [&](std::vector<FolderEntry> first_entries) { sent.push_back(std::move(first_entries)); };
  Result<PlaceListing> listing = list_read_only_place(repo / "@history/@all", request);
  ASSERT_TRUE(listing) << listing.error().debug_text();
  ASSERT_EQ(sent.size(), 1u);
  // An ahead_count of 1 counts commits only: the batch is ".." and one commit.
  ASSERT_EQ(sent[0].size(), 2u);
  // The batch begins the same way as the full listing, so an index into the one fits the other.
  EXPECT_EQ(sent[0][1], listing->entries[1]);
  EXPECT_EQ(sent[0][1].path(), (repo / "@history/@all" / second.substr(0, 12)).string());
}

TEST_F(RepoPlaces, ACommitListsItsTree) {
  const fs::path place = repo / "@history" / first.substr(0, 12);
  Result<PlaceListing> listing = list_read_only_place(place, english());
  ASSERT_TRUE(listing);
  // Files and folders are mixed in one order, in which capitals come before small letters.
  EXPECT_EQ(listing_names(*listing), (std::vector<std::string>{"..", "README", "bin", "docs", "readme-link"}))
      << ".gitignore is hidden";
  // The way out of a commit's top leads to the list of commits, not to the repository's folder.
  EXPECT_EQ(listing->entries[0].path(), (repo / "@history").string());
  const FolderEntry& readme = listing->entries[1];
  EXPECT_EQ(readme.path(), (place / "README").string());
  // "read me" and its line end make 8 bytes.
  EXPECT_EQ(readme.size, 8u);
  // 1577836800 is 2020-01-01T00:00:00Z, the date of the commit; a git tree stores no file times.
  EXPECT_EQ(readme.mtime(), 1577836800u);
  EXPECT_TRUE(listing->entries[2].is_dir);
  EXPECT_TRUE(listing->entries[4].is_link);

  Result<PlaceListing> bin = list_read_only_place(place / "bin", english());
  ASSERT_TRUE(bin);
  ASSERT_EQ(bin->entries.size(), 2u);
  EXPECT_TRUE(bin->entries[1].is_executable);

  Result<PlaceListing> hidden = list_read_only_place(place, english(true));
  ASSERT_TRUE(hidden);
  // The hidden file takes index 1 and moves the others down by one, since a dot sorts before
  // letters.
  EXPECT_EQ(hidden->entries[1].name, ".gitignore");

  Result<PlaceListing> missing = list_read_only_place(place / "nothing", english());
  ASSERT_FALSE(missing);
  EXPECT_EQ(message_of(missing.error()).key, "history.not_in_commit");
  // The path in the message is relative to the commit, and the revision is given as it stood in
  // the place's path, with twelve digits.
  EXPECT_EQ(*message_of(missing.error()).arg("path"), "nothing");
  EXPECT_EQ(*message_of(missing.error()).arg("rev"), first.substr(0, 12));
}

TEST_F(RepoPlaces, AnEmptyTreeListsOnlyTheWayOut) {
  // Reading /dev/null as a tree and writing it gives a tree without entries. The commit made from
  // it is on no branch, so the place has to be found by its id alone.
  const std::string empty_tree = repo.line({"hash-object", "-t", "tree", "-w", "/dev/null"});
  std::string commit = repo.sh("git commit-tree " + empty_tree + " -m empty");
  commit = commit.substr(0, 12);
  Result<PlaceListing> listing = list_read_only_place(repo / "@history" / commit, english());
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing_names(*listing), (std::vector<std::string>{".."}));
}

TEST_F(RepoPlaces, WorktreesShowTheirBranchAndState) {
  // Four states are set up side by side: the main worktree, a branch with a slash in its name, a
  // detached and locked one, and one whose folder is removed.
  repo.git({"worktree", "add", "-q", "-b", "feature/x", (repo.dir() / "wt").string()});
  repo.git({"worktree", "add", "-q", "--detach", (repo.dir() / "loose").string(), first});
  repo.git({"worktree", "lock", (repo.dir() / "loose").string()});
  repo.git({"worktree", "add", "-q", "-b", "gone", (repo.dir() / "gone").string()});
  // Removing the folder by hand leaves git's record of the worktree, which is why it is still
  // listed, as "folder gone".
  fs::remove_all(repo.dir() / "gone");
  // An untracked file is enough to make a worktree dirty.
  testing::write_file(repo.dir() / "wt" / "new.txt", "dirty");

  Result<PlaceListing> listing = list_read_only_place(repo / "@worktrees", english());
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing_names(*listing),
            (std::vector<std::string>{"..", "* r [main] clean", "gone [gone] folder gone",
                                      "loose [detached at " + first.substr(0, 7) + "] clean locked",
                                      "wt [feature\u2215x] dirty"}))
      << "the main worktree, then the others in git's order";
  EXPECT_EQ(listing->entries[4].path(), (repo.dir() / "wt").string());

  // From the linked worktree, that one is the current one.
  Result<PlaceListing> from_wt = list_read_only_place(repo.dir() / "wt" / "@worktrees", english());
  ASSERT_TRUE(from_wt);
  // Only the star moves with the folder the question is asked from; the order stays, with the main
  // worktree first.
  EXPECT_EQ(from_wt->entries[1].name, "r [main] clean");
  EXPECT_EQ(from_wt->entries[4].name, "* wt [feature\u2215x] dirty");
}

TEST(BareRepoPlaces, ABareRepositoryIsLabelledBare) {
  GitRepo repo;
  repo.commit("first");
  testing::git_in(repo.dir(), {"clone", "-q", "--bare", repo.root().string(), (repo.dir() / "bare.git").string()});
  Result<PlaceListing> listing = list_read_only_place(repo.dir() / "bare.git" / "@worktrees", english());
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->entries.size(), 2u);
  // A bare repository has no working files, so the label stands alone, without a branch and
  // without clean or dirty.
  EXPECT_EQ(listing->entries[1].name, "* bare.git [bare]");
}

TEST(HistoryPlaceErrors, EmptyRepositoriesAndMissingUpstreams) {
  GitRepo repo;
  // Before the first commit HEAD leads to no commit, so git's own failure is reported and not an
  // empty list.
  Result<PlaceListing> empty = list_read_only_place(repo / "@history", english());
  ASSERT_FALSE(empty);
  EXPECT_EQ(message_of(empty.error()).key, "vcs.git_failed");
  // With a commit in place, the missing upstream is the only thing left that can fail.
  repo.commit("first");
  Result<PlaceListing> upstream = list_read_only_place(repo / "@history/@upstream", english());
  ASSERT_FALSE(upstream);
  EXPECT_EQ(tr(message_of(upstream.error()).key),
            "This branch has no upstream to compare with: set one in your git tool");
}

TEST(SnapshotPlaces, ListTheDatasetsSnapshots) {
  testing::FakeTools tools;
  ScratchDir data;
  fs::create_directories(data / "sub");
  // This request carries no mount table of its own, and the scratch folder is expected not to be
  // on ZFS.
  Result<PlaceListing> not_zfs = list_read_only_place(data / "sub" / "@snapshots", english());
  ASSERT_FALSE(not_zfs);
  EXPECT_EQ(message_of(not_zfs.error()).key, "zfs.not_zfs");
  EXPECT_EQ(tr(message_of(not_zfs.error()).key, message_of(not_zfs.error()).args),
            (data / "sub").string() + " is not on ZFS: there are no snapshots here");

  tools.mount_zfs(data.path(), "tank/data");
  // The backslashes are doubled so that the shell's printf gets \t and \n. The columns are the
  // name, the creation time, the space used and the space referenced.
  tools.add("zfs", "printf 'tank/data@daily\\t1600000000\\t100\\t2000\\ntank/data@weekly\\t1500000000\\t50\\t1000\\n'\n");
  ListingRequest request = english();
  request.mount_table = tools.mount_table();
  Result<PlaceListing> listing = list_read_only_place(data / "sub" / "@snapshots", request);
  ASSERT_TRUE(listing) << listing.error().debug_text();
  EXPECT_EQ(listing_names(*listing), (std::vector<std::string>{"..", "daily", "weekly"}));
  EXPECT_EQ(listing->entries[0].path(), (data / "sub").string());
  // The entry leads to the same folder inside the snapshot: sub is added after the snapshot's
  // name, not left off.
  EXPECT_EQ(listing->entries[1].path(), (data / ".zfs/snapshot/daily/sub").string());
  EXPECT_EQ(listing->entries[1].size, 100u);
  // Runs parallel to the entries, so ".." needs a 0 of its own to keep the indexes matched.
  EXPECT_EQ(listing->referenced, (std::vector<std::uint64_t>{0, 2000, 1000}));
  EXPECT_EQ(listing->entries[2].mtime(), 1500000000u);
}

TEST(SnapshotPlaces, TheTopOfASnapshotLeadsBackToTheList) {
  ScratchDir data;
  fs::create_directories(data / ".zfs/snapshot/s1/src");
  Result<PlaceListing> top = list_read_only_place(data / ".zfs/snapshot/s1", english());
  ASSERT_TRUE(top);
  // Plain path steps would lead up to .zfs/snapshot; the top of a snapshot goes to @snapshots of
  // the mounted folder instead. One level deeper, the way up is the plain parent.
  EXPECT_EQ(top->entries[0].path(), (data / "@snapshots").string());
  Result<PlaceListing> inner = list_read_only_place(data / ".zfs/snapshot/s1/src", english());
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->entries[0].path(), (data / ".zfs/snapshot/s1").string());
}

TEST(PackagePlaces, ListThePackagesFiles) {
  testing::FakeTools tools;
  ScratchDir dir;
  testing::write_file(dir / "x", "");
  const std::string file = (dir / "x").string();
  // The script answers which for this one file, and info for the package tools. The info lines
  // test the clean-up: leading blanks and a carriage return are cut off, and a line that is not an
  // absolute path is dropped.
  tools.add("pkg",
            "case \"$1\" in\n"
            "  which) [ \"$3\" = '" + file + "' ] && echo tools ;;\n"
            "  info) [ \"$4\" = tools ] && printf '  " + file + "\\r\\nnot a path\\n/nonexistent/file\\n' ;;\n"
            "esac\n");
  Result<PlaceListing> listing = list_read_only_place(dir / "x" / "@package", english());
  ASSERT_TRUE(listing) << listing.error().debug_text();
  // /nonexistent/file stays in the list: a file the package names is shown even when it is not on
  // disk.
  EXPECT_EQ(listing_names(*listing), (std::vector<std::string>{"..", file, "/nonexistent/file"}));
  EXPECT_EQ(listing->entries[0].path(), dir.path().string());
  EXPECT_EQ(listing->entries[1].path(), file);

  // The script prints nothing for this file, which is read as having no package.
  testing::write_file(dir / "orphan", "");
  Result<PlaceListing> none = list_read_only_place(dir / "orphan" / "@package", english());
  ASSERT_FALSE(none);
  EXPECT_EQ(tr(message_of(none.error()).key, message_of(none.error()).args),
            (dir / "orphan").string() + " belongs to no package");
}

TEST(PlainFolders, TheRootHasNoWayUp) {
  // The root is its own parent, so a ".." there would lead nowhere.
  Result<PlaceListing> root = list_read_only_place("/", english());
  ASSERT_TRUE(root);
  for (const FolderEntry& e : root->entries) EXPECT_NE(e.name, "..");
}

}  // namespace
}  // namespace quendral::history
