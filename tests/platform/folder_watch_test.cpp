#include "core/platform/folder_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "core/platform/inotify_room.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using Path = std::filesystem::path;
namespace fs = std::filesystem;

void touch_file(const Path& p, const std::string& text = "x") {
  std::ofstream out(p);
  out << text;
}

bool has(const std::vector<Path>& list, const Path& p) {
  return std::find(list.begin(), list.end(), p) != list.end();
}

bool lies_under(const Path& p, const Path& folder) {
  auto [f, q] = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
  return f == folder.end();
}

// The ids of this process's threads named `name`.
std::set<std::string> threads_named(const std::string& name) {
  std::set<std::string> ids;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ids.insert(task.path().filename().string());
  }
  return ids;
}

// How often a thread of this process has gone to sleep and been woken since
// it started; -1 when that cannot be read.
long wake_ups(const std::string& id) {
  std::ifstream status("/proc/self/task/" + id + "/status");
  std::string line;
  const std::string field = "voluntary_ctxt_switches:";
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  return -1;
}

class FolderWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { restart(); }

  // A new watcher on a new channel, so no late report of earlier work shows.
  void restart() {
    watcher_.reset();
    auto [tx, rx] = make_channel<ChangedPaths>();
    rx_ = std::move(rx);
    auto started = FolderWatcher::start(std::move(tx));
    ASSERT_TRUE(started.ok()) << started.error().debug_text();
    watcher_ = std::move(started.value());
  }

  Path make_folder(const std::string& name) {
    Path p = scratch_ / name;
    fs::create_directories(p);
    return p;
  }

  // Collects reported paths until `done` holds for them or five seconds
  // pass; gives everything collected.
  std::vector<Path> collect_until(const std::function<bool(const std::vector<Path>&)>& done) {
    std::vector<Path> seen;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done(seen) && std::chrono::steady_clock::now() < deadline) {
      ChangedPaths batch;
      if (rx_.recv_for(batch, 50ms) == RecvStatus::Value) seen.insert(seen.end(), batch.begin(), batch.end());
    }
    return seen;
  }
  std::vector<Path> collect_until_all(const std::vector<Path>& wanted) {
    return collect_until([&](const std::vector<Path>& seen) {
      return std::all_of(wanted.begin(), wanted.end(), [&](const Path& p) { return has(seen, p); });
    });
  }

  testing::ScratchDir scratch_;
  Receiver<ChangedPaths> rx_;
  std::unique_ptr<FolderWatcher> watcher_;
};

TEST_F(FolderWatchTest, ReportsChangedEntriesOfWatchedFolder) {
  struct Case {
    const char* name;
    std::function<void(const Path&)> prepare;
    std::function<void(const Path&)> change;
    std::vector<std::string> reported;  // relative to the folder; "" is the folder itself
  };
  const std::vector<Case> cases = {
      {"created file", [](const Path&) {}, [](const Path& d) { touch_file(d / "new.txt"); }, {"new.txt"}},
      {"removed file", [](const Path& d) { touch_file(d / "old.txt"); },
       [](const Path& d) { fs::remove(d / "old.txt"); }, {"old.txt"}},
      {"renamed file", [](const Path& d) { touch_file(d / "a.txt"); },
       [](const Path& d) { fs::rename(d / "a.txt", d / "b.txt"); }, {"a.txt", "b.txt"}},
      {"rewritten file", [](const Path& d) { touch_file(d / "f.txt"); },
       [](const Path& d) { touch_file(d / "f.txt", "more"); }, {"f.txt"}},
      {"created subfolder", [](const Path&) {}, [](const Path& d) { fs::create_directory(d / "sub"); }, {"sub"}},
      {"watched folder removed", [](const Path&) {}, [](const Path& d) { fs::remove_all(d); }, {""}},
      {"watched folder renamed", [](const Path&) {},
       [](const Path& d) { fs::rename(d, d.string() + "-moved"); }, {""}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Path dir = make_folder("case" + std::to_string(n++));
    c.prepare(dir);
    restart();
    ASSERT_TRUE(watcher_);
    ASSERT_TRUE(watcher_->watch(dir).ok());
    c.change(dir);
    std::vector<Path> wanted;
    for (const auto& r : c.reported) wanted.push_back(r.empty() ? dir : dir / r);
    const auto seen = collect_until_all(wanted);
    for (const auto& w : wanted) EXPECT_TRUE(has(seen, w)) << w;
    for (const auto& p : seen) EXPECT_TRUE(lies_under(p, dir)) << p;
  }
}

// A report goes out as soon as the folders are quiet for a moment, so the
// thread has no reason to wake while they stay quiet; a lone change after a
// quiet stretch still arrives without waiting for another one.
TEST_F(FolderWatchTest, QuietFoldersCostNoWakeUpsAndALoneChangeStillArrives) {
  watcher_.reset();
  const std::set<std::string> others = threads_named("folder-watch");
  restart();
  // The thread names itself once it runs.
  std::set<std::string> ours;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (ours.empty() && std::chrono::steady_clock::now() < deadline) {
    for (const auto& id : threads_named("folder-watch"))
      if (!others.contains(id)) ours.insert(id);
    if (ours.empty()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(ours.size(), 1u);
  const std::string thread = *ours.begin();

  const Path dir = make_folder("quiet");
  ASSERT_TRUE(watcher_->watch(dir).ok());
  touch_file(dir / "first");
  ASSERT_TRUE(has(collect_until_all({dir / "first"}), dir / "first"));
  std::this_thread::sleep_for(100ms);  // back asleep after the report

  const long before = wake_ups(thread);
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(wake_ups(thread), before);

  touch_file(dir / "lone");
  EXPECT_TRUE(has(collect_until_all({dir / "lone"}), dir / "lone"));
}

// A burst of changes is gathered into a few reports, each path once in a
// report, rather than one report for every few files: the run loop wakes for
// each report.
TEST_F(FolderWatchTest, ABurstComesInAFewReportsThatMissNothing) {
  const Path dir = make_folder("burst");
  ASSERT_TRUE(watcher_->watch(dir).ok());
  constexpr int kFiles = 200;
  std::vector<Path> made;
  for (int i = 0; i < kFiles; ++i) {
    made.push_back(dir / ("f" + std::to_string(i)));
    touch_file(made.back());  // a create and a write each
  }
  std::set<Path> seen;
  int reports = 0;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (seen.size() < made.size() && std::chrono::steady_clock::now() < deadline) {
    ChangedPaths batch;
    if (rx_.recv_for(batch, 50ms) != RecvStatus::Value) continue;
    ++reports;
    const std::set<Path> once(batch.begin(), batch.end());
    EXPECT_EQ(once.size(), batch.size());
    seen.insert(batch.begin(), batch.end());
  }
  for (const Path& p : made) EXPECT_TRUE(seen.contains(p)) << p;
  EXPECT_LE(reports, kFiles / 10);
}

// While a burst goes on the thread takes what the kernel queued once in each
// quiet time, not at every file made: files made a couple of milliseconds
// apart would otherwise wake it for each, and it would take the processor
// from the run loop as often.
TEST_F(FolderWatchTest, ABurstWakesTheThreadOnceInAQuietTimeNotForEveryFile) {
  watcher_.reset();
  const std::set<std::string> others = threads_named("folder-watch");
  restart();
  std::set<std::string> ours;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (ours.empty() && std::chrono::steady_clock::now() < deadline) {
    for (const auto& id : threads_named("folder-watch"))
      if (!others.contains(id)) ours.insert(id);
    if (ours.empty()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(ours.size(), 1u);
  const std::string thread = *ours.begin();

  const Path dir = make_folder("paced");
  ASSERT_TRUE(watcher_->watch(dir).ok());
  constexpr int kFiles = 150;
  std::vector<Path> made;
  const long before = wake_ups(thread);
  ASSERT_GE(before, 0);
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < kFiles; ++i) {
    made.push_back(dir / ("f" + std::to_string(i)));
    touch_file(made.back());
    std::this_thread::sleep_for(2ms);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  const long woken = wake_ups(thread) - before;
  const auto seen = collect_until_all(made);
  for (const Path& p : made) EXPECT_TRUE(has(seen, p)) << p;
  // About one wake-up in each 10 ms (and one to begin each report); woken
  // for every file it would be one in each 2 ms or more.
  EXPECT_LE(woken, took.count() / 5) << "in " << took.count() << " ms";
}

TEST_F(FolderWatchTest, UnwatchStopsReports) {
  const Path gone = make_folder("gone");
  const Path kept = make_folder("kept");
  ASSERT_TRUE(watcher_->watch(gone).ok());
  ASSERT_TRUE(watcher_->watch(kept).ok());
  ASSERT_TRUE(watcher_->unwatch(gone).ok());
  EXPECT_EQ(watcher_->watched(), std::vector<Path>{kept});

  // The kernel reports in order, so once the change in "kept" has come, one
  // in "gone" made before it would have come too.
  touch_file(gone / "x");
  touch_file(kept / "y");
  const auto seen = collect_until_all({kept / "y"});
  EXPECT_TRUE(has(seen, kept / "y"));
  for (const auto& p : seen) EXPECT_FALSE(lies_under(p, gone)) << p;

  const auto again = watcher_->unwatch(gone);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().os_code(), ENOENT);
}

TEST_F(FolderWatchTest, RenamedFolderIsReportedOnceAndThenNoLonger) {
  const Path dir = make_folder("dir");
  const Path moved = scratch_ / "moved";
  const Path sentinel = make_folder("sentinel");
  ASSERT_TRUE(watcher_->watch(dir).ok());
  ASSERT_TRUE(watcher_->watch(sentinel).ok());
  fs::rename(dir, moved);
  ASSERT_TRUE(has(collect_until_all({dir}), dir));

  // Its entries would otherwise be reported under a path that is gone.
  touch_file(moved / "late");
  touch_file(sentinel / "s");
  const auto seen = collect_until_all({sentinel / "s"});
  ASSERT_TRUE(has(seen, sentinel / "s"));
  EXPECT_FALSE(has(seen, dir / "late"));
  EXPECT_TRUE(watcher_->unwatch(dir).ok());
}

// A folder moved away or removed and then made again under its old path (a
// folder moved out of a tree and back) is a new folder: watching that path
// again watches it, within the share of the budget it already holds.
TEST_F(FolderWatchTest, AFolderMadeAgainWhereAWatchedOneWentIsWatchedAgain) {
  auto [tx, rx] = make_channel<ChangedPaths>();
  rx_ = std::move(rx);
  auto started = FolderWatcher::start(std::move(tx), 1);
  ASSERT_TRUE(started.ok());
  watcher_ = std::move(started.value());
  const Path dir = make_folder("dir");
  const struct {
    const char* what;
    std::function<void()> away;
  } cases[] = {
      {"moved away", [&] { fs::rename(dir, scratch_ / "elsewhere"); }},
      {"removed", [&] { fs::remove_all(dir); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(watcher_->watch(dir).ok());
    c.away();
    ASSERT_TRUE(has(collect_until_all({dir}), dir));
    fs::create_directory(dir);
    ASSERT_TRUE(watcher_->watch(dir).ok());
    EXPECT_EQ(watcher_->budget_left(), 0u);
    EXPECT_EQ(watcher_->watched(), std::vector<Path>{dir});
    const Path made = dir / ("made" + std::to_string(n++));
    touch_file(made);
    EXPECT_TRUE(has(collect_until_all({made}), made));
  }
}

TEST_F(FolderWatchTest, OneFolderUnderTwoNamesKeepsReportingUntilBothAreUnwatched) {
  const Path real = make_folder("real");
  const Path link = scratch_ / "link";
  fs::create_directory_symlink(real, link);
  ASSERT_TRUE(watcher_->watch(real).ok());
  ASSERT_TRUE(watcher_->watch(link).ok());
  ASSERT_TRUE(watcher_->unwatch(real).ok());

  touch_file(real / "f");
  const auto seen = collect_until_all({link / "f"});
  EXPECT_TRUE(has(seen, link / "f"));
  EXPECT_FALSE(has(seen, real / "f"));
}

TEST_F(FolderWatchTest, ChangeInsideRepositoryIsReportedUnderItsRoot) {
  const Path repo = make_folder("repo");
  fs::create_directories(repo / ".git" / "refs");
  const Path other = make_folder("other");

  std::vector<Path> watched;
  EXPECT_TRUE(sync_watch_set(watcher_.get(), watched, panel_watch_set(repo, other, repo, std::nullopt)));
  EXPECT_EQ(watched, (std::vector<Path>{repo, other, repo / ".git"}));

  // What a commit does: a new HEAD written next to the old and renamed over it.
  touch_file(repo / ".git" / "HEAD.lock", "ref: refs/heads/main\n");
  fs::rename(repo / ".git" / "HEAD.lock", repo / ".git" / "HEAD");
  const auto seen = collect_until_all({repo / ".git" / "HEAD"});
  ASSERT_TRUE(has(seen, repo / ".git" / "HEAD"));
  for (const auto& p : seen) {
    EXPECT_TRUE(lies_under(p, repo)) << p;
    EXPECT_NE(p.parent_path(), repo) << "the repository folder's own entries did not change: " << p;
  }
}

TEST_F(FolderWatchTest, BudgetRefusesFoldersUntilOneIsGivenBack) {
  auto [tx, rx] = make_channel<ChangedPaths>();
  auto started = FolderWatcher::start(std::move(tx), 1);
  ASSERT_TRUE(started.ok());
  auto& small = *started.value();
  const Path a = make_folder("a");
  const Path b = make_folder("b");

  ASSERT_TRUE(small.watch(a).ok());
  EXPECT_TRUE(small.watch(a).ok()) << "watching again costs nothing";
  EXPECT_EQ(small.budget_left(), 0u);
  const auto refused = small.watch(b);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().os_code(), ENOSPC);
  EXPECT_EQ(add_watches(small, {a, b}), 1u);

  ASSERT_TRUE(small.unwatch(a).ok());
  EXPECT_EQ(small.budget_left(), 1u);
  EXPECT_TRUE(small.watch(b).ok());
  EXPECT_EQ(small.watched(), std::vector<Path>{b});
}

// Renewing watches again a path whose folder was replaced, at no cost to
// the budget, and leaves one still on its folder alone. A path that names
// no folder when renewed is tried again at the next renew.
TEST_F(FolderWatchTest, RenewWatchesAgainAPathWhoseFolderWasReplaced) {
  struct Case {
    const char* name;
    bool link;                                 // the path is a link to a folder at first
    bool reported;                             // the kernel says the watched folder went
    std::function<void(const Path&)> replace;  // leaves the path naming another folder
  };
  const std::vector<Case> cases = {
      {"removed and made again", false, true,
       [](const Path& d) {
         fs::remove_all(d);
         fs::create_directory(d);
       }},
      {"renamed away and made again", false, true,
       [](const Path& d) {
         fs::rename(d, d.string() + ".old");
         fs::create_directory(d);
       }},
      {"link pointed at another folder (as a mount over it)", true, false,
       [](const Path& d) {
         const Path other = d.string() + ".other";
         fs::create_directory(other);
         fs::create_directory_symlink(other, d.string() + ".new");
         fs::rename(d.string() + ".new", d);
       }},
      {"missing at the first renew", false, false,
       [this](const Path& d) {
         fs::remove_all(d);
         EXPECT_EQ(watcher_->renew({d}), 0u);
         fs::create_directory(d);
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Path dir = scratch_ / ("case" + std::to_string(++n));
    if (c.link) fs::create_directory_symlink(make_folder("target" + std::to_string(n)), dir);
    else fs::create_directory(dir);
    auto [tx, rx] = make_channel<ChangedPaths>();
    rx_ = std::move(rx);
    watcher_.reset();
    auto started = FolderWatcher::start(std::move(tx), 3);
    ASSERT_TRUE(started.ok());
    watcher_ = std::move(started.value());
    const Path kept = make_folder("kept" + std::to_string(n));
    ASSERT_TRUE(watcher_->watch(dir).ok());
    ASSERT_TRUE(watcher_->watch(kept).ok());

    c.replace(dir);
    // As the panels renew: once the report of the folder itself has come
    // (a folder made again may get the inode number of the one removed).
    if (c.reported) ASSERT_TRUE(has(collect_until_all({dir}), dir));
    EXPECT_EQ(watcher_->renew({dir, kept, scratch_ / "never-watched"}), 1u);
    EXPECT_EQ(watcher_->renew({dir, kept}), 0u) << "renewed watches stand on the folders named now";
    EXPECT_EQ(watcher_->budget_left(), 1u);
    EXPECT_EQ(watcher_->watched(), (std::vector<Path>{dir, kept}));
    touch_file(dir / "later");
    touch_file(kept / "later");
    const auto seen = collect_until_all({dir / "later", kept / "later"});
    EXPECT_TRUE(has(seen, dir / "later"));
    EXPECT_TRUE(has(seen, kept / "later"));
  }
}

TEST_F(FolderWatchTest, WatchRefusesWhatIsNotAFolder) {
  touch_file(scratch_ / "file");
  for (const Path& p : {scratch_ / "missing", scratch_ / "file"}) {
    SCOPED_TRACE(p.string());
    const auto st = watcher_->watch(p);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().os_code(), 0);
  }
  EXPECT_TRUE(watcher_->watched().empty());
}

TEST_F(FolderWatchTest, UnwatchableFolderIsRetriedOnlyAfterLeavingTheSet) {
  const Path a = make_folder("a");
  const Path late = scratch_ / "late";
  std::vector<Path> watched;

  EXPECT_TRUE(sync_watch_set(watcher_.get(), watched, {a, late}));
  EXPECT_EQ(watched, (std::vector<Path>{a, late}));
  EXPECT_EQ(watcher_->watched(), std::vector<Path>{a});

  fs::create_directory(late);
  EXPECT_FALSE(sync_watch_set(watcher_.get(), watched, {a, late}));
  EXPECT_EQ(watcher_->watched(), std::vector<Path>{a});

  EXPECT_TRUE(sync_watch_set(watcher_.get(), watched, {a}));
  EXPECT_TRUE(sync_watch_set(watcher_.get(), watched, {a, late}));
  EXPECT_EQ(watcher_->watched(), (std::vector<Path>{a, late}));

  // A panel that moves elsewhere leaves its old folder unwatched.
  EXPECT_TRUE(sync_watch_set(watcher_.get(), watched, {late}));
  EXPECT_EQ(watcher_->watched(), std::vector<Path>{late});
}

TEST_F(FolderWatchTest, WithoutWatcherTheSetIsDropped) {
  std::vector<Path> watched;
  EXPECT_TRUE(sync_watch_set(nullptr, watched, {scratch_.path()}));
  EXPECT_TRUE(watched.empty());
}

TEST_F(FolderWatchTest, DestroyingTheWatcherEndsItsThreadAndClosesTheChannel) {
  const Path a = make_folder("a");
  ASSERT_TRUE(watcher_->watch(a).ok());
  watcher_.reset();
  ChangedPaths batch;
  RecvStatus status;
  while ((status = rx_.try_recv(batch)) == RecvStatus::Value) {
  }
  EXPECT_EQ(status, RecvStatus::Closed);
}

TEST(PanelWatchSetTest, PanelsAndRepositoryMarkers) {
  testing::ScratchDir scratch;
  const Path git = scratch / "git";
  const Path hg = scratch / "hg";
  const Path jj = scratch / "jj";
  const Path plain = scratch / "plain";
  fs::create_directories(git / ".git");
  fs::create_directories(git / "sub");
  fs::create_directories(hg / ".hg" / "store");
  fs::create_directories(jj / ".jj" / "repo" / "op_heads" / "heads");
  fs::create_directories(jj / ".git");
  fs::create_directories(plain / ".hg");  // no store: not a marker
  const Path jj_heads = jj / ".jj" / "repo" / "op_heads" / "heads";

  struct Case {
    const char* name;
    Path left, right;
    std::optional<Path> left_root, right_root;
    std::vector<Path> expected;
  };
  const std::vector<Case> cases = {
      {"two plain folders", plain, hg, std::nullopt, std::nullopt, {plain, hg}},
      {"one folder in both panels is watched once", plain, plain, std::nullopt, std::nullopt, {plain}},
      {"a panel inside a repository adds its markers", git / "sub", plain, git, std::nullopt,
       {git / "sub", plain, git / ".git"}},
      {"markers of the left panel come first", jj, hg, jj, hg, {jj, hg, jj / ".git", jj_heads, hg / ".hg/store"}},
      {"only existing markers count", plain, plain, plain, std::nullopt, {plain}},
      {"same repository in both panels", git, git, git, git, {git, git / ".git"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(panel_watch_set(c.left, c.right, c.left_root, c.right_root), c.expected);
  }
}

TEST(WatchBudgetTest, FromOpenFilesLimit) {
  const std::vector<std::pair<std::optional<std::uint64_t>, std::size_t>> cases = {
      {1024, 704},     {4096, 3008},   {26752, 20000}, {1u << 20, 20000}, {64, 0},
      {87, 0},         {88, 2},        {0, 0},         {std::nullopt, 20000},
      {UINT64_MAX, 20000},
  };
  for (const auto& [limit, budget] : cases) {
    SCOPED_TRACE(limit ? std::to_string(*limit) : "unknown");
    EXPECT_EQ(watch_budget_for_limit(limit), budget);
  }
}

// The count of the user's inotify watches that a watcher of many folders
// takes its share from.
TEST(InotifyRoom, TheWatchesAProcessHoldsAreCountedFromItsDescriptors) {
  quendral::testing::ScratchDir dir;
  for (const char* folder : {"a", "b", "c"}) fs::create_directories(dir / folder);
  const std::uint64_t before = inotify_watches_of_process(::getpid());
  {
    auto [sender, receiver] = make_channel<ChangedPaths>();
    auto watcher = FolderWatcher::start(std::move(sender));
    ASSERT_TRUE(watcher.ok());
    for (const char* folder : {"a", "b", "c"}) ASSERT_TRUE((*watcher)->watch(dir / folder).ok());
    EXPECT_EQ(inotify_watches_of_process(::getpid()), before + 3);
    EXPECT_GE(inotify_watches_of_user(::getuid()), before + 3);
    // One of the user's own watches is no longer free.
    const auto limit = inotify_watch_limit();
    ASSERT_TRUE(limit) << "Linux tells the limit";
    const auto free = inotify_watches_free();
    ASSERT_TRUE(free);
    EXPECT_LE(*free, *limit - 3);
  }
  EXPECT_EQ(inotify_watches_of_process(::getpid()), before) << "given back with the watcher";
  EXPECT_EQ(inotify_watches_of_process(0x7ffffff0), 0u) << "no such process";
}

}  // namespace
}  // namespace quendral
