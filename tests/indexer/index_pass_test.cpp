/*
 * Runs the indexer over a real folder tree on disk and a real store, then checks what the store
 * holds. The tests share a fixture with one root and a config that points at it: a test writes
 * files below the root, runs a pass or hands over reported paths, and reads the result back
 * through SQL, meta keys or folder summaries. Files have to be on disk before the pass that is
 * meant to see them. Two tests run the indexer away from the test's own thread, fed by a channel
 * or by the name index's watch, and poll the store until it catches up or a time limit passes.
 */
#include "core/indexer/index_pass.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "core/index/measure_folder.h"
#include "core/index/name_index_handle.h"
#include "core/indexer/roots_and_tools.h"
#include "core/indexer/watched_changes.h"
#include "core/store/store_sizes.h"
#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

using testing::StoreTest;

// Holds one root folder and the config that names it as the only text root. gtest builds a new
// fixture for each test, so what a test changes in root or config does not reach the next one.
class IndexPassTest : public StoreTest {
 protected:
  // The base class has to go first, since the store and dir used right below are ready only after
  // it.
  void SetUp() override {
    StoreTest::SetUp();
    store->index_now = true;  // no rests after reading
    root = (dir / "root").string();
    std::filesystem::create_directories(root);
    config.text_roots = {root};
    config.history = false;
  }
  // Writes a file below the root, making its parent folders as needed. The stream is a temporary
  // that closes at the end of its statement, so the content is on disk when the call returns and a
  // pass can follow at once.
  void write(const std::string& relative, const std::string& text) {
    const auto path = std::filesystem::path(root) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  std::string meta(const std::string& key) {
    auto c = lock_store(*store);
    return store_meta_get(*c, key).value_or("<none>");
  }
  // Counts the file rows below a folder by a range over the path, with both ends left out. Folders
  // below it add nothing: with sub/a.txt and sub/deep/b.txt on disk the count for sub is 2, not 3.
  std::int64_t rows_under(const std::string& relative) {
    const KeyRange range = path_range_keys(root + "/" + relative);
    auto c = lock_store(*store);
    auto s = c->prepare("SELECT count(*) FROM files WHERE path > ?1 AND path < ?2");
    s->bind_text(1, range.low).bind_text(2, range.high);
    auto row = s->step();
    return s->int_at(0);
  }
  // The path goes into the statement as a quoted literal, so names given here must hold no single
  // quote. A file without a row and a file whose row has no text both give false.
  bool has_text(const std::string& relative) {
    return count("SELECT count(*) FROM files WHERE has_text = 1 AND path = '" + root + "/" + relative + "'") == 1;
  }
  // Runs one whole pass that nobody stops and expects it to leave no work over. A failed ASSERT
  // here ends only this helper, not the test that called it, so the test's later checks still run.
  void pass() {
    auto outcome = run_index_pass(*store, config, StopFlag{});
    ASSERT_TRUE(outcome) << outcome.error().debug_text();
    EXPECT_FALSE(outcome->more);
  }
  // The bytes and files the store gives for each folder (relative; "" the
  // root) equal what is on the disk.
  void disk_and_store_agree(const char* when, std::initializer_list<const char*> folders) {
    for (const char* folder : folders) {
      const std::string path = folder[0] == '\0' ? root : root + "/" + folder;
      // Both sides are optional. A missing figure on either side is a failure by itself and is
      // checked before the values are used.
      const std::optional<FolderSummary> stored = folder_store_summary(*store, path);
      const std::optional<FolderSize> on_disk = measure_folder(path, StopFlag{});
      ASSERT_TRUE(stored && on_disk) << when << ": " << folder;
      EXPECT_EQ(stored->bytes, static_cast<std::int64_t>(on_disk->bytes)) << when << ": " << folder;
      EXPECT_EQ(stored->files, static_cast<std::int64_t>(on_disk->files)) << when << ": " << folder;
    }
  }
  // The paths (relative) a watch reported, applied to the store; none of
  // them left pending.
  void apply_reported(const char* what, const std::vector<const char*>& reported) {
    // The recheck set is local and dropped afterwards, so this helper suits changes whose figures
    // come right without a second look at skipped folders. A test that needs that second step
    // calls apply_changes itself.
    std::set<std::string> pending, recheck;
    for (const char* path : reported) pending.insert(root + "/" + path);
    auto applied = apply_changes(*store, config, StopFlag{}, pending, recheck);
    ASSERT_TRUE(applied) << what << ": " << applied.error().debug_text();
    EXPECT_TRUE(pending.empty()) << what;
  }

  std::string root;
  SearchConfig config;
};

TEST_F(IndexPassTest, FirstPassWritesEveryEchoOnce) {
  write("a.txt", "alpha words");
  pass();
  EXPECT_EQ(meta("readers"), "code-1");
  EXPECT_EQ(meta("readers.code"), "2");
  EXPECT_EQ(meta("readers.postscript"), "1");
  EXPECT_EQ(meta("readers.large"), "1");
  EXPECT_EQ(meta("passages.books"), "1");
  EXPECT_EQ(meta("long_files"), R"({"everything":false,"whole":[],"sample":[]})");
  EXPECT_EQ(meta("archives"), "2");
  EXPECT_EQ(meta("exclude"), "node_modules\ntarget\nbuild\ndist\nout\nobj\nvendor\n__pycache__\nTrash");
  EXPECT_EQ(meta("readers.tika"), "<none>");
  EXPECT_EQ(meta("readers.ebooks"), "<none>");
  EXPECT_TRUE(has_text("a.txt"));
  // A root whose at equals its path has its rows stored under the path it has now; a difference
  // between the two marks a move, as the moved root test shows.
  EXPECT_EQ(count("SELECT count(*) FROM roots WHERE path = at"), 1);
}

TEST_F(IndexPassTest, AFailingEchoLeavesTheLaterOnesForTheNextPass) {
  // Row 9 is the first echo that deletes vectors: without their table it fails.
  exec("ALTER TABLE chunks RENAME TO chunks_away");
  // The echoes run in order and stop at the first failure. Those before it keep their new values,
  // as readers.cbv does, and those behind it stay unwritten, so the next run still finds them to
  // do.
  EXPECT_FALSE(run_settings_echoes(*store, config, EchoLists{}));
  EXPECT_EQ(meta("readers.cbv"), "1");
  EXPECT_EQ(meta("readers.chess-companions"), "<none>");
  EXPECT_EQ(meta("readers.sgf"), "<none>");
  EXPECT_EQ(meta("exclude"), "<none>");
  exec("ALTER TABLE chunks_away RENAME TO chunks");
  // With the table back, the same call goes on to the end. The one entry in the first list is what
  // brings the readers.tika mark along.
  ASSERT_TRUE(run_settings_echoes(*store, config, EchoLists{{"one"}, {}}));
  EXPECT_EQ(meta("readers.chess-companions"), "1");
  EXPECT_EQ(meta("readers.tika"), "1");
  EXPECT_EQ(meta("archives"), "2");
}

// A root that is suddenly empty may be a disk that is not mounted, so its rows must outlive the
// pass. The folder docs goes together with its file, which leaves nothing in the root, and still
// the row of docs/a.txt is there afterwards and the root is listed as withheld.
TEST_F(IndexPassTest, EmptyRootIsWithheldWithItsRowsKept) {
  write("docs/a.txt", "kept words");
  pass();
  std::filesystem::remove_all(std::filesystem::path(root) / "docs");
  ASSERT_TRUE(std::filesystem::is_empty(root));
  pass();
  EXPECT_EQ(rows_under("docs"), 1);
  std::lock_guard guard(store->withheld_lock);
  EXPECT_EQ(store->withheld_folders, std::vector<std::string>{root});
}

// Existing is not enough: an empty folder counts as unreachable just as a missing one does. A
// single file of zero bytes is enough to change that.
TEST_F(IndexPassTest, ReachabilityNeedsAnEntry) {
  EXPECT_FALSE(root_is_reachable(root));
  EXPECT_FALSE(root_is_reachable(root + "/missing"));
  write("x", "");
  EXPECT_TRUE(root_is_reachable(root));
}

TEST_F(IndexPassTest, MovedRootTakesItsRowsAlong) {
  const std::string old_docs = (dir / "old" / "docs").string();
  const std::string new_docs = (dir / "new" / "docs").string();
  std::filesystem::create_directories(new_docs);
  // The new place needs an entry, as an empty root would count as unreachable and its rows would
  // stay where they are.
  std::ofstream(new_docs + "/entry") << "x";
  // Three rows test the borders of the move: a file in the folder, the folder's own path, and a
  // file in a neighbour whose name merely begins the same way, docsx beside docs. The first two
  // must move and the third must stay, so a bare comparison of leading characters would fail here.
  for (const std::string& p : {old_docs + "/a.txt", old_docs, old_docs + "x/b.txt"}) add_file(p);
  exec("INSERT INTO skipped(path, bytes, files) VALUES ('" + old_docs + "/cache', 1, 1)");
  // The row says that the root is now at new_docs while its files are still stored under old_docs.
  // Settling rewrites the paths in files and skipped, then sets at to the new path and clears the
  // volume.
  exec("INSERT INTO roots(path, volume, inside, at) VALUES ('" + new_docs + "', 'v', NULL, '" + old_docs + "')");
  auto settled = settle_roots(*store, {new_docs});
  ASSERT_TRUE(settled) << settled.error().debug_text();
  EXPECT_EQ(settled->reachable, std::vector<std::string>{new_docs});
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path IN ('" + new_docs + "/a.txt', '" + new_docs + "')"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE path = '" + old_docs + "x/b.txt'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM skipped WHERE path = '" + new_docs + "/cache'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM roots WHERE path = at AND volume IS NULL"), 1);
}

TEST_F(IndexPassTest, ToolThatAppearsQueuesItsKinds) {
  const auto bin = dir / "bin";
  std::filesystem::create_directories(bin);
  testing::ScopedEnv env;
  // PATH holds just this empty folder, so the tools installed on the machine cannot change the
  // result. Whether tesseract is found depends only on the file the test puts there and takes
  // away.
  env.set("PATH", bin.string());
  add_file("/p/scan.PNG", 10, 1000, "old");
  add_file("/p/photo.bmp", 10, 1000);
  add_file("/p/notes.txt", 10, 1000, "text");
  // All three files count as read and embedded, then the bmp is set to having given no text. The
  // marks applied without the tool must not queue any of them.
  exec("UPDATE files SET has_text = 1, embedded = 1");
  exec("UPDATE files SET has_text = 0 WHERE path = '/p/photo.bmp'");
  auto tools = tool_kinds(false, false);
  ASSERT_TRUE(apply_tool_marks(*store, tools.readable, tools.known));
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE has_text IS NULL"), 0);

  std::ofstream(bin / "tesseract") << "#!/bin/sh\n";
  ::chmod((bin / "tesseract").c_str(), 0755);
  // Asked again, as the kinds have to follow the tool that has just appeared on PATH.
  tools = tool_kinds(false, false);
  EXPECT_EQ(tools.readable, (std::vector<std::string>{"png", "jpg", "jpeg", "jpe", "tif", "tiff", "webp", "bmp"}));
  ASSERT_TRUE(apply_tool_marks(*store, tools.readable, tools.known));
  // When the tool first appears, both images are queued, the one that had text as well, and their
  // embedded marks are cleared. The extension is matched without regard to case, so scan.PNG
  // counts; notes.txt is left alone.
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE has_text IS NULL AND embedded IS NULL"), 2);
  EXPECT_EQ(meta("tools.had"), "png,jpg,jpeg,jpe,tif,tiff,webp,bmp");

  // Gone and back: only the files that gave no text are read again.
  exec("UPDATE files SET has_text = 1, embedded = 1");
  exec("UPDATE files SET has_text = 0 WHERE path = '/p/photo.bmp'");
  std::filesystem::remove(bin / "tesseract");
  tools = tool_kinds(false, false);
  ASSERT_TRUE(apply_tool_marks(*store, tools.readable, tools.known));
  std::ofstream(bin / "tesseract") << "#!/bin/sh\n";
  ::chmod((bin / "tesseract").c_str(), 0755);
  // Sets the mark once more, so that the bmp stands at 0 when the tool comes back, whatever the
  // round without the tool did to it.
  exec("UPDATE files SET has_text = 0 WHERE path = '/p/photo.bmp'");
  tools = tool_kinds(false, false);
  ASSERT_TRUE(apply_tool_marks(*store, tools.readable, tools.known));
  EXPECT_EQ(count("SELECT count(*) FROM files WHERE has_text IS NULL"), 1);
  // Unlike at the first appearance, the embedded mark stays when the tool returns; only has_text
  // is cleared.
  EXPECT_EQ(count("SELECT embedded FROM files WHERE path = '/p/photo.bmp'"), 1);
}

TEST_F(IndexPassTest, WatchedChangesReadNewFilesAndForgetDeletedFolders) {
  write("keep/a.txt", "first words");
  write("gone/b.txt", "doomed words");
  pass();
  ASSERT_EQ(rows_under("gone"), 1);

  write("keep/new.txt", "fresh words");
  std::filesystem::remove_all(std::filesystem::path(root) / "gone");
  // Three kinds of report in one call: a new file, a folder that is gone, and a path outside the
  // root. The last one must leave the set as well, or it would be tried again with each later
  // call.
  std::set<std::string> pending{root + "/keep/new.txt", root + "/gone", "/elsewhere/x.txt"};
  std::set<std::string> recheck;
  auto applied = apply_changes(*store, config, StopFlag{}, pending, recheck);
  ASSERT_TRUE(applied) << applied.error().debug_text();
  EXPECT_TRUE(has_text("keep/new.txt"));
  EXPECT_EQ(rows_under("gone"), 0);
  EXPECT_TRUE(pending.empty());
}

// A marker works in two steps. apply_changes only notes the folder in recheck; recheck_skipped
// then drops the rows below it, writes the single skipped row and empties the set.
TEST_F(IndexPassTest, NosearchMarkerTurnsFolderIntoOneSkippedRow) {
  write("sub/a.txt", "words");
  write("sub/deep/b.txt", "more words");
  pass();
  ASSERT_EQ(rows_under("sub"), 2);
  write("sub/.nosearch", "");
  std::set<std::string> pending{root + "/sub/.nosearch"}, recheck;
  ASSERT_TRUE(apply_changes(*store, config, StopFlag{}, pending, recheck));
  EXPECT_EQ(recheck, std::set<std::string>{root + "/sub"});
  ASSERT_TRUE(recheck_skipped(*store, config, StopFlag{}, recheck));
  EXPECT_EQ(rows_under("sub"), 0);
  // The skipped row counts all files below the folder, the marker too: a.txt, deep/b.txt and
  // .nosearch make 3.
  EXPECT_EQ(count("SELECT files FROM skipped WHERE path = '" + root + "/sub'"), 3);
  EXPECT_TRUE(recheck.empty());
}

// A file or folder whose name is not UTF-8 gets no row, yet the sizes the
// store gives count it as the disk does: after the walk, and after changes
// under such names that the watch reports.
TEST_F(IndexPassTest, FolderSizesCountWhatLiesUnderNamesThatAreNotUtf8) {
  // A hex escape in a literal takes in every hex digit that follows it. The character after such a
  // byte must therefore not be a digit or a letter from a to f, or it has to stand in a literal of
  // its own.
  write("t/x\xfey/f", std::string(1000, '0'));
  write("t/ok/g", std::string(10, '0'));
  write("t/caf\xe9.txt", "12345");
  write("t/deep/n\xe9st/a/b", "1234567");  // in a folder that holds nothing else
  write("t/.hidd\xe9n/h", std::string(30, '0'));  // hidden: measured, never entered
  write("\xff/top", "123");  // right in the root
  pass();
  // By now t holds 1000 + 10 + 5 + 7 + 30 = 1052 bytes, and the root has 3 more.
  disk_and_store_agree("walked", {"", "t", "t/ok", "t/deep"});

  // The changes build on one another, so their order matters. The bytes of t go from 1052 to 1552
  // with the 500 added, to 1592 with 40 more, and to 92 once the folder with 1500 bytes is gone;
  // the rename leaves them at 92.
  const struct {
    const char* what;
    std::function<void()> change;
    // Relative paths as the watch would name them. A rename reports both names, since the old one
    // has to lose its figures and the new one has to gain them.
    std::vector<const char*> reported;
  } changes[] = {
      {"a file added in such a folder", [&] { write("t/x\xfey/more", std::string(500, '0')); }, {"t/x\xfey/more"}},
      {"a file of such a name added", [&] { write("t/ok/\xfe\xfe", std::string(40, '0')); }, {"t/ok/\xfe\xfe"}},
      {"such a folder removed", [&] { std::filesystem::remove_all(std::filesystem::path(root) / "t/x\xfey"); },
       {"t/x\xfey"}},
      {"such a folder renamed to a plain name",
       [&] {
         std::filesystem::rename(std::filesystem::path(root) / "t/deep/n\xe9st",
                                 std::filesystem::path(root) / "t/deep/nest");
       },
       {"t/deep/n\xe9st", "t/deep/nest"}},
  };
  for (const auto& c : changes) {
    c.change();
    apply_reported(c.what, c.reported);
    disk_and_store_agree(c.what, {"", "t", "t/ok", "t/deep"});
  }
  EXPECT_EQ(rows_under("t/deep"), 1);  // the file of the folder renamed has a row now
}

// Every entry that is not a folder counts in the sizes the store gives by
// its own size, as on disk: links (not followed), pipes and sockets, which
// get no rows, as well as sparse files and each name of a hard-linked file.
// After the walk, and after the changes to such entries the watch reports.
TEST_F(IndexPassTest, FolderSizesCountLinksPipesAndSocketsAsTheDiskDoes) {
  const std::filesystem::path t = std::filesystem::path(root) / "t";
  std::filesystem::create_directories(t / "sub");
  {
    // The stream makes an empty file and closes it with the block, before the size is set from
    // outside.
    std::ofstream sparse(t / "sparse");
  }
  // The file grows to 20 MiB without any data being written. Its size in bytes counts here, not
  // the blocks it takes up on the disk.
  std::filesystem::resize_file(t / "sparse", 20u << 20);
  write("t/one", "12345");
  std::filesystem::create_hard_link(t / "one", t / "two");
  // Four kinds of link: l1 to a file beside it, l2 back to the folder t itself, l3 to nothing, and
  // l4 to a folder by its full path. Following them would go round in circles, fail, or count sub
  // twice.
  std::filesystem::create_symlink("one", t / "l1");
  std::filesystem::create_symlink("../t", t / "l2");
  std::filesystem::create_symlink("/nowhere/at/all", t / "l3");
  std::filesystem::create_directory_symlink(t / "sub", t / "l4");
  ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mknod((t / "sock").c_str(), S_IFSOCK | 0600, 0), 0);
  write("t/sub/f", "1234567");
  std::filesystem::create_symlink("f", t / "sub" / "l5");
  pass();
  disk_and_store_agree("walked", {"", "t", "t/sub"});
  // 20 MiB, the five bytes under each of two names, and the links' own sizes.
  const std::size_t links = 3 + 4 + 15 + (t / "sub").string().size();
  // The 7 and the 1 at the end are sub/f and the link l5 with its target "f". This fixed sum
  // guards against the store and the disk measurement being wrong in the same way, which comparing
  // the two would miss.
  EXPECT_EQ(folder_store_summary(*store, t.string())->bytes,
            static_cast<std::int64_t>((20u << 20) + 2 * 5 + links + 7 + 1));

  // Each step starts from what the one before left. The bytes of t change by +15, -3, +3, -14 (15
  // down to 1), +96 (4 up to 100), +3 (5 up to 8), 0 for the pipe and -1 for l5.
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<const char*> reported;
  } changes[] = {
      {"a link added", [&] { std::filesystem::create_symlink("a-longer-target", t / "l6"); }, {"t/l6"}},
      {"a link removed", [&] { std::filesystem::remove(t / "l1"); }, {"t/l1"}},
      {"a hidden link to a folder added", [&] { std::filesystem::create_directory_symlink("sub", t / ".to-sub"); },
       {"t/.to-sub"}},
      {"a link made again with another target",
       [&] {
         // A link cannot be changed in place, so it is removed and made again under the same name.
         // The watch gives that name once, and the store has to replace the old size rather than
         // add to it.
         std::filesystem::remove(t / "l3");
         std::filesystem::create_symlink("x", t / "l3");
       },
       {"t/l3"}},
      {"a file in place of a link",
       [&] {
         std::filesystem::remove(t / "l2");
         write("t/l2", std::string(100, '0'));
       },
       {"t/l2"}},
      {"a link in place of a file",
       [&] {
         // Only the name two goes; one still holds the five bytes, as a hard link shares its
         // content but counts by itself.
         std::filesystem::remove(t / "two");
         std::filesystem::create_symlink("one-more", t / "two");
       },
       {"t/two"}},
      {"a pipe removed", [&] { std::filesystem::remove(t / "fifo"); }, {"t/fifo"}},
      {"a link in a sub-folder removed", [&] { std::filesystem::remove(t / "sub" / "l5"); }, {"t/sub/l5"}},
  };
  for (const auto& c : changes) {
    c.change();
    apply_reported(c.what, c.reported);
    disk_and_store_agree(c.what, {"", "t", "t/sub"});
  }
}

// The search helper's figures follow a folder moved out of the tree and
// back the way a move across disks brings it: the folder made again, each
// file written under a temporary name and renamed once complete. The name
// index's watch tells the indexer, and the store's figures come to equal
// the disk's once the changes settle.
TEST_F(IndexPassTest, TheWatchKeepsTheFiguresOfAFolderMovedOutAndBackIn) {
  namespace fs = std::filesystem;
  const fs::path tree(root);
  write("c/huge.bin", std::string(2 << 20, 'h'));
  for (const char* name : {"s1", "s2", "s3", "s4"}) write(std::string("c/") + name, "small");
  write("d/other", "x");
  const fs::path away = dir / "away";
  fs::create_directories(away);

  SearchConfig names;
  names.name_roots = {root};
  names.name_exclude = {};
  names.watch = true;
  names.archives = false;
  const std::shared_ptr<NameIndexHandle> index = start_name_index_load(names, std::nullopt);
  StopFlag leave;
  // Tells the destructor below that the indexer has returned. It is held by a shared pointer on
  // both sides, so the lock and the signal still exist while the worker is notifying, even if the
  // waiting side is done first.
  struct Ended {
    std::mutex lock;
    std::condition_variable signal;
    bool ended = false;
  };
  auto ended = std::make_shared<Ended>();
  // The worker takes its own copies of the store handle, the config and the stop flag rather than
  // reaching into the fixture. Copies of the flag act as one: the request made in StopBoth has to
  // reach the copy held here.
  spawn_index_worker(*index, [store = store, config = config, leave, ended](Receiver<ChangedPaths> changes) {
    run_indexer(store, config, leave, std::move(changes), [](const Error& e) { return e.debug_text(); });
    std::lock_guard hold(ended->lock);
    ended->ended = true;
    ended->signal.notify_all();
  });
  struct StopBoth {
    NameIndexHandle& index;
    StopFlag leave;
    std::shared_ptr<Ended> ended;
    // Runs however the test body is left. The order counts: ask the indexer to leave, wait until
    // it has, and only then stop the name index worker it runs on. Being declared after index,
    // stop_both is destroyed before it.
    ~StopBoth() {
      leave.request();
      std::unique_lock hold(ended->lock);
      ended->signal.wait(hold, [&] { return ended->ended; });
      hold.unlock();
      stop_name_index_worker(index);
    }
  } stop_both{*index, leave, ended};

  // Waits until the store's figures of each folder that stands equal the
  // disk's; those of a folder that went are none.
  const auto settled = [&](const char* when) {
    const auto agree = [&] {
      for (const char* folder : {"", "c", "d", "d/c"}) {
        const fs::path path = folder[0] == '\0' ? tree : tree / folder;
        const std::optional<FolderSummary> stored = folder_store_summary(*store, path.string());
        // A folder that is not on disk must have no figures at all, so left-over ones mean the
        // store has not settled yet. At first this is the case for d/c.
        if (!fs::exists(path)) {
          if (stored) return false;
          continue;
        }
        const std::optional<FolderSize> on_disk = measure_folder(path.string(), StopFlag{});
        if (!stored || !on_disk || stored->bytes != static_cast<std::int64_t>(on_disk->bytes) ||
            stored->files != static_cast<std::int64_t>(on_disk->files))
          return false;
      }
      return true;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Looks every 100 ms and gives up after 15 seconds. The check after the loop is made afresh
    // and does not end the test on failure, so the later steps still run and report under their
    // own names.
    while (!agree() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::optional<FolderSummary> stored = folder_store_summary(*store, (tree / "c").string());
    EXPECT_TRUE(agree()) << when << ": the store holds " << (stored ? stored->bytes : -1) << " bytes of c";
  };
  // Writes `to` the way a copy does: under a temporary name beside it, in
  // pieces with pauses between them, then renamed.
  const auto copy_in_pieces = [](const fs::path& from, const fs::path& to) {
    // The temporary file lies in the target's own folder, so the watch sees it there while it
    // grows, and the rename at the end only changes a name.
    const fs::path temporary = to.parent_path() / ("." + to.filename().string() + ".quendral-tmp-1-1");
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(temporary, std::ios::binary);
    std::string piece(256 << 10, '\0');
    // A last piece shorter than the buffer makes read fail, yet gcount is above 0 and the piece is
    // still written. The next read gives 0 and ends the loop. The 2 MiB file takes 8 pieces, so
    // about two seconds.
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
      out.write(piece.data(), in.gcount());
      out.flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    out.close();
    fs::rename(temporary, to);
  };
  settled("walked");

  const struct {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"c moved out of the tree", [&] { fs::rename(tree / "c", away / "c"); }},
      {"c copied back from elsewhere, then removed there",
       [&] {
         fs::create_directory(tree / "c");
         for (const auto& entry : fs::directory_iterator(away / "c"))
           copy_in_pieces(entry.path(), tree / "c" / entry.path().filename());
         fs::remove_all(away / "c");
       }},
      {"c moved into another folder of the tree", [&] { fs::rename(tree / "c", tree / "d" / "c"); }},
      {"c moved back", [&] { fs::rename(tree / "d" / "c", tree / "c"); }},
      {"a file of c written again in pieces and renamed",
       [&] {
         // The source is made in the root, copied over c/huge.bin and removed. The figures of c
         // must fall from 2 MiB to 1 MiB plus the four small files of 5 bytes, and the root must
         // not keep the bytes of big.
         write("big", std::string(1 << 20, 'b'));
         copy_in_pieces(tree / "big", tree / "c" / "huge.bin");
         fs::remove(tree / "big");
       }},
  };
  for (const auto& step : steps) {
    step.change();
    settled(step.what);
  }
}

TEST_F(IndexPassTest, ThreadReadsAReportedFileAfterTheQuietTime) {
  write("a.txt", "alpha");
  auto [tx, rx] = make_channel<ChangedPaths>();
  StopFlag leave;
  // Turns the rests back on, since the quiet time is what this test measures. It has to happen
  // before the thread starts.
  store->index_now = false;
  // The receiver can only be moved, so the lambda takes it over and has to be mutable to pass it
  // on. The rest is held by reference, which is fine as long as the thread is joined before the
  // test returns.
  std::thread indexer([&, rx = std::move(rx)]() mutable {
    run_indexer(store, config, leave, std::move(rx), [](const Error& e) { return e.debug_text(); });
  });
  auto wait_for = [&](const std::string& relative, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (has_text(relative)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  // Nothing has been sent yet, so a.txt is read by the indexer's own first pass. The checks from
  // here on are EXPECT, not ASSERT: an early return would destroy a thread that is not joined,
  // which ends the whole program.
  EXPECT_TRUE(wait_for("a.txt", std::chrono::seconds(20)));
  write("late.txt", "beta");
  const auto sent = std::chrono::steady_clock::now();
  tx.send(ChangedPaths{std::filesystem::path(root) / "late.txt"});
  EXPECT_TRUE(wait_for("late.txt", std::chrono::seconds(20)));
  // The clock starts before the send and stops after the row was seen, so a slow machine can only
  // make the time longer and cannot break this lower bound.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500));
  leave.request();
  indexer.join();
}

// A leading dot starts a hidden name, not an extension, and ".." has none either. A name that ends
// in a dot gives an empty extension, which is not the same as none, and an extension that is not
// UTF-8 gives none.
TEST(LowercaseExtension, TakesTheLastComponentsExtension) {
  struct Case {
    const char* path;
    std::optional<std::string> extension;
  } cases[] = {{"/a/Photo.JPG", "jpg"},  {"/a/.bashrc", std::nullopt}, {"/a/README", std::nullopt},
               {"/a/..", std::nullopt},  {"/a/archive.tar.GZ", "gz"},  {"/a/name.", ""},
               {"/a/x.\xff", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(lowercase_extension(c.path), c.extension) << c.path;
}

}  // namespace
}  // namespace quendral
