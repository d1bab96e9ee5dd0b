#include "core/replace/replace_apply.h"

#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>

#include "app/shell/undo_job.h"
#include "core/fs/pinned_dir.h"
#include "core/fs/replace_backups.h"
#include "core/fs/undo_list.h"
#include "core/fs/walk_limits.h"
#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "core/replace/replace_plan.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

std::vector<fs::path> replace_backup_folders(const fs::path& tmp) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(tmp))
    if (e.path().filename().native().starts_with("quendral-replace-")) out.push_back(e.path());
  return out;
}

std::vector<std::string> rendered_lines(const std::vector<Message>& lines) {
  std::vector<std::string> out;
  for (const Message& m : lines) out.push_back(render(m));
  return out;
}

std::vector<std::string> rendered_lines(const LeftOutList& list) {
  std::vector<std::string> out;
  for (const LeftOutEntry& e : list.entries) out.push_back(e.path.filename().string() + ": " + render(e.message));
  return out;
}

UndoDone undo_replace_entry(UndoEntry entry) {
  auto [sender, receiver] = make_channel<FileOpEvent>();
  undo_job(std::move(entry), std::move(sender));
  UndoDone done;
  FileOpEvent event;
  while (receiver.recv_for(event, std::chrono::milliseconds(5000)) == RecvStatus::Value)
    if (auto* d = std::get_if<UndoDone>(&event)) done = std::move(*d);
  return done;
}

// Three files with foo in a folder; backups go to a private TMPDIR.
class ReplaceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en-GB");
    tree = scratch.path() / "tree";
    tmp = scratch.path() / "tmp";
    fs::create_directories(tree / "sub");
    fs::create_directories(tmp);
    ::chmod(tmp.c_str(), 0700);
    env.set("TMPDIR", tmp.string());
    write_file(tree / "a.txt", "foo\n");
    write_file(tree / "b.txt", "one foo\ntwo foo\r\nthree foo\r\n");
    write_file(tree / "sub" / "c.txt", "x foo y");
  }

  ReplacePlan plan(ReplaceQuery q, std::vector<fs::path> items = {}) {
    if (items.empty()) items = {tree};
    auto p = plan_replace(items, q, stop, progress);
    EXPECT_TRUE(p.ok());
    return p.ok() ? std::move(*p) : ReplacePlan{};
  }

  ApplyOutcome apply(const ReplacePlan& p, std::vector<FileTicks> ticks) {
    auto out = apply_replace(p, ticks, stop, progress);
    EXPECT_TRUE(out.ok());
    return out.ok() ? std::move(*out) : ApplyOutcome{};
  }

  static std::vector<FileTicks> all_of(const ReplacePlan& p) {
    std::vector<FileTicks> ticks;
    for (std::size_t i = 0; i < p.files.size(); ++i) ticks.push_back(FileTicks{{}, i});
    return ticks;
  }

  testing::ScratchDir scratch;
  testing::ScopedEnv env;
  fs::path tree;
  fs::path tmp;
  StopFlag stop;
  ReplaceProgress progress;
  const ReplaceQuery foo_bar{"foo", "bar", false, true, false};
};

TEST_F(ReplaceFiles, UntickedChangeStaysAndUndoPutsEveryByteBack) {
  ReplacePlan p = plan(foo_bar);
  ASSERT_EQ(p.files.size(), 3u);
  EXPECT_EQ(p.files[1].path, tree / "b.txt");
  ASSERT_EQ(p.files[1].changes.size(), 3u);
  EXPECT_EQ(p.files[1].changes[1].line, 2u);
  EXPECT_EQ(p.files[1].changes[1].before, "two foo");
  EXPECT_EQ(p.files[1].changes[1].after, "two bar");
  EXPECT_EQ(progress.changes.load(), 5u);
  const std::string b_before = read_file(tree / "b.txt");

  std::vector<FileTicks> ticks = all_of(p);
  ticks[1].unticked = {1};
  ApplyOutcome out = apply(p, ticks);
  EXPECT_TRUE(out.failures.empty()) << ::testing::PrintToString(rendered_lines(out.failures));
  EXPECT_EQ(out.replaced, 4u);
  EXPECT_EQ(out.written, 3u);
  EXPECT_EQ(read_file(tree / "a.txt"), "bar\n");
  EXPECT_EQ(read_file(tree / "b.txt"), "one bar\ntwo foo\r\nthree bar\r\n");
  EXPECT_EQ(read_file(tree / "sub" / "c.txt"), "x bar y");

  // One private backup folder with its lock held.
  std::vector<fs::path> folders = replace_backup_folders(tmp);
  ASSERT_EQ(folders.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::lstat(folders[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  int fd = ::open((folders[0] / ".lock").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  ASSERT_EQ(out.undo.kind, UndoKind::Replace);
  EXPECT_EQ(undo_entry_paths(out.undo), (std::vector<fs::path>{tree / "a.txt", tree / "b.txt", tree / "sub" / "c.txt"}));

  UndoDone done = undo_replace_entry(out.undo);
  EXPECT_TRUE(done.left.empty()) << ::testing::PrintToString(rendered_lines(done.left));
  EXPECT_EQ(read_file(tree / "a.txt"), "foo\n");
  EXPECT_EQ(read_file(tree / "b.txt"), b_before);
  EXPECT_EQ(read_file(tree / "sub" / "c.txt"), "x foo y");
  EXPECT_TRUE(replace_backup_folders(tmp).empty());
}

// The old bytes are kept as the replaced file itself when the backup
// folder shares its file system, and as a private copy when it does not;
// either way the undo puts them back.
TEST_F(ReplaceFiles, TheBackupIsTheOldFileOnOneDiskAndACopyAcrossDisks) {
  struct Case {
    const char* name;
    fs::path tmp_base;
  };
  testing::ScratchDir shm(fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
  for (const Case& c : {Case{"beside the tree", scratch.path()}, Case{"on /dev/shm", shm.path()}}) {
    SCOPED_TRACE(c.name);
    fs::path backups = c.tmp_base / "backups";
    fs::create_directories(backups);
    ::chmod(backups.c_str(), 0700);
    env.set("TMPDIR", backups.string());
    write_file(tree / "a.txt", "foo\n");
    ::chmod((tree / "a.txt").c_str(), 0640);
    struct stat before {}, tree_st {}, backups_st {};
    ASSERT_EQ(::lstat((tree / "a.txt").c_str(), &before), 0);
    ASSERT_EQ(::lstat(tree.c_str(), &tree_st), 0);
    ASSERT_EQ(::lstat(backups.c_str(), &backups_st), 0);
    const bool one_disk = tree_st.st_dev == backups_st.st_dev;
    if (!one_disk && c.tmp_base == scratch.path()) FAIL() << "a scratch folder spans two disks";

    ReplacePlan p = plan(foo_bar, {tree / "a.txt"});
    ApplyOutcome out = apply(p, all_of(p));
    ASSERT_EQ(out.written, 1u) << ::testing::PrintToString(rendered_lines(out.failures));
    ASSERT_EQ(out.undo.items.size(), 1u);
    // On a shelf of the apply's private folder.
    const fs::path kept = out.undo.items[0].from;
    EXPECT_EQ(kept.parent_path().parent_path().parent_path(), backups);
    struct stat shelf {};
    ASSERT_EQ(::lstat(kept.parent_path().c_str(), &shelf), 0);
    EXPECT_EQ(shelf.st_mode & 07777, 0700u);
    EXPECT_EQ(read_file(kept), "foo\n");
    EXPECT_EQ(read_file(tree / "a.txt"), "bar\n");
    struct stat backup {}, now {};
    ASSERT_EQ(::lstat(kept.c_str(), &backup), 0);
    ASSERT_EQ(::lstat((tree / "a.txt").c_str(), &now), 0);
    EXPECT_EQ(backup.st_nlink, 1u);
    EXPECT_EQ(now.st_nlink, 1u);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_NE(now.st_ino, before.st_ino);
    EXPECT_EQ(backup.st_mode & 07777, 0600u);
    if (one_disk) {
      EXPECT_EQ(backup.st_ino, before.st_ino);
    } else {
      EXPECT_NE(backup.st_ino, before.st_ino);
    }

    UndoDone done = undo_replace_entry(out.undo);
    EXPECT_TRUE(done.left.empty()) << ::testing::PrintToString(rendered_lines(done.left));
    EXPECT_EQ(read_file(tree / "a.txt"), "foo\n");
    EXPECT_TRUE(replace_backup_folders(backups).empty());
  }
}

// The written file keeps the permission bits of the one it replaces,
// whatever the umask takes from a file made new.
TEST_F(ReplaceFiles, TheWrittenFileKeepsItsPermissionBits) {
  const ::mode_t old_mask = ::umask(0077);
  for (std::uint32_t mode : {0644u, 0640u, 0604u, 0666u, 0600u, 01644u}) {
    SCOPED_TRACE(mode);
    write_file(tree / "a.txt", "foo\n");
    ASSERT_EQ(::chmod((tree / "a.txt").c_str(), mode), 0);
    ReplacePlan p = plan(foo_bar, {tree / "a.txt"});
    ApplyOutcome out = apply(p, all_of(p));
    ASSERT_EQ(out.written, 1u) << ::testing::PrintToString(rendered_lines(out.failures));
    struct stat now {};
    ASSERT_EQ(::lstat((tree / "a.txt").c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, mode);
    EXPECT_EQ(read_file(tree / "a.txt"), "bar\n");
    drop_replace_undo_backups(out.undo);
  }
  ::umask(old_mask);
}

// A file made before its folder had a default ACL: its replacement would
// come with an entry of its own, so it is left as it is, and nothing else
// is left behind in the folder.
TEST_F(ReplaceFiles, AFolderWhoseNewFilesGetAnAclIsLeftAlone) {
  acl_t def = ::acl_from_text("u::rwx,g::r-x,o::r-x,u:4321:rw-,m::rwx");
  ASSERT_NE(def, nullptr);
  const int set = ::acl_set_file((tree / "sub").c_str(), ACL_TYPE_DEFAULT, def);
  ::acl_free(def);
  if (set != 0) GTEST_SKIP() << "no ACLs here";
  ReplacePlan p = plan(foo_bar, {tree / "sub"});
  ASSERT_EQ(p.files.size(), 1u);
  ApplyOutcome out = apply(p, all_of(p));
  EXPECT_EQ(out.written, 0u);
  EXPECT_EQ(rendered_lines(out.failures),
            std::vector<std::string>{(tree / "sub" / "c.txt").string() + ": " + render(Message("pinned.extra"))});
  EXPECT_EQ(read_file(tree / "sub" / "c.txt"), "x foo y");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(tree / "sub")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"c.txt"});
}

// Lowers this process's soft limit of open files for a test's time.
class LowDescriptorLimit {
 public:
  explicit LowDescriptorLimit(rlim_t most) {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &before_), 0);
    rlimit low = before_;
    low.rlim_cur = std::min(before_.rlim_cur, most);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  }
  ~LowDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &before_); }
  LowDescriptorLimit(const LowDescriptorLimit&) = delete;
  LowDescriptorLimit& operator=(const LowDescriptorLimit&) = delete;

 private:
  rlimit before_{};
};

// More files than one batch writes at a time: every batch is written, the
// files changed after the plan are named in walk order, and one undo puts
// every file back.
TEST_F(ReplaceFiles, ManyFilesAreWrittenBatchAfterBatch) {
  // A batch holds the files of as many folders as a quarter of the open
  // files allowed: 16 with 64 of them. Two files a folder spread these
  // over three batches, each with its folders written side by side.
  const LowDescriptorLimit low(64);
  fs::remove_all(tree);
  const std::size_t count = 4 * walk_depth_limit() + 7;
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < count; ++i) {
    char name[48];  // room for two 20-digit numbers
    std::snprintf(name, sizeof name, "d%03zu/f%05zu.txt", i / 2, i);
    files.push_back(tree / name);
    fs::create_directories(files.back().parent_path());
    write_file(files.back(), "line " + std::to_string(i) + " foo\n");
  }
  ReplacePlan p = plan(foo_bar);
  ASSERT_EQ(p.files.size(), count);
  const std::vector<std::size_t> edited{3, count - 2};
  for (std::size_t i : edited) write_file(files[i], "line " + std::to_string(i) + " fox\n");

  ApplyOutcome out = apply(p, all_of(p));
  EXPECT_EQ(out.written, count - edited.size());
  EXPECT_EQ(rendered_lines(out.failures),
            (std::vector<std::string>{files[edited[0]].string() + ": Not the same file any more: left as it is.",
                                      files[edited[1]].string() + ": Not the same file any more: left as it is."}));
  for (std::size_t i = 0; i < count; ++i) {
    const bool was_edited = i == edited[0] || i == edited[1];
    EXPECT_EQ(read_file(files[i]), "line " + std::to_string(i) + (was_edited ? " fox\n" : " bar\n")) << i;
  }
  std::vector<fs::path> written;
  for (const UndoItem& item : out.undo.items) written.push_back(item.to);
  EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));

  UndoDone done = undo_replace_entry(out.undo);
  EXPECT_TRUE(done.left.empty()) << ::testing::PrintToString(rendered_lines(done.left));
  for (std::size_t i = 0; i < count; ++i) {
    const bool was_edited = i == edited[0] || i == edited[1];
    EXPECT_EQ(read_file(files[i]), "line " + std::to_string(i) + (was_edited ? " fox\n" : " foo\n")) << i;
  }
  EXPECT_TRUE(replace_backup_folders(tmp).empty());
}

// A process with few descriptors left, here a few folders of many files:
// the files are written side by side by no more threads than the
// descriptors left allow, however many processors there are, and none
// fails for want of one.
TEST_F(ReplaceFiles, FewDescriptorsLeftStillWriteEveryFile) {
  const LowDescriptorLimit low(64);
  std::vector<PinnedFd> held;  // what the rest of a program holds open
  while (free_descriptors().value_or(0) > 20) held.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(free_descriptors(), 20u);
  fs::remove_all(tree);
  constexpr std::size_t kCount = 256;
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < kCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "d%zu/f%03zu.txt", i % 4, i);
    files.push_back(tree / name);
    fs::create_directories(files.back().parent_path());
    write_file(files.back(), "line foo " + std::to_string(i) + "\n");
  }
  ReplacePlan p = plan(foo_bar);
  ASSERT_EQ(p.files.size(), kCount);
  ApplyOutcome out = apply(p, all_of(p));
  EXPECT_EQ(out.written, kCount);
  EXPECT_EQ(rendered_lines(out.failures), std::vector<std::string>{});
  for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(read_file(files[i]), "line bar " + std::to_string(i) + "\n") << i;
  EXPECT_TRUE(undo_replace_entry(out.undo).left.empty());
  EXPECT_EQ(read_file(files[7]), "line foo 7\n");
}

// A new text of exactly 16 MiB may be written; one byte more is refused
// in the plan.
TEST_F(ReplaceFiles, TheNewTextMayReachSixteenMegabytesAndNoMore) {
  fs::remove_all(tree);
  fs::create_directories(tree);
  std::string text(kReplaceTextMax - 10, 'x');
  text.replace(100, 3, "foo");
  write_file(tree / "big.txt", text);
  for (std::size_t grow : {10u, 11u}) {
    SCOPED_TRACE(grow);
    ReplacePlan p = plan(ReplaceQuery{"foo", "foo" + std::string(grow, 'y'), false, true, false});
    if (grow == 10) {
      EXPECT_EQ(p.files.size(), 1u);
      EXPECT_TRUE(p.left_out.entries.empty());
    } else {
      EXPECT_TRUE(p.files.empty());
      EXPECT_EQ(rendered_lines(p.left_out), std::vector<std::string>{"big.txt: " + render(too_big_after_replace())});
    }
  }
}

TEST_F(ReplaceFiles, AFileEditedAfterThePlanIsLeftAndTheOthersWritten) {
  ReplacePlan p = plan(foo_bar);
  ASSERT_EQ(p.files.size(), 3u);
  // Same size, one byte different.
  write_file(tree / "a.txt", "fox\n");
  ApplyOutcome out = apply(p, all_of(p));
  EXPECT_EQ(rendered_lines(out.failures),
            std::vector<std::string>{(tree / "a.txt").string() + ": Not the same file any more: left as it is."});
  EXPECT_EQ(read_file(tree / "a.txt"), "fox\n");
  EXPECT_EQ(read_file(tree / "sub" / "c.txt"), "x bar y");
  EXPECT_EQ(out.written, 2u);
  // The file is changed again after the apply: its undo leaves it, and
  // the copy of its old text with it.
  write_file(tree / "sub" / "c.txt", "mine");
  fs::path copy;
  for (const UndoItem& item : out.undo.items)
    if (item.to == tree / "sub" / "c.txt") copy = item.from;
  ASSERT_FALSE(copy.empty());
  UndoDone done = undo_replace_entry(out.undo);
  EXPECT_EQ(rendered_lines(done.left),
            std::vector<std::string>{(tree / "sub" / "c.txt").string() +
                                     ": Not the same file any more: left as it is. The text it had before the "
                                     "replace is kept in " + copy.string() + "."});
  EXPECT_EQ(read_file(tree / "sub" / "c.txt"), "mine");
  EXPECT_EQ(read_file(copy), "x foo y");
  EXPECT_EQ(read_file(tree / "b.txt"), "one foo\ntwo foo\r\nthree foo\r\n");
}

// Small files are hashed a few together, a large one on its own: among
// them, only the one edited after the plan is left, and the undo puts back
// each of the others byte for byte.
TEST_F(ReplaceFiles, FilesOfEverySizeAreCheckedOneByOne) {
  fs::remove_all(tree);
  fs::create_directories(tree);
  const std::string large = "foo " + std::string(40 * 1024, 'x') + " foo\n";
  const std::vector<std::pair<std::string, std::string>> files{
      {"1.txt", "one foo\n"}, {"2.txt", large}, {"3.txt", "three foo\n"}, {"4.txt", "four foo\n"},
      {"5.txt", "five foo\n"}};
  for (const auto& [name, text] : files) write_file(tree / name, text);
  ReplacePlan p = plan(foo_bar);
  ASSERT_EQ(p.files.size(), files.size());
  write_file(tree / "4.txt", "four fox\n");

  ApplyOutcome out = apply(p, all_of(p));
  EXPECT_EQ(rendered_lines(out.failures),
            std::vector<std::string>{(tree / "4.txt").string() + ": Not the same file any more: left as it is."});
  EXPECT_EQ(out.written, files.size() - 1);
  EXPECT_EQ(read_file(tree / "2.txt"), "bar " + std::string(40 * 1024, 'x') + " bar\n");
  EXPECT_EQ(read_file(tree / "5.txt"), "five bar\n");
  EXPECT_EQ(read_file(tree / "4.txt"), "four fox\n");

  UndoDone done = undo_replace_entry(out.undo);
  EXPECT_TRUE(done.left.empty()) << ::testing::PrintToString(rendered_lines(done.left));
  for (const auto& [name, text] : files) EXPECT_EQ(read_file(tree / name), name == "4.txt" ? "four fox\n" : text) << name;
}

// Whatever takes a planned file's name after the plan is not the file
// planned: it is left as it is, no link is followed, and the other files
// are written.
TEST_F(ReplaceFiles, WhatTakesAPlannedFilesPlaceIsLeftAlone) {
  struct Case {
    const char* name;
    void (*put)(const fs::path& at, const fs::path& other);
  };
  const Case cases[] = {
      {"a link to another file", [](const fs::path& at, const fs::path& other) {
         fs::remove(at);
         fs::create_symlink(other, at);
       }},
      {"another file with the same bytes", [](const fs::path& at, const fs::path&) {
         // Made while the planned one still lives, so that it cannot get
         // its inode number.
         write_file(at.parent_path() / "new", "foo\n");
         fs::rename(at.parent_path() / "new", at);
       }},
      {"a folder", [](const fs::path& at, const fs::path&) {
         fs::remove(at);
         fs::create_directory(at);
       }},
  };
  const fs::path other = scratch.path() / "other.txt";
  const fs::path taken = tree / "sub" / "c.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(other, "foo\n");
    // Planned file by file, and in a folder walked.
    for (const std::vector<fs::path>& items : {std::vector<fs::path>{taken, tree / "sub" / "d.txt"},
                                               std::vector<fs::path>{tree / "sub"}}) {
      std::error_code ec;
      fs::remove_all(taken, ec);
      write_file(taken, "foo\n");
      write_file(tree / "sub" / "d.txt", "x foo y");
      ReplacePlan p = plan(foo_bar, items);
      ASSERT_EQ(p.files.size(), 2u);
      c.put(taken, other);
      ApplyOutcome out = apply(p, all_of(p));
      EXPECT_EQ(rendered_lines(out.failures),
                std::vector<std::string>{taken.string() + ": Not the same file any more: left as it is."});
      EXPECT_EQ(out.written, 1u);
      EXPECT_EQ(read_file(other), "foo\n");
      EXPECT_EQ(read_file(tree / "sub" / "d.txt"), "x bar y");
      drop_replace_undo_backups(out.undo);
    }
  }
}

TEST_F(ReplaceFiles, NothingWrittenLeavesNoBackupFolder) {
  ReplacePlan p = plan(foo_bar);
  std::vector<FileTicks> ticks{{{0}, 0}};  // the one change of a.txt unticked
  ApplyOutcome out = apply(p, ticks);
  EXPECT_EQ(out.written, 0u);
  EXPECT_TRUE(out.failures.empty());
  EXPECT_TRUE(out.undo.items.empty());
  fs::remove(tree / "sub" / "c.txt");
  out = apply(p, {{{}, 2}});
  EXPECT_EQ(out.written, 0u);
  EXPECT_EQ(rendered_lines(out.failures),
            std::vector<std::string>{(tree / "sub" / "c.txt").string() + ": Not the same file any more: left as it is."});
  EXPECT_TRUE(replace_backup_folders(tmp).empty());
}

TEST_F(ReplaceFiles, WhatThePlanLeavesOut) {
  fs::create_directories(tree / ".git");
  write_file(tree / ".git" / "config", "foo");
  write_file(tree / "ro.txt", "foo");
  ::chmod((tree / "ro.txt").c_str(), 0444);
  write_file(tree / "theirs.txt", "foo");
  ASSERT_EQ(::chown((tree / "theirs.txt").c_str(), 4321, 4321), 0);
  write_file(tree / "bin.dat", std::string("foo\0", 4));
  fs::create_symlink(tree / "a.txt", tree / "link.txt");
  ::link((tree / "a.txt").c_str(), (tree / "hard.txt").c_str());
  ReplacePlan p = plan(foo_bar);
  std::vector<std::string> files;
  for (const PlannedFile& f : p.files) files.push_back(f.path.filename().string());
  EXPECT_EQ(files, (std::vector<std::string>{"b.txt", "c.txt"}));
  EXPECT_EQ(rendered_lines(p.left_out), (std::vector<std::string>{
                                      "a.txt: A hard link: left as it is, so its other names do not change too.",
                                      "hard.txt: A hard link: left as it is, so its other names do not change too.",
                                      "link.txt: A link: left as it is, and not followed.",
                                      "ro.txt: Read-only: left as it is.",
                                      "theirs.txt: Another user's file: left as it is, so it stays theirs.",
                                  }));
  EXPECT_EQ(p.not_text, 1u);
}

// A file given to another user after the plan, or after the apply, stays
// theirs: the apply does not write it, the undo does not put it back, and
// each says why.
TEST_F(ReplaceFiles, AFileGivenToAnotherUserIsNeitherWrittenNorPutBack) {
  const std::string theirs = ": Another user's file: left as it is, so it stays theirs.";
  ReplacePlan p = plan(foo_bar);
  ASSERT_EQ(p.files.size(), 3u);
  if (::chown((tree / "a.txt").c_str(), 4321, 4321) != 0) GTEST_SKIP() << "giving a file away needs root";
  ::chmod((tree / "a.txt").c_str(), 0666);
  ApplyOutcome out = apply(p, all_of(p));
  EXPECT_EQ(rendered_lines(out.failures), std::vector<std::string>{(tree / "a.txt").string() + theirs});
  EXPECT_EQ(read_file(tree / "a.txt"), "foo\n");
  EXPECT_EQ(out.written, 2u);

  ASSERT_EQ(::chown((tree / "b.txt").c_str(), 4321, 4321), 0);
  ::chmod((tree / "b.txt").c_str(), 0666);
  fs::path copy;
  for (const UndoItem& item : out.undo.items)
    if (item.to == tree / "b.txt") copy = item.from;
  UndoDone done = undo_replace_entry(out.undo);
  EXPECT_EQ(rendered_lines(done.left),
            std::vector<std::string>{(tree / "b.txt").string() + theirs +
                                     " The text it had before the replace is kept in " + copy.string() + "."});
  struct stat st {};
  ASSERT_EQ(::stat((tree / "b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(read_file(tree / "b.txt"), "one bar\ntwo bar\r\nthree bar\r\n");
  EXPECT_EQ(read_file(tree / "sub" / "c.txt"), "x foo y");
}

TEST_F(ReplaceFiles, AReplaceOverTheTemporaryFolderLeavesEarlierBackupsAlone) {
  // An earlier replace kept its backup in the folder now searched.
  env.set("TMPDIR", tree.string());
  ReplacePlan first = plan(foo_bar, {tree / "a.txt"});
  ApplyOutcome out = apply(first, all_of(first));
  ASSERT_EQ(out.written, 1u);
  write_file(tree / ".a.txt.quendral-1-2.tmp", "foo");
  fs::create_directories(tree / ".quendral-sync-20260101-000000-1-0");
  write_file(tree / ".quendral-sync-20260101-000000-1-0" / "kept", "foo");

  ReplacePlan second = plan(ReplaceQuery{"bar", "baz", false, true, false});
  std::vector<std::string> files;
  for (const PlannedFile& f : second.files) files.push_back(f.path.filename().string());
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt"}));
  ReplacePlan third = plan(foo_bar);
  std::vector<std::string> found;
  for (const PlannedFile& f : third.files) found.push_back(f.path.lexically_relative(tree).string());
  EXPECT_EQ(found, (std::vector<std::string>{"b.txt", "sub/c.txt"}));
  UndoDone done = undo_replace_entry(out.undo);
  EXPECT_TRUE(done.left.empty());
  EXPECT_EQ(read_file(tree / "a.txt"), "foo\n");
}

TEST_F(ReplaceFiles, APlanEndsAtTwentyThousandChanges) {
  fs::remove_all(tree);
  fs::create_directories(tree);
  std::string many;
  for (int i = 0; i < 25000; ++i) many += "foo\n";
  write_file(tree / "a.txt", many);
  write_file(tree / "b.txt", "foo");
  ReplacePlan p = plan(foo_bar);
  ASSERT_EQ(p.files.size(), 1u);
  EXPECT_EQ(p.files[0].changes.size(), kReplacePlanMaxChanges);
  EXPECT_EQ(p.files[0].changes.back().line, kReplacePlanMaxChanges);
  EXPECT_TRUE(p.full);
  EXPECT_EQ(p.looked, 1u);  // b.txt is never read
  // The apply writes the planned 20,000 and leaves the rest as they were.
  ApplyOutcome out = apply(p, all_of(p));
  EXPECT_EQ(out.replaced, kReplacePlanMaxChanges);
  const std::string now = read_file(tree / "a.txt");
  EXPECT_EQ(now.find("foo"), 20000u * 4u);

  // Two files that each fit alone: the first whole, the second up to the
  // limit, however the two were read side by side.
  std::string half;
  for (int i = 0; i < 15000; ++i) half += "foo\n";
  write_file(tree / "a.txt", half);
  write_file(tree / "b.txt", half);
  p = plan(foo_bar);
  ASSERT_EQ(p.files.size(), 2u);
  EXPECT_EQ(p.files[0].changes.size(), 15000u);
  EXPECT_EQ(p.files[1].changes.size(), 5000u);
  EXPECT_EQ(p.files[1].changes.back().line, 5000u);
  EXPECT_TRUE(p.full);
}

TEST_F(ReplaceFiles, AWindows1252FileStaysWindows1252OrIsLeftOut) {
  write_file(tree / "a.txt", "caf\xe9 foo\r\n");
  ReplacePlan p = plan(ReplaceQuery{"foo", "\xc2\xa3", false, true, false}, {tree / "a.txt"});  // the pound sign
  ASSERT_EQ(p.files.size(), 1u);
  ApplyOutcome out = apply(p, all_of(p));
  EXPECT_EQ(out.written, 1u);
  EXPECT_EQ(read_file(tree / "a.txt"), "caf\xe9 \xa3\r\n");
  ReplacePlan arrow = plan(ReplaceQuery{"caf", "\xe2\x86\x92", false, true, false}, {tree / "a.txt"});
  EXPECT_TRUE(arrow.files.empty());
  EXPECT_EQ(rendered_lines(arrow.left_out),
            std::vector<std::string>{"a.txt: The file is in Windows-1252, which has no \xe2\x86\x92: left as it is."});
}

TEST_F(ReplaceFiles, DroppingTheUndoEntryLetsGoOfItsBackups) {
  ReplacePlan p = plan(foo_bar);
  ApplyOutcome out = apply(p, all_of(p));
  ASSERT_EQ(replace_backup_folders(tmp).size(), 1u);
  fs::path folder = replace_backup_folders(tmp)[0];
  drop_replace_undo_backups(out.undo);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(read_file(tree / "a.txt"), "bar\n");
}

TEST_F(ReplaceFiles, TheSweepTakesOnlyOldUnheldFoldersOfTheUser) {
  auto leftover = [&](const std::string& name, bool old) {
    fs::path f = tmp / name;
    fs::create_directories(f);
    write_file(f / ".lock", "");
    write_file(f / "0", "x");
    if (old) {
      timespec times[2] = {{1000, 0}, {1000, 0}};
      ::utimensat(AT_FDCWD, (f / ".lock").c_str(), times, 0);
    }
    return f;
  };
  fs::path old_one = leftover("quendral-replace-999999-0123456789abcdef", true);
  fs::path young = leftover("quendral-replace-999998-0123456789abcdef", false);
  fs::path theirs = leftover("quendral-replace-999997-0123456789abcdef", true);
  ASSERT_EQ(::chown(theirs.c_str(), 4321, 4321), 0);
  fs::path held = leftover("quendral-replace-999996-0123456789abcdef", true);
  int fd = ::open((held / ".lock").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  // A second open file description holds the lock as another process would.
  sweep_replace_backups();
  ::close(fd);
  EXPECT_FALSE(fs::exists(old_one));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(theirs));
  EXPECT_TRUE(fs::exists(held));
}

}  // namespace
}  // namespace quendral
