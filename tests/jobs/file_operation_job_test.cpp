#include "app/shell/file_operation_job.h"

#include <gtest/gtest.h>

#include "tests/support/file_io.h"
#include "core/fs/operation_texts.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "core/fs/copy_engine.h"
#include "core/fs/path_facts.h"
#include "core/archive/archive_provider.h"
#include "core/places/place_refusals.h"
#include "core/i18n/render.h"
#include "tests/archive/made_archives.h"
#include "tests/archive/tar_stream.h"
#include "tests/support/scoped_place_provider.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::write_file;
using testing::read_file;
using testing::ScopedEnv;
using testing::ScratchDir;


std::string key_of(const Error& e) {
  for (const Error* at = &e; at != nullptr; at = at->cause())
    if (at->kind() == ErrorKind::Message) return at->msg().key;
  return e.detail();
}

// What one run of the job said, in order.
struct JobRun {
  std::vector<std::uint64_t> progress;
  std::vector<FileOpDone> dones;
  const FileOpDone& done() const { return dones.at(0); }
  std::optional<std::string> stop_text() const {
    if (!done().stop_text) return std::nullopt;
    return render(*done().stop_text);
  }
  std::vector<std::pair<fs::path, fs::path>> recorded() const {
    std::vector<std::pair<fs::path, fs::path>> out;
    for (const UndoItem& item : done().entry.items) out.emplace_back(item.from, item.to);
    return out;
  }
};

JobRun run_job(FileOpKind kind, std::vector<fs::path> items, fs::path dest, StopFlag stop = {},
            std::optional<std::string> password = std::nullopt, TempFolderRecorder temp_folders = {}) {
  auto [sender, receiver] = make_channel<FileOpEvent>();
  file_operation_job(FileOpJob{std::move(sender), std::move(items), std::move(dest), std::move(password), stop, kind,
                               std::move(temp_folders)});
  JobRun run;
  FileOpEvent event;
  bool done_seen = false;
  while (receiver.try_recv(event) == RecvStatus::Value) {
    EXPECT_FALSE(done_seen) << "an event after Done";
    if (auto* p = std::get_if<FileOpProgress>(&event)) run.progress.push_back(p->position);
    if (auto* d = std::get_if<FileOpDone>(&event)) {
      run.dones.push_back(std::move(*d));
      done_seen = true;
    }
  }
  EXPECT_TRUE(receiver.closed());
  EXPECT_EQ(run.dones.size(), 1u);
  return run;
}

using testing::ScopedPlaceProvider;

// An archive whose members the job copies out; the copy of `trigger` is where
// the user presses stop.
class StoppingArchives : public ArchivePlaces {
 public:
  int order() const override { return ArchivePlaces::order() - 1; }
  mutable StopFlag stop;
  std::string trigger;
  enum class Then { Stopped, Fails, Succeeds } then = Then::Stopped;  // what the stopped copy ends with
  Status extract_member(const fs::path&, const std::string& member, const fs::path& target,
                        const std::optional<std::string>&, bool) const override {
    write_file(target, "partial");
    if (member != trigger) return {};
    stop.request();
    if (then == Then::Fails) return Error::os(EIO, target.string());
    if (then == Then::Succeeds) return {};
    return stopped_io_error();
  }
};

class FileOperationBody : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(FileOperationBody, CopiesReportEachItemAndRecordOnlyNewCopies) {
  fs::create_directory(dir / "out");
  for (const char* name : {"a", "b", "c"}) write_file(dir / name, name);
  write_file(dir / "out/b", "already");
  JobRun run = run_job(FileOpKind::Copy, {dir / "a", dir / "b", dir / "c"}, dir / "out");
  EXPECT_EQ(run.progress, (std::vector<std::uint64_t>{0, 1, 2}));
  ASSERT_EQ(run.done().failures.size(), 1u);
  EXPECT_EQ(run.done().failures[0].path, dir / "b");
  EXPECT_EQ(key_of(run.done().failures[0].error), "err.exists");
  EXPECT_FALSE(run.done().stop_text);
  EXPECT_EQ(run.recorded(), (std::vector<std::pair<fs::path, fs::path>>{{dir / "a", dir / "out/a"},
                                                                      {dir / "c", dir / "out/c"}}));
  EXPECT_EQ(run.done().entry.kind, UndoKind::Copy);
  EXPECT_EQ(read_file(dir / "out/b"), "already");
}

TEST_F(FileOperationBody, AStopMidWaySaysHowFarTheJobGot) {
  auto archives = std::make_shared<StoppingArchives>();
  ScopedPlaceProvider in_archives(archives);
  write_file(dir / "pack.zip", "");
  fs::create_directory(dir / "out");
  std::vector<fs::path> items;
  for (const char* name : {"m0", "m1", "m2", "m3", "m4"}) items.push_back(dir / "pack.zip" / name);

  using Then = StoppingArchives::Then;
  struct Case {
    const char* what;
    const char* trigger;
    Then then;
    std::size_t progress;
    std::size_t failures;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      // The stop itself: item 2 is neither done nor failed.
      {"stopped inside the copy", "m2", Then::Stopped, 3, 0, "Stopped: 2 of 5 copied"},
      // An ordinary error while the flag is set: recorded, then the stop.
      {"failed while stopping", "m2", Then::Fails, 3, 1, "Stopped: 2 of 5 copied"},
      // The stop came too late to hold anything back.
      {"the last item finishes", "m4", Then::Succeeds, 5, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    archives->stop = StopFlag();
    archives->trigger = c.trigger;
    archives->then = c.then;
    JobRun run = run_job(FileOpKind::Copy, items, dir / "out", archives->stop);
    // The first item while the pass runs, then the last one it reached.
    EXPECT_EQ(run.progress, (std::vector<std::uint64_t>{0, c.progress - 1}));
    EXPECT_EQ(run.done().failures.size(), c.failures);
    EXPECT_EQ(run.stop_text(), c.text);
    // The copy cut short stays undoable beside the finished ones.
    EXPECT_EQ(run.recorded().size(), c.progress);
    EXPECT_EQ(run.recorded().back().second, dir / "out" / c.trigger);
  }
  EXPECT_TRUE(stands(dir / "out/m4"));
}

// Several members of one real archive copied out as F5 copies a selection:
// each item gets its own answer, modes and links are kept as one member at
// a time keeps them, and only what was selected lands.
TEST_F(FileOperationBody, SelectedMembersOfAnArchiveComeOutEachWithItsOwnAnswer) {
  fs::create_directories(dir / "src/docs");
  write_file(dir / "src/a.txt", "alpha");
  ::chmod((dir / "src/a.txt").c_str(), 0640);
  write_file(dir / "src/docs/b.txt", "beta");
  fs::create_symlink("b.txt", dir / "src/docs/in");
  fs::create_symlink("../../outside", dir / "src/docs/out");
  write_file(dir / "src/c.txt", "gamma");
  write_file(dir / "src/skip.txt", "skipped");
  const std::string in_src = "cd '" + (dir / "src").string() + "' && ";
  const std::string files = " a.txt docs c.txt skip.txt";
  ASSERT_TRUE(testing::run_shell(in_src + "tar -czf ../pack.tar.gz" + files));
  ASSERT_TRUE(testing::run_shell(in_src + "zip -q -r -y ../pack.zip" + files));
  ASSERT_TRUE(testing::run_shell(in_src + "7zz a -bso0 -bsp0 -snl ../pack.7z" + files + " >/dev/null"));
  const unsigned umask_now = ::umask(0);
  ::umask(umask_now);

  for (const char* name : {"pack.tar.gz", "pack.zip", "pack.7z"}) {
    SCOPED_TRACE(name);
    const fs::path archive = dir / name;
    const fs::path out = dir / (std::string(name) + ".out");
    fs::create_directory(out);
    write_file(out / "c.txt", "already");
    JobRun run = run_job(FileOpKind::Copy,
                         {archive / "a.txt", archive / "docs", archive / "c.txt", archive / "missing.txt"}, out);
    EXPECT_EQ(run.progress, (std::vector<std::uint64_t>{0, 3}));
    ASSERT_EQ(run.done().failures.size(), 2u);
    EXPECT_EQ(run.done().failures[0].path, archive / "c.txt");
    EXPECT_EQ(key_of(run.done().failures[0].error), "fileops.exists");
    EXPECT_EQ(run.done().failures[1].path, archive / "missing.txt");
    EXPECT_EQ(key_of(run.done().failures[1].error), "archive.member_missing");
    EXPECT_FALSE(run.done().stop_text);
    EXPECT_EQ(run.recorded(), (std::vector<std::pair<fs::path, fs::path>>{{archive / "a.txt", out / "a.txt"},
                                                                        {archive / "docs", out / "docs"}}));
    // The link that leads out of the destination stays in the archive.
    EXPECT_EQ(fs::read_symlink(out / "docs/in"), "b.txt");
    EXPECT_FALSE(testing::exists_nofollow(out / "docs/out"));
    EXPECT_FALSE(testing::exists_nofollow(out / "skip.txt"));
    EXPECT_FALSE(testing::exists_nofollow(out / "missing.txt"));
    EXPECT_EQ(read_file(out / "a.txt"), "alpha");
    EXPECT_EQ(read_file(out / "docs/in"), "beta");
    EXPECT_EQ(read_file(out / "c.txt"), "already");
    struct stat st {};
    ASSERT_EQ(::stat((out / "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u & ~umask_now);
  }
}

// Members of a compressed tar copied together into an empty folder are
// recorded for the undo as they stand, whether their time was kept as the
// archive gives it, left to the clock (none given) or lies past what every
// file system keeps; so the undo finds them untouched and takes them back.
TEST_F(FileOperationBody, MembersCopiedTogetherAreRecordedAsTheyStand) {
  auto with_time = [](testing::TarEntry entry, time_t mtime) {
    entry.mtime = mtime;
    return entry;
  };
  write_file(dir / "plain.tar",
             testing::tar_bytes({with_time(testing::file("kept.txt", "kept"), 1'600'000'000),
                                 with_time(testing::file("clock.txt", "no time"), 0),
                                 with_time(testing::file("late.txt", "far ahead"), 5'000'000'000),
                                 testing::file("docs/b.txt", "in a folder")}));
  ASSERT_TRUE(testing::run_shell("gzip -c '" + (dir / "plain.tar").string() + "' > '" + (dir / "pack.tar.gz").string() + "'"));
  const fs::path archive = dir / "pack.tar.gz";
  const fs::path out = dir / "out";
  fs::create_directory(out);
  JobRun run = run_job(FileOpKind::Copy,
                       {archive / "kept.txt", archive / "clock.txt", archive / "late.txt", archive / "docs"}, out);
  EXPECT_TRUE(run.done().failures.empty());
  ASSERT_EQ(run.recorded(), (std::vector<std::pair<fs::path, fs::path>>{{archive / "kept.txt", out / "kept.txt"},
                                                                      {archive / "clock.txt", out / "clock.txt"},
                                                                      {archive / "late.txt", out / "late.txt"},
                                                                      {archive / "docs", out / "docs"}}));
  for (const UndoItem& item : run.done().entry.items) {
    SCOPED_TRACE(item.to.string());
    ASSERT_TRUE(item.state);
    EXPECT_EQ(*item.state, path_state(item.to, true));
  }
  EXPECT_EQ(read_file(out / "late.txt"), "far ahead");
  EXPECT_EQ(run.done().entry.items[0].state->mtime_sec, 1'600'000'000);
}

// A selection that runs from members of a folder of the archive into an
// archive lying in that folder and back: each member comes out of the
// archive it lies in, the inner ones as their own bytes, not as the outer
// archive's members of that name.
TEST_F(FileOperationBody, MembersOfAnArchiveInsideTheArchiveComeOutOfIt) {
  ASSERT_TRUE(testing::run_python(dir.path(), R"PY(
import io, zipfile
inner = io.BytesIO()
with zipfile.ZipFile(inner, "w") as z:
    z.writestr("x.txt", "inner x")
    z.writestr("y.txt", "inner y")
with zipfile.ZipFile("outer.zip", "w") as z:
    z.writestr("docs/a.txt", "outer a")
    z.writestr("docs/in.zip", inner.getvalue())
    z.writestr("docs/b.txt", "outer b")
)PY"));
  const fs::path archive = dir / "outer.zip";
  const fs::path out = dir / "out";
  fs::create_directory(out);
  JobRun run = run_job(FileOpKind::Copy,
                       {archive / "docs/a.txt", archive / "docs/in.zip/x.txt", archive / "docs/b.txt",
                        archive / "docs/in.zip/y.txt", archive / "docs/in.zip"},
                       out);
  ASSERT_TRUE(run.done().failures.empty()) << run.done().failures[0].error.debug_text();
  EXPECT_EQ(testing::tree_below(out), (std::vector<std::string>{"a.txt", "b.txt", "in.zip", "x.txt", "y.txt"}));
  EXPECT_EQ(read_file(out / "a.txt"), "outer a");
  EXPECT_EQ(read_file(out / "x.txt"), "inner x");
  EXPECT_EQ(read_file(out / "b.txt"), "outer b");
  EXPECT_EQ(read_file(out / "y.txt"), "inner y");
  EXPECT_EQ(run.recorded().size(), 5u);
}

// A member that fails the pass over the archive fails alone: the others
// still come out, each the way a copy of one member takes.
TEST_F(FileOperationBody, ADamagedMemberFailsAloneWhenMembersComeOutTogether) {
  ASSERT_TRUE(testing::run_python(dir.path(), R"PY(
import zipfile
with zipfile.ZipFile("pack.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("one.txt", "first member")
    z.writestr("bad.txt", "DAMAGED-BYTES")
    z.writestr("three.txt", "third member")
data = open("pack.zip", "rb").read()
open("pack.zip", "wb").write(data.replace(b"DAMAGED-BYTES", b"DAMAGED-BYTEZ", 1))
)PY"));
  fs::create_directory(dir / "out");
  const fs::path archive = dir / "pack.zip";
  JobRun run = run_job(FileOpKind::Copy, {archive / "bad.txt", archive / "one.txt", archive / "three.txt"}, dir / "out");
  ASSERT_EQ(run.done().failures.size(), 1u);
  EXPECT_EQ(run.done().failures[0].path, archive / "bad.txt");
  EXPECT_EQ(key_of(run.done().failures[0].error), "archive.zip_check_failed");
  EXPECT_EQ(testing::tree_below(dir / "out"), (std::vector<std::string>{"one.txt", "three.txt"}));
  EXPECT_EQ(read_file(dir / "out/three.txt"), "third member");
  EXPECT_EQ(run.recorded().size(), 2u);
}

// Items on one file system, the destination on another (/dev/shm and the
// scratch folder), when the machine has both.
class FileOperationJobAcrossDisks : public FileOperationBody {
 protected:
  void SetUp() override {
    struct stat shm {}, here{};
    if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0)
      GTEST_SKIP() << "no /dev/shm to copy across";
    ASSERT_EQ(::stat(dir.path().c_str(), &here), 0);
    if (shm.st_dev == here.st_dev) GTEST_SKIP() << "/dev/shm lies on the scratch folder's file system";
    there_dir.emplace("/dev/shm");
    there = there_dir->path();
  }
  std::optional<ScratchDir> there_dir;
  fs::path there;
};

// Called before every file copy; the tests press stop from here.
std::function<void()>& before_file_copy() {
  static std::function<void()> hook;
  return hook;
}
// The job's recorder of temporary folders is told just before each copy.
void call_before_file_copy(const fs::path&) {
  if (before_file_copy()) before_file_copy()();
}

TEST_F(FileOperationJobAcrossDisks, AStoppedCopyOfTenSaysHowManyWereCopied) {
  // f3 and f7 are large enough to be copied chunk by chunk, so a stop can
  // cut them short; the others are copied whole once started.
  std::vector<fs::path> items;
  for (int i = 0; i < 10; ++i) {
    items.push_back(there / ("f" + std::to_string(i)));
    const std::size_t size = i == 3 || i == 7 ? kWholeCopyLimit + 1 : 100 + i;
    write_file(items.back(), std::string(size, static_cast<char>('a' + i)));
  }
  struct Case {
    const char* what;
    int stop_in;                          // the item being copied when stop is pressed
    std::vector<std::string> already;     // names standing in the destination beforehand
    std::string text;
    std::size_t failures;
    std::vector<std::string> copied;      // what the job copied
  };
  const Case cases[] = {
      {"stopped inside a large file", 3, {}, "Stopped: 3 of 10 copied", 0, {"f0", "f1", "f2"}},
      {"a small file finishes first", 5, {}, "Stopped: 6 of 10 copied", 0, {"f0", "f1", "f2", "f3", "f4", "f5"}},
      {"two earlier items failed", 3, {"f1", "f2"}, "Stopped: 1 of 10 copied", 2, {"f0"}},
      {"stopped inside the last large file", 7, {}, "Stopped: 7 of 10 copied", 0,
       {"f0", "f1", "f2", "f3", "f4", "f5", "f6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = dir / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    for (const std::string& name : c.already) write_file(out / name, "theirs");
    StopFlag stop;
    // Item k is being copied when every item before it stands in `out`.
    before_file_copy() = [&] {
      for (int i = 0; i < c.stop_in; ++i)
        if (!stands(out / ("f" + std::to_string(i)))) return;
      stop.request();
    };
    JobRun run = run_job(FileOpKind::Copy, items, out, stop, std::nullopt, call_before_file_copy);
    before_file_copy() = nullptr;

    EXPECT_EQ(run.stop_text(), c.text);
    EXPECT_EQ(run.done().failures.size(), c.failures);
    std::vector<std::string> standing;
    for (const auto& e : fs::directory_iterator(out)) standing.push_back(e.path().filename().string());
    std::sort(standing.begin(), standing.end());
    std::vector<std::string> want = c.copied;
    want.insert(want.end(), c.already.begin(), c.already.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(standing, want);
    for (const std::string& name : c.copied) EXPECT_TRUE(read_file(out / name) == read_file(there / name)) << name;
    EXPECT_EQ(run.recorded().size(), c.copied.size());
  }
}

TEST_F(FileOperationJobAcrossDisks, AMoveThatFailsHalfWayIsReportedAndUndone) {
  fs::create_directories(there / "docs/inner");
  write_file(there / "docs/a", "alpha");
  write_file(there / "docs/inner/b", "beta");
  ASSERT_EQ(::mkfifo((there / "docs/pipe").c_str(), 0600), 0);
  write_file(there / "lone", "lone");
  fs::create_directory(dir / "out");

  JobRun run = run_job(FileOpKind::Move, {there / "docs", there / "lone"}, dir / "out");
  ASSERT_EQ(run.done().failures.size(), 1u);
  EXPECT_EQ(run.done().failures[0].path, there / "docs");
  EXPECT_EQ(render(run.done().failures[0].error),
            (there / "docs/pipe").string() + " is a pipe, a socket or a device, which is not copied");
  EXPECT_FALSE(run.done().stop_text);
  // The folder is back where it was; the next item went ahead.
  EXPECT_EQ(read_file(there / "docs/a"), "alpha");
  EXPECT_EQ(read_file(there / "docs/inner/b"), "beta");
  EXPECT_FALSE(stands(dir / "out/docs"));
  EXPECT_EQ(read_file(dir / "out/lone"), "lone");
  EXPECT_EQ(run.recorded(), (std::vector<std::pair<fs::path, fs::path>>{{there / "lone", dir / "out/lone"}}));
  EXPECT_TRUE(run.done().entry.extra_folders.empty());
}

TEST_F(FileOperationBody, AFlagSetBeforehandStartsNothingAndNoItemsEndAtOnce) {
  write_file(dir / "a", "a");
  StopFlag stop;
  stop.request();
  JobRun stopped = run_job(FileOpKind::Delete, {dir / "a", dir / "b"}, {}, stop);
  EXPECT_TRUE(stopped.progress.empty());
  EXPECT_EQ(stopped.stop_text(), "Stopped: 0 of 2 deleted");
  EXPECT_TRUE(stands(dir / "a"));

  JobRun empty = run_job(FileOpKind::Move, {}, dir.path());
  EXPECT_TRUE(empty.progress.empty());
  EXPECT_TRUE(empty.done().failures.empty());
  EXPECT_TRUE(empty.done().entry.items.empty());
  EXPECT_FALSE(empty.done().stop_text);
}

TEST_F(FileOperationBody, MovesAreRecordedAndDeletesLeaveAnEmptyEntry) {
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "folder/inner");
  write_file(dir / "folder/inner/f", "f");
  JobRun moved = run_job(FileOpKind::Move, {dir / "folder"}, dir / "out");
  EXPECT_TRUE(moved.done().failures.empty());
  EXPECT_EQ(moved.recorded(), (std::vector<std::pair<fs::path, fs::path>>{{dir / "folder", dir / "out/folder"}}));

  std::vector<fs::path> doomed;
  for (int i = 0; i < 5; ++i) {
    doomed.push_back(dir / ("d" + std::to_string(i)));
    fs::create_directory(doomed.back());
  }
  fs::create_directory_symlink(dir / "out", dir / "d4/link");
  JobRun deleted = run_job(FileOpKind::Delete, doomed, {});
  EXPECT_EQ(deleted.progress.size(), 5u);
  EXPECT_TRUE(deleted.done().failures.empty());
  EXPECT_TRUE(deleted.done().entry.items.empty());
  EXPECT_EQ(deleted.done().entry.kind, UndoKind::Trash);
  EXPECT_EQ(read_file(dir / "out/folder/inner/f"), "f");
}

TEST_F(FileOperationBody, NewFoldersRecordEachFolderMadeTopMostFirst) {
  JobRun made = run_job(FileOpKind::Create, {dir / "one/two/three"}, {});
  EXPECT_TRUE(made.done().failures.empty());
  EXPECT_TRUE(fs::is_directory(dir / "one/two/three"));
  EXPECT_EQ(made.recorded(), (std::vector<std::pair<fs::path, fs::path>>{{dir / "one", dir / "one"},
                                                                       {dir / "one/two", dir / "one/two"},
                                                                       {dir / "one/two/three", dir / "one/two/three"}}));
  EXPECT_EQ(made.done().entry.kind, UndoKind::Mkdir);

  // One that stands already was not made: it is said to exist.
  JobRun again = run_job(FileOpKind::Create, {dir / "one/two"}, {});
  ASSERT_EQ(again.done().failures.size(), 1u);
  EXPECT_EQ(render(again.done().failures[0].error), (dir / "one/two").string() + " exists");
  EXPECT_TRUE(again.done().entry.items.empty());

  write_file(dir / "file", "");
  JobRun over_file = run_job(FileOpKind::Create, {dir / "file"}, {});
  ASSERT_EQ(over_file.done().failures.size(), 1u);
  EXPECT_EQ(over_file.done().failures[0].error.os_code(), EEXIST);
}

TEST_F(FileOperationBody, MovesToTheBinAreRecordedWithAnEmptyTarget) {
  ScopedEnv env;
  env.set("XDG_DATA_HOME", (dir / "data").string());
  fs::create_directories(dir / "data");
  write_file(dir / "gone.txt", "bye");
  JobRun run = run_job(FileOpKind::Trash, {dir / "gone.txt"}, {});
  ASSERT_TRUE(run.done().failures.empty()) << run.done().failures[0].error.debug_text();
  EXPECT_FALSE(stands(dir / "gone.txt"));
  EXPECT_EQ(run.recorded(), (std::vector<std::pair<fs::path, fs::path>>{{dir / "gone.txt", fs::path()}}));
  EXPECT_TRUE(stands(dir / "data/Trash/files/gone.txt"));
}

TEST_F(FileOperationBody, PacksAndUnpacksTarArchivesIntoFoldersOfTheirOwn) {
  fs::create_directories(dir / "docs/sub");
  write_file(dir / "docs/sub/a.txt", "alpha");
  write_file(dir / "b.txt", "beta");
  fs::create_directory(dir / "out");
  const fs::path archive = dir / "out/docs.tar.gz";

  JobRun packed = run_job(FileOpKind::Pack, {dir / "docs", dir / "b.txt"}, archive);
  EXPECT_EQ(packed.progress, (std::vector<std::uint64_t>{0}));
  ASSERT_TRUE(packed.done().failures.empty()) << packed.done().failures[0].error.debug_text();
  EXPECT_EQ(packed.recorded(), (std::vector<std::pair<fs::path, fs::path>>{{archive, archive}}));

  JobRun unpacked = run_job(FileOpKind::Extract, {archive}, dir / "x/y");
  ASSERT_TRUE(unpacked.done().failures.empty()) << unpacked.done().failures[0].error.debug_text();
  EXPECT_EQ(read_file(dir / "x/y/docs/docs/sub/a.txt"), "alpha");
  EXPECT_EQ(read_file(dir / "x/y/docs/b.txt"), "beta");
  EXPECT_EQ(unpacked.recorded(), (std::vector<std::pair<fs::path, fs::path>>{{archive, dir / "x/y/docs"}}));
  EXPECT_EQ(unpacked.done().entry.items[0].state->count, 5u);  // the folder, docs, sub, a.txt, b.txt

  // Never over an existing folder, and never a name that is no archive.
  write_file(dir / "notes.txt", "");
  JobRun refused = run_job(FileOpKind::Extract, {archive, dir / "notes.txt"}, dir / "x/y");
  ASSERT_EQ(refused.done().failures.size(), 2u);
  EXPECT_EQ(render(refused.done().failures[0].error), (dir / "x/y/docs").string() + " exists");
  EXPECT_EQ(io_kind_of(refused.done().failures[0].error), IoKind::AlreadyExists);
  EXPECT_EQ(render(refused.done().failures[1].error), (dir / "notes.txt").string() + " is not an archive Quendral reads");
  EXPECT_TRUE(refused.done().entry.items.empty());
  EXPECT_FALSE(stands(dir / "x/y/notes"));
}

// Archives whose listing is known without reading them, so a tar can be
// streamed through a pipe exactly once; unpacked by the program's readers.
class ListedArchives : public ArchiveProvider {
 public:
  ListedArchives() : ArchiveProvider(ArchiveSettings{}) {}
  int order() const override { return ArchiveProvider::order() - 1; }
  std::vector<ArchiveEntry> entries;
  Result<std::vector<ArchiveEntry>> archive_entries(const fs::path&) const override { return entries; }
};

// The same listing of archives known by name, with no writer here.
class ListedUnwritten : public ArchivePlaces {
 public:
  int order() const override { return ArchivePlaces::order() - 1; }
  std::vector<ArchiveEntry> entries;
  Result<std::vector<ArchiveEntry>> archive_entries(const fs::path&) const override { return entries; }
};

// The program's archives, whose writers of other kinds than tar are not here.
class TarWriterOnly : public ArchiveProvider {
 public:
  TarWriterOnly() : ArchiveProvider(ArchiveSettings{}) {}
  int order() const override { return ArchiveProvider::order() - 1; }
  Status write_archive(const fs::path& archive, const KeepRule& keep, const std::vector<OpItem>& add,
                       const std::optional<std::string>& password, bool hide_names) const override {
    const auto kind = archive_kind_by_name(archive);
    if (!kind || !is_tar_family(*kind)) return place_not_ready(archive);
    return ArchiveProvider::write_archive(archive, keep, add, password, hide_names);
  }
};

TEST_F(FileOperationBody, AStoppedUnpackKeepsItsFolderForUndo) {
  ScopedPlaceProvider listed(std::make_shared<ListedArchives>());
  const std::string bytes =
      testing::tar_bytes({testing::file("done.txt", "finished"), testing::file("big", std::string(4 << 20, 'z'))});
  StopFlag stop;
  JobRun run;
  {
    testing::StreamThenStop feeder(dir / "stream.tar", bytes, dir / "out/stream/big", stop);
    run = run_job(FileOpKind::Extract, {dir / "stream.tar"}, dir / "out", stop);
  }
  EXPECT_TRUE(run.done().failures.empty()) << run.done().failures[0].error.debug_text();
  EXPECT_EQ(run.stop_text(), "Stopped: 0 of 1 extracted");
  EXPECT_EQ(read_file(dir / "out/stream/done.txt"), "finished");
  EXPECT_FALSE(stands(dir / "out/stream/big"));
  EXPECT_EQ(run.recorded(),
            (std::vector<std::pair<fs::path, fs::path>>{{dir / "stream.tar", dir / "out/stream"}}));
}

// Bytes that no compressor shrinks, the same in every run.
std::string noise_bytes(std::size_t size) {
  std::mt19937 noise(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(noise());
  return out;
}

// The same stop in a compressed tar, which is inflated ahead of the files
// being made: what was whole stays, the member being written goes.
TEST_F(FileOperationBody, AStoppedUnpackOfACompressedTarLeavesNoHalfFile) {
  ScopedPlaceProvider listed(std::make_shared<ListedArchives>());
  write_file(dir / "plain.tar",
             testing::tar_bytes({testing::file("done.txt", "finished"), testing::file("big", noise_bytes(4 << 20))}));
  ASSERT_TRUE(testing::run_shell("gzip -1 -c '" + (dir / "plain.tar").string() + "' > '" + (dir / "packed").string() + "'"));
  StopFlag stop;
  JobRun run;
  {
    testing::StreamThenStop feeder(dir / "stream.tar.gz", read_file(dir / "packed"), dir / "out/stream/big", stop);
    run = run_job(FileOpKind::Extract, {dir / "stream.tar.gz"}, dir / "out", stop);
  }
  EXPECT_TRUE(run.done().failures.empty()) << run.done().failures[0].error.debug_text();
  EXPECT_EQ(run.stop_text(), "Stopped: 0 of 1 extracted");
  EXPECT_EQ(read_file(dir / "out/stream/done.txt"), "finished");
  EXPECT_FALSE(stands(dir / "out/stream/big"));
}

// Members selected in a compressed tar whose end is cut off: the one before
// the cut comes out whole, the one the cut goes through and the one after
// it fail saying the archive ends early, and no half file is left.
TEST_F(FileOperationBody, SelectedMembersOfACompressedTarCutShortFailWithoutHalfFiles) {
  fs::create_directory(dir / "src");
  write_file(dir / "src/a.txt", "alpha");
  write_file(dir / "src/big", noise_bytes(1 << 20));
  write_file(dir / "src/z.txt", "omega");
  const struct {
    const char* name;
    const char* option;
  } kinds[] = {{"pack.tar.gz", "-z"}, {"pack.tar.xz", "-J"}, {"pack.tar.zst", "--zstd"}, {"pack.tar.bz2", "-j"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const fs::path archive = dir / kind.name;
    ASSERT_TRUE(testing::run_shell("cd '" + (dir / "src").string() + "' && tar " + kind.option + " -cf '" +
                                   archive.string() + "' a.txt big z.txt"));
    ASSERT_EQ(::truncate(archive.c_str(), static_cast<off_t>(fs::file_size(archive) * 9 / 10)), 0);
    const fs::path out = dir / (std::string(kind.name) + ".out");
    fs::create_directory(out);
    JobRun run = run_job(FileOpKind::Copy, {archive / "a.txt", archive / "big", archive / "z.txt"}, out);
    ASSERT_EQ(run.done().failures.size(), 2u);
    EXPECT_EQ(run.done().failures[0].path, archive / "big");
    EXPECT_EQ(key_of(run.done().failures[0].error), "archive.unexpected_end");
    EXPECT_EQ(run.done().failures[1].path, archive / "z.txt");
    EXPECT_EQ(testing::tree_below(out), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(read_file(out / "a.txt"), "alpha");
  }
}

TEST_F(FileOperationBody, NewFoldersInsideArchivesAreRefusedWhereTheyCannotGo) {
  auto archives = std::make_shared<ListedUnwritten>();
  archives->entries = {{"docs", 0, true, 0}};
  ScopedPlaceProvider in_archives(archives);
  write_file(dir / "a.zip", "");
  JobRun taken = run_job(FileOpKind::Create, {dir / "a.zip/docs", dir / "a.zip/new"}, {});
  ASSERT_EQ(taken.done().failures.size(), 2u);
  EXPECT_EQ(render(taken.done().failures[0].error), "docs exists");
  EXPECT_EQ(io_kind_of(taken.done().failures[0].error), IoKind::AlreadyExists);
  // The built-in writer changes no existing archive.
  EXPECT_EQ(key_of(taken.done().failures[1].error), "fileops.place_not_ready");
  EXPECT_TRUE(taken.done().entry.items.empty());
  EXPECT_EQ(read_file(dir / "a.zip"), "");
}

TEST_F(FileOperationBody, APackFailsWithOneRecordNamingTheArchive) {
  ScopedPlaceProvider tar_only(std::make_shared<TarWriterOnly>());
  write_file(dir / "a.txt", "a");
  write_file(dir / "taken.tar", "");
  struct Case {
    fs::path dest;
    std::optional<std::string> password;
    std::string text;
  };
  const std::vector<Case> cases = {
      {dir / "new.tar.gz", "secret", "tar archives have no passwords"},
      {dir / "taken.tar", std::nullopt, (dir / "taken.tar").string() + " exists"},
      {dir / "new.rar", std::nullopt, (dir / "new.rar").string() + " is not an archive Quendral reads"},
      {dir / "NEW.ZIP", std::nullopt, "fileops.place_not_ready"},  // accepted; its writer is not here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest.string());
    JobRun run = run_job(FileOpKind::Pack, {dir / "a.txt"}, c.dest, {}, c.password);
    ASSERT_EQ(run.done().failures.size(), 1u);
    EXPECT_EQ(run.done().failures[0].path, c.dest);
    // The program's own keys as they stand, every other refusal in its words.
    const Error& error = run.done().failures[0].error;
    const std::string key = key_of(error);
    EXPECT_EQ(key.starts_with("fileops.") && key != "fileops.exists" ? key : render(error), c.text);
    EXPECT_FALSE(run.done().stop_text);
    EXPECT_TRUE(run.done().entry.items.empty());
  }
  // An empty password is no password.
  JobRun plain = run_job(FileOpKind::Pack, {dir / "a.txt"}, dir / "plain.tar", {}, std::string());
  EXPECT_TRUE(plain.done().failures.empty());
}

// Bytes that differ from file to file and hold no zero byte.
std::string copy_test_bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned v = seed * 2654435761u + 1;
  for (auto& c : s) {
    v = v * 1103515245u + 12345u;
    c = static_cast<char>((v >> 16) | 1);
  }
  return s;
}

// Every name below `root` that is one of the copy engine's temporaries.
std::vector<std::string> copy_temporaries_under(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().find(".quendral-tmp-") != std::string::npos) out.push_back(e.path().string());
  return out;
}

// Every regular file below the copy `copy` equals its namesake below `source`.
void expect_copied_files_whole(const fs::path& source, const fs::path& copy) {
  for (const auto& e : fs::recursive_directory_iterator(copy)) {
    if (!e.is_regular_file()) continue;
    const fs::path from = source / fs::relative(e.path(), copy);
    if (!stands(from)) continue;  // a file of the folder merged into
    EXPECT_TRUE(read_file(e.path()) == read_file(from)) << e.path();
  }
}

TEST_F(FileOperationBody, CopiesKeepHolesAndZeroRunsOnEveryRoute) {
  // 3 MiB of data, 4 MiB of written zeros, 2 MiB of data, 1 MiB and a half
  // of written zeros that straddle two chunks, 1 MiB of data, an 8 MiB hole
  // and 1 MiB of data: 20 MiB and a half, of which 7 MiB hold data.
  constexpr std::size_t MiB = kCopyChunk;
  fs::create_directories(dir / "src");
  const fs::path sparse = dir / "src/sparse.bin";
  std::string bytes = copy_test_bytes(3 * MiB, 1) + std::string(4 * MiB, '\0') + copy_test_bytes(2 * MiB, 2) +
                      std::string(MiB + MiB / 2, '\0') + copy_test_bytes(MiB, 4);
  write_file(sparse, bytes);
  const std::string last = copy_test_bytes(MiB, 3);
  {
    int fd = ::open(sparse.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, last.data(), last.size(), static_cast<off_t>(bytes.size() + 8 * MiB)),
              static_cast<ssize_t>(MiB));
    ::close(fd);
  }
  bytes += std::string(8 * MiB, '\0') + last;

  struct Case {
    const char* what;
    fs::path item;
    bool merge;  // the folder stands at the destination already
    fs::path copy;
  };
  const Case cases[] = {
      {"the file alone", sparse, false, "out/sparse.bin"},
      {"in a new folder", dir / "src", false, "out/src/sparse.bin"},
      {"merged into a folder", dir / "src", true, "out/src/sparse.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "out");
    fs::create_directories(c.merge ? dir / "out/src" : dir / "out");
    JobRun run = run_job(FileOpKind::Copy, {c.item}, dir / "out");
    ASSERT_TRUE(run.done().failures.empty()) << run.done().failures[0].error.debug_text();
    const fs::path copy = dir / c.copy;
    EXPECT_TRUE(read_file(copy) == bytes);
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(bytes.size()));
    // The 7 MiB of data and the half chunks of zeros beside them take room,
    // with a little slack for file systems that round up; the 4 MiB of
    // zeros and the hole do not.
    EXPECT_LE(static_cast<std::uint64_t>(st.st_blocks) * 512, 9 * MiB);
    EXPECT_EQ(copy_temporaries_under(dir.path()), std::vector<std::string>{});
  }
}

TEST_F(FileOperationBody, AStoppedCopyLeavesNoTemporaryAndNoHalfFile) {
  // tree/{a0..a9, m_big (copied run by run, so a stop cuts it short),
  // sub/{s0..s4}, z0..z9}, copied in that order.
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "sub");
  for (int i = 0; i < 10; ++i) {
    write_file(tree / ("a" + std::to_string(i)), copy_test_bytes(100 + 37 * i, i));
    write_file(tree / ("z" + std::to_string(i)), copy_test_bytes(200 + i, 20 + i));
  }
  for (int i = 0; i < 5; ++i) write_file(tree / "sub" / ("s" + std::to_string(i)), copy_test_bytes(50, 40 + i));
  write_file(tree / "m_big", copy_test_bytes(kWholeCopyLimit + 3 * kCopyChunk, 9));

  struct Case {
    const char* what;
    bool merge;        // the folder stands at the destination already
    int stop_at_call;  // the call of the job's recorder of temporary folders that presses stop: m_big's
  };
  const Case cases[] = {
      {"in a new folder", false, 2},       // the staging folder's parent, then m_big inside it
      {"merged into a folder", true, 11},  // a0..a9, then m_big
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = dir / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    if (c.merge) {
      fs::create_directories(out / "tree");
      write_file(out / "tree/own", "own");
    }
    StopFlag stop;
    int calls = 0;
    before_file_copy() = [&] {
      if (++calls == c.stop_at_call) stop.request();
    };
    JobRun run = run_job(FileOpKind::Copy, {tree}, out, stop, std::nullopt, call_before_file_copy);
    before_file_copy() = nullptr;

    EXPECT_EQ(run.stop_text(), "Stopped: 0 of 1 copied");
    EXPECT_TRUE(run.done().failures.empty());
    EXPECT_EQ(copy_temporaries_under(dir.path()), std::vector<std::string>{});
    // What was copied before the stop stands whole; nothing after it does.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(stands(out / "tree" / ("a" + std::to_string(i)))) << i;
    EXPECT_FALSE(stands(out / "tree/m_big"));
    EXPECT_FALSE(stands(out / "tree/sub"));
    EXPECT_FALSE(stands(out / "tree/z0"));
    expect_copied_files_whole(tree, out / "tree");
    if (c.merge) {
      EXPECT_EQ(read_file(out / "tree/own"), "own");
    }
  }
}

// Work that ends by an exception is never reported as done: the job's
// recorder of temporary folders, told before each file's copy, throws at the
// second file, as a journal that cannot take the folder would.
TEST_F(FileOperationBody, AnExceptionFailsTheItemsItsCopyNeverReached) {
  struct Case {
    const char* what;
    const char* dest;  // under the scratch folder; "out" stands, "new" does not
    std::function<void()> thrown;
    std::string reason;
  };
  const Case cases[] = {
      {"a standard exception, into a folder", "out", [] { throw std::runtime_error("journal gone"); },
       "The operation stopped on an unexpected error: journal gone"},
      {"anything else, into a folder made for the items", "new", [] { throw 42; },
       "The operation stopped on an unexpected error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path from = dir / "from", dest = dir / c.dest;
    fs::remove_all(from);
    fs::remove_all(dest);
    fs::create_directories(from);
    if (std::string_view(c.dest) == "out") fs::create_directory(dest);
    for (const char* name : {"a", "b", "c"}) write_file(from / name, name);
    int calls = 0;
    JobRun run = run_job(FileOpKind::Copy, {from / "a", from / "b", from / "c"}, dest, {}, std::nullopt,
                         [&](const fs::path&) {
                           if (++calls == 2) c.thrown();
                         });

    ASSERT_EQ(run.done().failures.size(), 2u);
    EXPECT_EQ(run.done().failures[0].path, from / "b");
    EXPECT_EQ(run.done().failures[1].path, from / "c");
    for (const FileOpFailure& failure : run.done().failures) EXPECT_EQ(render(failure.error), c.reason);
    EXPECT_FALSE(run.done().stop_text);
    // What was copied before stays, and is taken back with the folder made
    // for it.
    EXPECT_EQ(read_file(dest / "a"), "a");
    EXPECT_FALSE(stands(dest / "b"));
    EXPECT_FALSE(stands(dest / "c"));
    EXPECT_EQ(run.recorded(), (std::vector<std::pair<fs::path, fs::path>>{{from / "a", dest / "a"}}));
    if (std::string_view(c.dest) == "new") {
      EXPECT_EQ(run.done().entry.extra_folders, std::vector<fs::path>{dest});
    } else {
      EXPECT_TRUE(run.done().entry.extra_folders.empty());
    }
    EXPECT_EQ(copy_temporaries_under(dir.path()), std::vector<std::string>{});
  }
}

TEST_F(FileOperationBody, ManySmallFilesArriveWhole) {
  constexpr std::size_t count = 1500;
  const fs::path many = dir / "many";
  fs::create_directories(many);
  auto name_of = [](std::size_t i) {
    std::string n = std::to_string(i);
    return "f" + std::string(5 - n.size(), '0') + n;
  };
  for (std::size_t i = 0; i < count; ++i)
    write_file(many / name_of(i), copy_test_bytes(i % 3000, static_cast<unsigned>(i)));

  // A new folder: every file arrives.
  fs::create_directories(dir / "out");
  JobRun run = run_job(FileOpKind::Copy, {many}, dir / "out");
  ASSERT_TRUE(run.done().failures.empty()) << run.done().failures[0].error.debug_text();
  EXPECT_EQ(testing::names_in(dir / "out/many").size(), count);
  expect_copied_files_whole(many, dir / "out/many");
  EXPECT_EQ(run.recorded(), (std::vector<std::pair<fs::path, fs::path>>{{many, dir / "out/many"}}));

  // Merged into a folder where one name is taken: the files before it
  // arrive whole, the taken one keeps its bytes, none after it arrives, and
  // the job counts one failure.
  constexpr std::size_t taken = 1000;
  fs::create_directories(dir / "into/many");
  write_file(dir / "into/many" / name_of(taken), "theirs");
  JobRun merged = run_job(FileOpKind::Copy, {many}, dir / "into");
  ASSERT_EQ(merged.done().failures.size(), 1u);
  EXPECT_EQ(render(merged.done().failures[0].error),
            (dir / "into/many" / name_of(taken)).string() + " exists, so the copy stopped there; what it copied before stays in " +
                (dir / "into/many").string());
  EXPECT_EQ(read_file(dir / "into/many" / name_of(taken)), "theirs");
  EXPECT_EQ(testing::names_in(dir / "into/many").size(), taken + 1);
  EXPECT_FALSE(stands(dir / "into/many" / name_of(taken + 1)));
  std::error_code ec;
  fs::remove(dir / "into/many" / name_of(taken), ec);
  expect_copied_files_whole(many, dir / "into/many");
  EXPECT_EQ(copy_temporaries_under(dir.path()), std::vector<std::string>{});
}

TEST_F(FileOperationJobAcrossDisks, AMoveOfManyFilesArrivesWholeOrGoesBack) {
  // Files in a folder and a subfolder, whose sources go in separate
  // batches, each after one flush.
  constexpr std::size_t count = 400;
  auto name_of = [](std::size_t i) {
    std::string n = std::to_string(i);
    return "f" + std::string(5 - n.size(), '0') + n;
  };
  struct Case {
    const char* what;
    bool pipe_late;  // a pipe among the last files, which cannot be moved
  };
  const Case cases[] = {{"every file moves", false}, {"a pipe after the first batches", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path many = there / "many";
    const fs::path kept = dir / "kept";
    fs::remove_all(many);
    fs::remove_all(kept);
    fs::remove_all(dir / "out");
    fs::create_directories(many / "sub");
    fs::create_directories(dir / "out");
    for (std::size_t i = 0; i < count; ++i) {
      const fs::path at = i % 10 == 0 ? many / "sub" / name_of(i) : many / name_of(i);
      write_file(at, copy_test_bytes(i % 2000, static_cast<unsigned>(i)));
    }
    fs::copy(many, kept, fs::copy_options::recursive);
    if (c.pipe_late) {
      ASSERT_EQ(::mkfifo((many / "f99999").c_str(), 0600), 0);
    }

    JobRun run = run_job(FileOpKind::Move, {many}, dir / "out");
    EXPECT_EQ(copy_temporaries_under(dir.path()), std::vector<std::string>{});
    if (!c.pipe_late) {
      ASSERT_TRUE(run.done().failures.empty()) << run.done().failures[0].error.debug_text();
      EXPECT_FALSE(stands(many));
      EXPECT_EQ(testing::names_in(dir / "out/many").size(), count - count / 10 + 1);
      EXPECT_EQ(testing::names_in(dir / "out/many/sub").size(), count / 10);
      expect_copied_files_whole(kept, dir / "out/many");
      EXPECT_EQ(run.recorded(), (std::vector<std::pair<fs::path, fs::path>>{{many, dir / "out/many"}}));
    } else {
      // Everything is back where it was, with its bytes, and nothing stays
      // at the destination.
      ASSERT_EQ(run.done().failures.size(), 1u);
      EXPECT_FALSE(stands(dir / "out/many"));
      EXPECT_EQ(testing::names_in(many).size(), count - count / 10 + 2);
      expect_copied_files_whole(kept, many);
      EXPECT_TRUE(run.recorded().empty());
    }
  }
}

TEST_F(FileOperationBody, FailureTextsCountWhatSucceeded) {
  EXPECT_EQ(render(file_operation_error_message(FileOpKind::Copy, "notes.txt", 1, 1)), "Could not copy notes.txt");
  EXPECT_EQ(render(stop_summary_message(FileOpKind::Create, 3, 9)), "Stopped");
  const Message counted = file_operation_error_message(FileOpKind::Move, "x", 10, 3);
  EXPECT_EQ(counted.key, "error.counted_move");
  EXPECT_EQ(counted.count, 3u);
  EXPECT_EQ(*counted.arg("done"), "7");
}

}  // namespace
}  // namespace quendral
