#include "app/shell/undo_job.h"

#include "app/commands/job_results.h"
#include "app/shell/jobs.h"
#include "app/shell/input_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/commands/undo_command.h"
#include "app/shell/file_operation_job.h"
#include "app/shell/app.h"
#include "app/shell/screens.h"
#include "app/dialogs/message.h"
#include "core/fs/path_facts.h"
#include "core/fs/undo_list.h"
#include "core/i18n/render.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "app/shell/input_line.h"
#include "app/shell/session.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;

using testing::read_file;
using testing::write_file;

struct UndoRun {
  std::vector<std::uint64_t> progress;
  UndoDone done;
};

UndoRun drain(Receiver<FileOpEvent>& receiver) {
  UndoRun run;
  int finals = 0;
  FileOpEvent event;
  while (true) {
    RecvStatus got = receiver.recv_for(event, std::chrono::milliseconds(5000));
    if (got != RecvStatus::Value) break;
    if (auto* p = std::get_if<FileOpProgress>(&event)) run.progress.push_back(p->position);
    if (auto* d = std::get_if<UndoDone>(&event)) {
      run.done = std::move(*d);
      ++finals;
    }
  }
  EXPECT_EQ(finals, 1);
  return run;
}

UndoRun undo(UndoEntry entry) {
  auto [sender, receiver] = make_channel<FileOpEvent>();
  undo_job(std::move(entry), std::move(sender));
  return drain(receiver);
}

UndoEntry file_op(FileOpKind kind, std::vector<fs::path> items, fs::path dest) {
  auto [sender, receiver] = make_channel<FileOpEvent>();
  file_operation_job(FileOpJob{std::move(sender), std::move(items), std::move(dest), std::nullopt, {}, kind, {}});
  FileOpEvent event;
  UndoEntry entry;
  while (receiver.try_recv(event) == RecvStatus::Value)
    if (auto* d = std::get_if<FileOpDone>(&event)) entry = std::move(d->entry);
  return entry;
}

class UndoJob : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "data");
    env.set("XDG_DATA_HOME", (dir / "data").string());
  }
  ScratchDir scratch;
  fs::path dir = scratch.path();
  ScopedEnv env;
};

TEST_F(UndoJob, UndoCommandSendsTheCopyToTheBinAndKeepsTheOriginal) {
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "dst");
  write_file(dir / "src/a.txt", "alpha");
  App app;
  push_undo_entry(app.session().undo_list, file_op(FileOpKind::Copy, {dir / "src/a.txt"}, dir / "dst"));
  ASSERT_TRUE(stands(dir / "dst/a.txt"));

  run_undo(app);
  EXPECT_TRUE(app.session().undo_list.empty());
  FileOperationJob* job = app.jobs().find<FileOperationJob>();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(app.input().status_line, "Working on copy \"a.txt\" to dst…");
  run_undo(app);  // a second press only shows the busy text
  EXPECT_EQ(app.input().status_line, "Working on copy \"a.txt\" to dst…");

  UndoRun run = drain(job->receiver());
  EXPECT_TRUE(run.done.left.empty());
  EXPECT_EQ(render(run.done.what), "copy \"a.txt\" to dst");
  EXPECT_FALSE(stands(dir / "dst/a.txt"));
  EXPECT_EQ(read_file(dir / "src/a.txt"), "alpha");
  EXPECT_EQ(read_file(dir / "data/Trash/files/a.txt"), "alpha");

  App empty;
  run_undo(empty);
  EXPECT_EQ(empty.input().status_line, "Nothing to undo");
  EXPECT_EQ(empty.jobs().find<FileOperationJob>(), nullptr);
}

TEST_F(UndoJob, CopyEditedSinceIsLeftAndTheRestGoLastFirst) {
  fs::create_directories(dir / "dst");
  for (const char* n : {"a", "b", "c"}) write_file(dir / n, n);
  UndoEntry entry = file_op(FileOpKind::Copy, {dir / "a", dir / "b", dir / "c"}, dir / "dst");
  ASSERT_EQ(entry.items.size(), 3u);
  write_file(dir / "dst/b", "edited since");

  UndoRun run = undo(std::move(entry));
  EXPECT_EQ(run.progress, (std::vector<std::uint64_t>{0, 1, 2}));
  ASSERT_EQ(run.done.left.size(), 1u);
  EXPECT_EQ(render(run.done.left[0]), (dir / "dst/b").string() + ": changed since, so it is left as it is");
  EXPECT_EQ(read_file(dir / "dst/b"), "edited since");
  EXPECT_FALSE(stands(dir / "dst/a"));
  EXPECT_FALSE(stands(dir / "dst/c"));
  for (const char* n : {"a", "b", "c"}) EXPECT_TRUE(stands(dir / n));
}

TEST_F(UndoJob, MoveComesBackUnlessItsPlaceWasTaken) {
  fs::create_directories(dir / "dst");
  write_file(dir / "m1", "one");
  write_file(dir / "m2", "two");
  UndoEntry entry = file_op(FileOpKind::Move, {dir / "m1", dir / "m2"}, dir / "dst");
  ASSERT_EQ(entry.items.size(), 2u);
  write_file(dir / "m2", "newcomer");

  UndoRun run = undo(std::move(entry));
  ASSERT_EQ(run.done.left.size(), 1u);
  EXPECT_EQ(render(run.done.left[0]), (dir / "m2").string() + ": something else is there now, so nothing was overwritten");
  EXPECT_EQ(read_file(dir / "m1"), "one");
  EXPECT_EQ(read_file(dir / "m2"), "newcomer");
  EXPECT_EQ(read_file(dir / "dst/m2"), "two");
  EXPECT_EQ(run.done.restored, std::vector<fs::path>{dir / "m1"});
}

TEST_F(UndoJob, NewFoldersGoInnermostFirstUnlessSomethingWasSaved) {
  UndoEntry entry = file_op(FileOpKind::Create, {dir / "a/b/c"}, {});
  ASSERT_EQ(entry.items.size(), 3u);
  UndoEntry second = entry;
  UndoRun run = undo(std::move(entry));
  EXPECT_TRUE(run.done.left.empty());
  EXPECT_FALSE(stands(dir / "a"));

  fs::create_directories(dir / "a/b/c");
  write_file(dir / "a/b/saved", "x");
  run = undo(std::move(second));
  ASSERT_EQ(run.done.left.size(), 2u);
  EXPECT_EQ(render(run.done.left[0]), (dir / "a/b").string() + ": no longer empty, so it is left as it is");
  EXPECT_FALSE(stands(dir / "a/b/c"));
  EXPECT_TRUE(stands(dir / "a/b/saved"));
}

TEST_F(UndoJob, MoveToTheBinIsRestored) {
  // A name at the limit of one name goes to the bin and comes back too.
  const std::string longest = std::string(251, 'n') + ".txt";
  write_file(dir / "gone.txt", "bye");
  write_file(dir / longest, "long");
  UndoEntry entry = file_op(FileOpKind::Trash, {dir / "gone.txt", dir / longest}, {});
  ASSERT_EQ(entry.items.size(), 2u);
  ASSERT_FALSE(stands(dir / "gone.txt"));
  ASSERT_FALSE(stands(dir / longest));
  UndoRun run = undo(std::move(entry));
  EXPECT_TRUE(run.done.left.empty());
  EXPECT_EQ(run.progress, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(read_file(dir / "gone.txt"), "bye");
  EXPECT_EQ(read_file(dir / longest), "long");
}

// Giving back from the bin stops between items; what is still in the bin
// goes back on the undo list, so a second undo brings the rest.
TEST_F(UndoJob, AStoppedRestoreKeepsTheRestOnTheUndoList) {
  for (const char* n : {"a", "b", "c"}) write_file(dir / n, n);
  App app;
  std::vector<std::function<void()>> bodies;
  app.jobs().set_launcher([&](std::function<void()> body) { bodies.push_back(std::move(body)); });
  push_undo_entry(app.session().undo_list, file_op(FileOpKind::Trash, {dir / "a", dir / "b", dir / "c"}, {}));

  // The undo's body is the one its start launches; the panel listings
  // launched at its end are left alone.
  run_undo(app);
  FileOperationJob* job = app.jobs().find<FileOperationJob>();
  ASSERT_NE(job, nullptr);
  EXPECT_NE(app.input().status_line->find("Esc"), std::string::npos) << *app.input().status_line;
  ASSERT_TRUE(job->request_stop());
  ASSERT_FALSE(bodies.empty());
  bodies.back()();
  app.jobs().pump(app);
  for (const char* n : {"a", "b", "c"}) EXPECT_FALSE(stands(dir / n)) << n;
  ASSERT_EQ(app.session().undo_list.size(), 1u);
  EXPECT_EQ(app.session().undo_list.back().items.size(), 3u);
  ASSERT_TRUE(app.input().status_line);
  EXPECT_NE(app.input().status_line->find("stopped"), std::string::npos) << *app.input().status_line;
  EXPECT_NE(app.input().status_line->find("0 of 3"), std::string::npos) << *app.input().status_line;

  run_undo(app);
  ASSERT_NE(app.jobs().find<FileOperationJob>(), nullptr);
  bodies.back()();
  app.jobs().pump(app);
  EXPECT_TRUE(app.session().undo_list.empty());
  for (const char* n : {"a", "b", "c"}) EXPECT_EQ(read_file(dir / n), n);
}

// A restore stopped after it had to leave an item in the bin says the stop
// in its dialog, and counts only what came back out of the bin.
TEST_F(UndoJob, AStoppedRestoreWithAnItemLeftCountsOnlyWhatCameBack) {
  constexpr int kFiles = 3000;
  std::vector<fs::path> items;
  for (int i = 0; i < kFiles; ++i) items.push_back(dir / ("f" + std::to_string(i)));
  items.push_back(dir / "taken");  // the undo goes from the last item back: this one first
  for (const fs::path& item : items) write_file(item, "x");
  App app;
  push_undo_entry(app.session().undo_list, file_op(FileOpKind::Trash, items, {}));
  ASSERT_EQ(app.session().undo_list.back().items.size(), items.size());
  write_file(dir / "taken", "someone else's");

  // The undo runs on a thread of its own and is stopped once the first
  // file is back.
  run_undo(app);
  FileOperationJob* job = app.jobs().find<FileOperationJob>();
  ASSERT_NE(job, nullptr);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!stands(items[kFiles - 1]) && std::chrono::steady_clock::now() < give_up) {
  }
  ASSERT_TRUE(job->request_stop());
  while (app.jobs().find<FileOperationJob>() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app.jobs().pump(app);
  }
  ASSERT_EQ(app.jobs().find<FileOperationJob>(), nullptr);
  int back = 0;
  for (int i = 0; i < kFiles; ++i) back += stands(items[i]) ? 1 : 0;
  ASSERT_GT(back, 0);
  ASSERT_LT(back, kFiles) << "the undo ended before the stop";
  EXPECT_EQ(read_file(dir / "taken"), "someone else's");

  auto* dialog = app.screens().modal ? app.screens().modal->as<modal::Message>() : nullptr;
  ASSERT_NE(dialog, nullptr) << app.input().status_line.value_or("");
  EXPECT_NE(dialog->title.find(" stopped"), std::string::npos) << dialog->title;
  const std::string counted =
      std::to_string(back) + " of " + std::to_string(items.size()) + " taken back, the rest is still in the bin";
  EXPECT_TRUE(dialog->title.ends_with(counted)) << dialog->title;
  EXPECT_NE(dialog->text.find((dir / "taken").string()), std::string::npos) << dialog->text;
  // The files it did not reach wait for the next undo.
  ASSERT_EQ(app.session().undo_list.size(), 1u);
  EXPECT_EQ(app.session().undo_list.back().items.size(), kFiles - back);
}

// A rename entry as a batch renaming inside one folder leaves it: each
// item recorded after the names were changed.
UndoEntry renamed(const std::vector<std::pair<fs::path, fs::path>>& pairs) {
  UndoEntry e;
  e.kind = UndoKind::Rename;
  for (const auto& [from, to] : pairs) record_undo_item(e, from, to);
  return e;
}

TEST_F(UndoJob, RenameSwapGoesBackThroughTemporaryNames) {
  write_file(dir / "p", "was q");
  write_file(dir / "q", "was p");
  write_file(dir / "new", "was old");
  UndoEntry entry = renamed({{dir / "p", dir / "q"}, {dir / "q", dir / "p"}, {dir / "old", dir / "new"}});
  ASSERT_EQ(entry.items.size(), 3u);

  UndoRun run = undo(std::move(entry));
  EXPECT_TRUE(run.done.left.empty());
  EXPECT_TRUE(run.progress.empty());
  EXPECT_EQ(read_file(dir / "p"), "was p");
  EXPECT_EQ(read_file(dir / "q"), "was q");
  EXPECT_EQ(read_file(dir / "old"), "was old");
  EXPECT_FALSE(stands(dir / "new"));
  // A swapped pair has both names taken, so only the plain rename counts.
  EXPECT_EQ(run.done.restored, std::vector<fs::path>{dir / "old"});
}

TEST_F(UndoJob, RenameSwapWithOneFileReplacedChangesNoName) {
  write_file(dir / "p", "was q");
  write_file(dir / "q", "was p");
  UndoEntry entry = renamed({{dir / "p", dir / "q"}, {dir / "q", dir / "p"}});
  fs::remove(dir / "q");
  write_file(dir / "q", "a newcomer, longer");

  UndoRun run = undo(std::move(entry));
  ASSERT_EQ(run.done.left.size(), 2u);
  EXPECT_EQ(render(run.done.left[0]), (dir / "q").string() + ": changed since, so it is left as it is");
  EXPECT_EQ(render(run.done.left[1]), (dir / "q").string() + ": something else is there now, so nothing was overwritten");
  EXPECT_EQ(read_file(dir / "p"), "was q");
  EXPECT_EQ(read_file(dir / "q"), "a newcomer, longer");
}

TEST_F(UndoJob, RenameThatFailsHalfWayPutsEveryNameBack) {
  // The second former name cannot exist (too long), so its rename fails
  // after the first one has already gone through.
  const std::string too_long(300, 'n');
  write_file(dir / "b", "was a");
  write_file(dir / "c", "was long");
  UndoEntry entry = renamed({{dir / "a", dir / "b"}, {dir / too_long, dir / "c"}});
  ASSERT_EQ(entry.items.size(), 2u);

  UndoRun run = undo(std::move(entry));
  ASSERT_EQ(run.done.left.size(), 1u);
  EXPECT_EQ(render(run.done.left[0]).rfind("c -> " + too_long + ": ", 0), 0u) << render(run.done.left[0]);
  EXPECT_EQ(read_file(dir / "b"), "was a");
  EXPECT_EQ(read_file(dir / "c"), "was long");
  EXPECT_FALSE(stands(dir / "a"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 3);  // b, c, data
}

}  // namespace
}  // namespace quendral
