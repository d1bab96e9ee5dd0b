#include "core/fs/copy_engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>

#include "tests/support/file_io.h"
#include "tests/support/file_size_limit.h"
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "core/base/stop.h"
#include "core/i18n/render.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::write_file;
using testing::read_file;
using testing::exists_nofollow;

using Scratch = testing::ScratchDir;

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() | 1);  // never a zero byte
  return s;
}

struct stat lstat_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

// The names in a folder that are the copy engine's temporary items.
std::vector<std::string> temp_leftovers(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string n = e.path().filename().string();
    if (n.find(".quendral-tmp-") != std::string::npos) out.push_back(n);
  }
  return out;
}

void set_mtime(const fs::path& p, time_t sec, long nsec) {
  const struct timespec t[2] = {{0, UTIME_OMIT}, {sec, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
}

// The test thread's recorder of temporary folders, as a copying job has
// one: it is told each folder just before a temporary item goes there.
struct RegistrarHook {
  explicit RegistrarHook(std::function<void(const fs::path&)> f) : recording(std::move(f)) {}
  TempFolderRecording recording;
};

TEST(CopyFileData, KeepsBytesTimeAndModeAcrossBothRoutes) {
  struct Case {
    const char* what;
    std::size_t size;
    mode_t mode;
    mode_t want_mode;
  };
  const Case cases[] = {
      {"empty", 0, 0640, 0640},
      {"small", 5000, 0751, 0751},
      {"exactly the whole-copy limit, set-id kept", kWholeCopyLimit, 04755, 04755},
      {"one byte more, set-id dropped", kWholeCopyLimit + 1, 04755, 0755},
      {"several chunks and a tail", 3 * kCopyChunk + kWholeCopyLimit + 17, 0600, 0600},
  };
  Scratch dir;
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path src = dir / ("src" + std::to_string(i));
    fs::path dst = dir / ("dst" + std::to_string(i++));
    std::string bytes = random_bytes(c.size, i);
    write_file(src, bytes);
    ASSERT_EQ(::chmod(src.c_str(), c.mode), 0);
    set_mtime(src, 1'600'000'000, 123'456'789);

    Status s = copy_file_data(src, dst, i % 2 == 0);
    ASSERT_TRUE(s) << s.error().debug_text();
    EXPECT_EQ(read_file(dst), bytes);
    struct stat st = lstat_of(dst);
    EXPECT_EQ(st.st_mode & 07777, c.want_mode);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'600'000'000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123'456'789);
  }
  EXPECT_EQ(temp_leftovers(dir.path()), std::vector<std::string>{});
}

TEST(CopyFileData, LargeFileKeepsHolesAndTrailingZeros) {
  Scratch dir;
  fs::path src = dir / "sparse";
  // 4 MiB of data, 4 MiB of written zeros, 2 MiB of data, then a 6 MiB hole.
  std::string bytes =
      random_bytes(4 * kCopyChunk, 7) + std::string(4 * kCopyChunk, '\0') + random_bytes(2 * kCopyChunk, 8);
  write_file(src, bytes);
  ASSERT_EQ(::truncate(src.c_str(), 16 * kCopyChunk), 0);
  bytes.resize(16 * kCopyChunk, '\0');

  fs::path dst = dir / "copy";
  ASSERT_TRUE(copy_file_data(src, dst, false));
  EXPECT_EQ(read_file(dst), bytes);
  struct stat st = lstat_of(dst);
  EXPECT_EQ(st.st_size, static_cast<off_t>(16 * kCopyChunk));
  // Only the 6 MiB of data take room on the disk (with a little slack for
  // file systems that share blocks or round up).
  EXPECT_LE(static_cast<std::uint64_t>(st.st_blocks) * 512, 7 * kCopyChunk);
}

TEST(CopyFileData, StopDuringLargeFileLeavesNothingBehind) {
  Scratch dir;
  fs::path big = dir / "big";
  fs::path limit = dir / "limit";
  write_file(big, random_bytes(kWholeCopyLimit + 1, 1));
  write_file(limit, random_bytes(kWholeCopyLimit, 2));

  StopFlag flag;
  flag.request();
  StopFlagScope scope(flag);
  Status s = copy_file_data(big, dir / "big-copy", false);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().is_stopped());
  EXPECT_FALSE(exists_nofollow(dir / "big-copy"));
  EXPECT_EQ(temp_leftovers(dir.path()), std::vector<std::string>{});

  // A file of exactly the limit is copied whole, without a stop check.
  EXPECT_TRUE(copy_file_data(limit, dir / "limit-copy", false));
  EXPECT_EQ(read_file(dir / "limit-copy"), read_file(limit));
}

// Requests `flag` as soon as a temporary file in `folder` is first written
// to, that is right after the first chunk of a large copy went out.
class StopOnFirstWrite {
 public:
  StopOnFirstWrite(const fs::path& folder, StopFlag flag) : flag_(std::move(flag)) {
    fd_ = ::inotify_init1(IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_MODIFY), 0);
    EXPECT_EQ(::pipe(quit_), 0);
    thread_ = std::thread([this] { watch(); });
  }
  ~StopOnFirstWrite() { finish(); }
  // Ends the watch; true when a temporary file was written to before.
  bool finish() {
    if (thread_.joinable()) {
      (void)!::write(quit_[1], "q", 1);
      thread_.join();
      ::close(fd_);
      ::close(quit_[0]);
      ::close(quit_[1]);
    }
    return saw_write_;
  }

 private:
  void watch() {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {quit_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) break;
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      const auto* e = reinterpret_cast<const inotify_event*>(buf);
      if (e->len > 0 && std::string(e->name).find(".quendral-tmp-") != std::string::npos) {
        flag_.request();
        saw_write_ = true;
        break;
      }
    }
  }
  StopFlag flag_;
  int fd_ = -1;
  int quit_[2] = {-1, -1};
  bool saw_write_ = false;
  std::thread thread_;
};

TEST(CopyFileData, LargeFileStopsBetweenChunks) {
  Scratch dir;
  fs::path big = dir / "big";
  write_file(big, random_bytes(32 * kCopyChunk, 5));
  // The stop lands while the copy runs, so a busy machine may let one copy
  // finish first: a few tries, and one of them must end early.
  bool stopped = false;
  bool wrote = false;
  for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
    SCOPED_TRACE(attempt);
    StopFlag flag;
    Status s;
    {
      StopOnFirstWrite watch(dir.path(), flag);
      StopFlagScope scope(flag);
      s = copy_file_data(big, dir / "copy", false);
      wrote = watch.finish() || wrote;
    }
    if (s) {
      fs::remove(dir / "copy");
      continue;
    }
    ASSERT_TRUE(s.error().is_stopped()) << s.error().debug_text();
    EXPECT_FALSE(exists_nofollow(dir / "copy"));
    EXPECT_EQ(temp_leftovers(dir.path()), std::vector<std::string>{});
    stopped = true;
  }
  if (!wrote) GTEST_SKIP() << "the file system shared the blocks instead of copying chunks";
  EXPECT_TRUE(stopped) << "every copy ran on to its end after the stop";
}

TEST(CopyFileData, NeverWritesOverOrThroughWhatIsThere) {
  Scratch dir;
  fs::path src = dir / "src.txt";
  fs::path victim = dir / "victim";
  write_file(src, "new bytes");
  write_file(victim, "precious");

  // An existing target, also a link, is left alone.
  fs::path target = dir / "target.txt";
  write_file(target, "old");
  Status s = copy_file_data(src, target, false);
  ASSERT_FALSE(s);
  EXPECT_EQ(io_kind_of(s.error()), IoKind::AlreadyExists);
  EXPECT_EQ(render(s.error()), target.string() + " exists");
  EXPECT_EQ(read_file(target), "old");
  ASSERT_EQ(::symlink(victim.c_str(), (dir / "link").c_str()), 0);
  EXPECT_FALSE(copy_file_data(src, dir / "link", false));

  // Links planted at the next temporary names of a copy in chunks are never
  // followed: the copy takes a free name and the file they point at keeps
  // its bytes.
  const std::string big(kWholeCopyLimit + 1, 'b');
  write_file(src, big);
  fs::path fresh = dir / "fresh.txt";
  const std::uint64_t next = peek_file_temp_counter();
  for (std::uint64_t c = next; c < next + 3; ++c) {
    fs::path planted = dir / file_temp_name("fresh.txt", ::getpid(), c);
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
  }
  ASSERT_TRUE(copy_file_data(src, fresh, false));
  EXPECT_EQ(read_file(fresh), big);
  EXPECT_EQ(read_file(victim), "precious");
  for (std::uint64_t c = next; c < next + 3; ++c)
    EXPECT_TRUE(S_ISLNK(lstat_of(dir / file_temp_name("fresh.txt", ::getpid(), c)).st_mode));
}

TEST(CopyFileData, TargetAppearingDuringTheCopyIsNotReplaced) {
  Scratch dir;
  write_file(dir / "src", "mine");
  fs::path target = dir / "target";
  RegistrarHook hook([&](const fs::path&) { write_file(target, "theirs"); });
  Status s = copy_file_data(dir / "src", target, false);
  ASSERT_FALSE(s);
  EXPECT_EQ(io_kind_of(s.error()), IoKind::AlreadyExists);
  EXPECT_EQ(read_file(target), "theirs");
  EXPECT_EQ(temp_leftovers(dir.path()), std::vector<std::string>{});
}

TEST(TempNames, FollowTheirPatternAndFitOneComponent) {
  EXPECT_EQ(file_temp_name("report.pdf", 4711, 0), ".report.pdf.quendral-tmp-4711-0");
  EXPECT_EQ(folder_temp_name("docs", 4711, 3, 12345), ".docs.quendral-tmp-4711-3-12345");
  EXPECT_EQ(file_temp_name("a\xFF"
                           "b",
                           1, 2),
            ".a\xEF\xBF\xBD"
            "b.quendral-tmp-1-2");
  // A long name is cut at a character boundary so the whole fits in 255 bytes.
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "\xC3\xA9";  // 200 bytes of "é"
  std::string name = folder_temp_name(long_name, 4194304, 123456789, 999999999);
  EXPECT_LE(name.size(), 255u);
  EXPECT_NE(name.find(".quendral-tmp-4194304-123456789-999999999"), std::string::npos);
  EXPECT_EQ((name.find(".quendral-tmp-") - 1) % 2, 0u);
}

// source/{a.txt, sub/{b.bin, link -> a.txt}}
void make_tree(const fs::path& root) {
  fs::create_directories(root / "sub");
  write_file(root / "a.txt", "alpha");
  write_file(root / "sub" / "b.bin", random_bytes(3000, 3));
  ASSERT_EQ(::symlink("../a.txt", (root / "sub" / "link").c_str()), 0);
}

void expect_tree_copied(const fs::path& src, const fs::path& dst) {
  EXPECT_EQ(read_file(dst / "a.txt"), "alpha");
  EXPECT_EQ(read_file(dst / "sub" / "b.bin"), read_file(src / "sub" / "b.bin"));
  EXPECT_TRUE(S_ISLNK(lstat_of(dst / "sub" / "link").st_mode));
  EXPECT_EQ(fs::read_symlink(dst / "sub" / "link"), "../a.txt");
}

TEST(CopyTree, CopiesAndMergesButStopsAtTheFirstExistingFile) {
  Scratch dir;
  fs::path src = dir / "src";
  make_tree(src);
  ASSERT_TRUE(copy_tree(src, dir / "dst"));
  expect_tree_copied(src, dir / "dst");

  // Merging into an existing folder: new entries arrive, an existing file
  // ends the copy and keeps its bytes, what came before it stays, and the
  // error says so.
  fs::path merge = dir / "merge";
  fs::create_directories(merge / "sub");
  write_file(merge / "sub" / "b.bin", "kept");
  write_file(merge / "own", "own");
  Status s = copy_tree(src, merge);
  ASSERT_FALSE(s);
  EXPECT_EQ(render(s.error()), (merge / "sub" / "b.bin").string() +
                                   " exists, so the copy stopped there; what it copied before stays in " + merge.string());
  EXPECT_EQ(io_kind_of(s.error()), IoKind::AlreadyExists);
  EXPECT_EQ(read_file(merge / "a.txt"), "alpha");
  EXPECT_EQ(read_file(merge / "sub" / "b.bin"), "kept");
  EXPECT_EQ(read_file(merge / "own"), "own");
}

TEST(CopyTree, DoesNotMergeThroughALinkAtTheTarget) {
  Scratch dir;
  make_tree(dir / "src");
  fs::create_directories(dir / "elsewhere");
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "dst").c_str()), 0);
  Status s = copy_tree(dir / "src", dir / "dst");
  ASSERT_FALSE(s);
  EXPECT_EQ(io_kind_of(s.error()), IoKind::AlreadyExists);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST(CopyFolderStaged, AppearsWholeOrNotAtAll) {
  Scratch dir;
  fs::path src = dir / "src";
  make_tree(src);
  fs::path dst = dir / "dst";
  ASSERT_TRUE(copy_folder_staged(src, dst));
  expect_tree_copied(src, dst);
  EXPECT_EQ(
      lstat_of(dst).st_mode & 0777, 0777 & ~[] {
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
      }());

  // A fifo ends the copy and nothing is left, neither target nor temporary.
  ASSERT_EQ(::mkfifo((src / "sub" / "pipe").c_str(), 0600), 0);
  Status s = copy_folder_staged(src, dir / "again");
  ASSERT_FALSE(s);
  EXPECT_EQ(render(s.error()),
            (src / "sub" / "pipe").string() + " is a pipe, a socket or a device, which is not copied");
  EXPECT_FALSE(exists_nofollow(dir / "again"));
  EXPECT_EQ(temp_leftovers(dir.path()), std::vector<std::string>{});

  // A target that appeared meanwhile is not replaced.
  fs::path late = dir / "late";
  fs::remove(src / "sub" / "pipe");
  RegistrarHook hook([&](const fs::path&) {
    if (!exists_nofollow(late)) fs::create_directory(late);
  });
  s = copy_folder_staged(src, late);
  ASSERT_FALSE(s);
  EXPECT_EQ(io_kind_of(s.error()), IoKind::AlreadyExists);
  EXPECT_TRUE(fs::is_empty(late));
  EXPECT_EQ(temp_leftovers(dir.path()), std::vector<std::string>{});
}

// A write that fails (here: the file-size limit, as a full disk would) is
// reported for the item the user chose, never for the hidden temporary file
// or a path inside the staging folder.
TEST(CopyErrors, NameWhatTheUserChoseNeverATemporaryName) {
  Scratch dir;
  fs::create_directories(dir / "src/inner");
  std::string noise(200'000, 'x');
  write_file(dir / "src/inner/big.bin", noise);
  std::string large(9 << 20, 'y');  // past the whole-file copy
  write_file(dir / "large.bin", large);
  fs::create_directory(dir / "dst");

  std::vector<std::string> texts;
  {
    testing::FileSizeLimit limit(64 * 1024);
    Status folder = copy_folder_staged(dir / "src", dir / "dst/src");
    ASSERT_FALSE(folder);
    texts.push_back(render(folder.error()));
    EXPECT_EQ(folder.error().detail(), (dir / "dst/src/inner/big.bin").string());
    Status file = copy_file_data(dir / "large.bin", dir / "dst/large.bin", false);
    ASSERT_FALSE(file);
    texts.push_back(render(file.error()));
    EXPECT_EQ(file.error().detail(), (dir / "dst/large.bin").string());
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find("quendral-tmp"), std::string::npos) << text;
    EXPECT_NE(text.find("Too large"), std::string::npos) << text;
  }
  // Nothing was left behind under any name.
  EXPECT_TRUE(fs::is_empty(dir / "dst"));
}

// A merge goes through open folders: a link planted in the target tree, or
// swapped in for a folder while the copy runs, never carries a file outside.
TEST(CopyTree, MergeNeverWritesThroughALinkInTheTarget) {
  Scratch dir;
  fs::create_directories(dir / "src/sub/deeper");
  for (int i = 0; i < 40; ++i) write_file(dir / "src/sub/deeper" / ("f" + std::to_string(i)), "x");
  fs::create_directories(dir / "outside");
  fs::create_directories(dir / "dst/src");
  fs::create_directory_symlink(dir / "outside", dir / "dst/src/sub");

  Status s = copy_tree(dir / "src", dir / "dst/src");
  ASSERT_FALSE(s);
  EXPECT_EQ(render(s.error()), (dir / "dst/src/sub").string() + " exists");
  EXPECT_TRUE(fs::is_empty(dir / "outside"));

  // Swapped back and forth while the merges run.
  fs::remove(dir / "dst/src/sub");
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    const fs::path sub = dir / "dst/src/sub";
    const fs::path aside = dir / "dst/aside";
    while (!done) {
      std::error_code ec;
      fs::rename(sub, aside, ec);
      fs::create_directory_symlink(dir / "outside", sub, ec);
      std::this_thread::yield();
      fs::remove(sub, ec);
      fs::rename(aside, sub, ec);
    }
  });
  for (int round = 0; round < 30; ++round) {
    (void)copy_tree(dir / "src", dir / "dst/src");
    std::error_code ec;
    fs::remove_all(dir / "dst/src/sub", ec);
    fs::remove_all(dir / "dst/aside", ec);
  }
  done = true;
  swapper.join();
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

TEST(CopyFolderStaged, StoppedCopyStandsUnderTheTargetName) {
  Scratch dir;
  fs::path src = dir / "src";
  fs::create_directories(src);
  for (const char* n : {"1", "2", "4"}) write_file(src / n, n);
  // Past the whole-file copy: copied chunk by chunk through a temporary name.
  write_file(src / "3", random_bytes(kWholeCopyLimit + 1, 7));

  StopFlag flag;
  StopFlagScope scope(flag);
  // The stop comes as the large file's temporary name is made inside the
  // staging folder, after the small files before it were copied.
  RegistrarHook hook([&](const fs::path& folder) {
    if (folder.filename().string().find(".quendral-tmp-") != std::string::npos) flag.request();
  });
  Status s = copy_folder_staged(src, dir / "dst");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().is_stopped());
  EXPECT_EQ(read_file(dir / "dst" / "1"), "1");
  EXPECT_EQ(read_file(dir / "dst" / "2"), "2");
  EXPECT_FALSE(exists_nofollow(dir / "dst" / "3"));
  EXPECT_FALSE(exists_nofollow(dir / "dst" / "4"));
  EXPECT_EQ(temp_leftovers(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(temp_leftovers(dir / "dst"), std::vector<std::string>{});
}

TEST(CopyTarget, FolderDestinationsReceiveTheSourceName) {
  Scratch dir;
  fs::create_directories(dir / "d");
  write_file(dir / "f", "x");
  EXPECT_EQ(copy_target(dir / "f", dir / "d"), dir / "d" / "f");
  EXPECT_EQ(copy_target(dir / "f", dir / "new"), dir / "new");
  EXPECT_EQ(copy_target(dir / "f", dir / "f"), dir / "f");
  EXPECT_EQ(copy_target(dir / "d", dir / "d"), dir / "d");
  EXPECT_EQ(copy_target(dir.path() / "d" / "", dir / "new"), dir / "new");

  fs::create_directories(dir / "d" / "inner");
  ASSERT_EQ(::symlink((dir / "d").c_str(), (dir / "via").c_str()), 0);
  struct Case {
    fs::path source, target;
    bool inside;
  };
  const Case cases[] = {
      {dir / "d", dir / "d", true},
      {dir / "d", dir / "d" / "inner" / "d", true},
      {dir / "d", dir / "via" / "inner" / "x", true},  // through a link to itself
      {dir / "d", dir / "dd", false},                  // a longer name is not inside
      {dir / "d" / "inner", dir / "d" / "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(lies_inside_itself(c.source, c.target), c.inside) << c.target;
}

TEST(MoveToTarget, RenamesOnOneDiskAndRefusesWhatIsThere) {
  Scratch dir;
  write_file(dir / "a", "a");
  write_file(dir / "b", "b");
  fs::create_directories(dir / "folder" / "inner");
  MoveLog log;

  auto r = move_to_target(dir / "a", dir / "b", log);
  ASSERT_FALSE(r);
  EXPECT_EQ(render(r.error()), (dir / "b").string() + " exists");
  EXPECT_EQ(read_file(dir / "a"), "a");

  r = move_to_target(dir / "folder", dir / "folder" / "inner", log);
  ASSERT_FALSE(r);
  EXPECT_EQ(render(r.error()), "A folder cannot be moved into itself");
  EXPECT_EQ(io_kind_of(r.error()), IoKind::InvalidInput);

  r = move_to_target(dir / "a", dir / "folder", log);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, dir / "folder" / "a");
  EXPECT_EQ(read_file(dir / "folder" / "a"), "a");
  EXPECT_FALSE(exists_nofollow(dir / "a"));

  // Onto itself (both panels on one folder): refused, never a success that
  // changed nothing; also through a linked folder and for a folder.
  ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "here").c_str()), 0);
  for (const auto& [source, destination] : std::vector<std::pair<fs::path, fs::path>>{
           {dir / "b", dir.path()}, {dir / "b", dir / "here"}, {dir / "folder", dir.path()}, {dir / "b", dir / "b"}}) {
    r = move_to_target(source, destination, log);
    ASSERT_FALSE(r) << source << " -> " << destination;
    EXPECT_EQ(render(r.error()), source.string() + " is already there: nothing was moved");
    EXPECT_TRUE(exists_nofollow(source));
  }
  EXPECT_EQ(read_file(dir / "b"), "b");

  // Another hard link of the same file: a rename would change nothing, so
  // the name counts as taken, in the same folder and in another.
  ASSERT_EQ(::link((dir / "b").c_str(), (dir / "b2").c_str()), 0);
  ASSERT_EQ(::link((dir / "b").c_str(), (dir / "folder" / "b").c_str()), 0);
  for (const auto& [destination, taken] : std::vector<std::pair<fs::path, fs::path>>{
           {dir / "b2", dir / "b2"}, {dir / "folder", dir / "folder" / "b"}}) {
    r = move_to_target(dir / "b", destination, log);
    ASSERT_FALSE(r) << destination;
    EXPECT_EQ(render(r.error()), taken.string() + " exists");
    EXPECT_TRUE(exists_nofollow(dir / "b"));
  }
  EXPECT_TRUE(log.moved.empty());
  EXPECT_TRUE(log.made_folders.empty());
}

// A folder on another file system than the scratch folder, when there is one.
std::optional<fs::path> other_disk(const fs::path& here) {
  for (const char* base : {"/dev/shm", "/run/user", "/tmp"}) {
    struct stat a {
    }, b{};
    if (::stat(base, &a) == 0 && ::stat(here.c_str(), &b) == 0 && a.st_dev != b.st_dev && ::access(base, W_OK) == 0)
      return fs::path(base);
  }
  return std::nullopt;
}

class CrossDiskMove : public ::testing::Test {
 protected:
  void SetUp() override {
    auto base = other_disk(here_.path());
    if (!base) GTEST_SKIP() << "no second file system to move across";
    there_.emplace(*base);
  }
  Scratch here_;
  std::optional<Scratch> there_;
};

TEST_F(CrossDiskMove, MovesFilesLinksAndFolders) {
  fs::path src = there_->path() / "tree";
  make_tree(src);
  ASSERT_EQ(::chmod((src / "sub").c_str(), 0750), 0);
  set_mtime(src / "a.txt", 1'500'000'000, 42);
  MoveLog log;
  auto r = move_to_target(src, here_.path(), log);
  ASSERT_TRUE(r) << r.error().debug_text();
  EXPECT_EQ(*r, here_ / "tree");
  EXPECT_FALSE(exists_nofollow(src));
  EXPECT_EQ(read_file(here_ / "tree" / "a.txt"), "alpha");
  EXPECT_EQ(lstat_of(here_ / "tree" / "a.txt").st_mtim.tv_nsec, 42);
  EXPECT_EQ(lstat_of(here_ / "tree" / "sub").st_mode & 07777, 0750u);
  EXPECT_EQ(fs::read_symlink(here_ / "tree" / "sub" / "link"), "../a.txt");
  ASSERT_EQ(log.moved.size(), 1u);
  EXPECT_EQ(log.moved[0], std::make_pair(src, here_ / "tree"));
  EXPECT_TRUE(log.made_folders.empty());

  // An occupied target is refused before anything moves.
  write_file(there_->path() / "x", "x");
  write_file(here_ / "x", "y");
  MoveLog none;
  EXPECT_FALSE(move_to_target(there_->path() / "x", here_ / "x", none));
  EXPECT_EQ(read_file(there_->path() / "x"), "x");
}

TEST_F(CrossDiskMove, KeepsBytesModesAndTimesOfEveryFile) {
  // tree/{run.sh, notes, sub/{data.bin (chunked), sparse (mostly a hole)}, empty/, link}
  fs::path src = there_->path() / "tree";
  fs::create_directories(src / "sub");
  fs::create_directories(src / "empty");
  struct File {
    const char* name;
    std::string bytes;
    mode_t mode;
    long nsec;
  };
  std::string sparse = random_bytes(kCopyChunk, 11) + std::string(14 * kCopyChunk, '\0') + random_bytes(kCopyChunk, 12);
  const std::vector<File> files = {
      {"run.sh", "#!/bin/sh\necho hi\n", 0751, 1},
      {"notes", "", 0440, 999'999'999},
      {"sub/data.bin", random_bytes(kWholeCopyLimit + 3 * kCopyChunk + 5, 13), 0640, 500},
      {"sub/sparse", sparse, 0600, 7},
  };
  for (const File& f : files) {
    if (std::string(f.name) == "sub/sparse") {
      // Data at both ends, a hole between them.
      write_file(src / f.name, f.bytes.substr(0, kCopyChunk));
      ASSERT_EQ(::truncate((src / f.name).c_str(), static_cast<off_t>(f.bytes.size() - kCopyChunk)), 0);
      std::ofstream(src / f.name, std::ios::app | std::ios::binary) << f.bytes.substr(f.bytes.size() - kCopyChunk);
    } else {
      write_file(src / f.name, f.bytes);
    }
    ASSERT_EQ(::chmod((src / f.name).c_str(), f.mode), 0);
    set_mtime(src / f.name, 1'400'000'000, f.nsec);
  }
  ASSERT_EQ(read_file(src / "sub/sparse"), sparse);
  ASSERT_EQ(::symlink("sub/data.bin", (src / "link").c_str()), 0);
  ASSERT_EQ(::chmod((src / "sub").c_str(), 0750), 0);
  ASSERT_EQ(::chmod((src / "empty").c_str(), 0700), 0);

  MoveLog log;
  auto r = move_to_target(src, here_.path(), log);
  ASSERT_TRUE(r) << r.error().debug_text();
  fs::path dst = here_ / "tree";
  EXPECT_FALSE(exists_nofollow(src));
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(read_file(dst / f.name) == f.bytes);
    struct stat st = lstat_of(dst / f.name);
    EXPECT_EQ(st.st_mode & 07777, f.mode);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'400'000'000);
    EXPECT_EQ(st.st_mtim.tv_nsec, f.nsec);
  }
  // Only the two data ends of the sparse file take room.
  EXPECT_LE(static_cast<std::uint64_t>(lstat_of(dst / "sub/sparse").st_blocks) * 512, 3 * kCopyChunk);
  EXPECT_EQ(lstat_of(dst / "sub").st_mode & 07777, 0750u);
  EXPECT_EQ(lstat_of(dst / "empty").st_mode & 07777, 0700u);
  EXPECT_EQ(fs::read_symlink(dst / "link"), "sub/data.bin");
  EXPECT_EQ(log.moved, (std::vector<std::pair<fs::path, fs::path>>{{src, dst}}));
}

TEST_F(CrossDiskMove, AMovedFileKeepsItsChunksOfZerosAsHoles) {
  // Every byte of the source written, with 4 MiB of zeros between data: the
  // move reserves the blocks of the whole file and cuts the zeros out again.
  const std::string bytes =
      random_bytes(2 * kCopyChunk, 31) + std::string(4 * kCopyChunk, '\0') + random_bytes(3 * kCopyChunk + 5, 32);
  for (const char* name : {"alone", "in-folder/file"}) {
    SCOPED_TRACE(name);
    const fs::path src = there_->path() / name;
    fs::create_directories(src.parent_path());
    write_file(src, bytes);
    ASSERT_GE(static_cast<std::uint64_t>(lstat_of(src).st_blocks) * 512, bytes.size());
    const fs::path moved = fs::path(name).parent_path().empty() ? src : src.parent_path();
    MoveLog log;
    auto r = move_to_target(moved, here_.path(), log);
    ASSERT_TRUE(r) << r.error().debug_text();
    const fs::path dst = here_ / name;
    EXPECT_FALSE(exists_nofollow(moved));
    EXPECT_TRUE(read_file(dst) == bytes);
    EXPECT_LE(static_cast<std::uint64_t>(lstat_of(dst).st_blocks) * 512, 5 * kCopyChunk + 65536);
  }
}

TEST_F(CrossDiskMove, AFailureMidWayPutsEverythingBack) {
  // tree/{a, b/c, m (a fifo), z}: a and b go over, the fifo cannot, and both
  // come back with their bytes and times.
  fs::path src = there_->path() / "tree";
  fs::create_directories(src / "b");
  write_file(src / "a", "alpha");
  write_file(src / "b" / "c", random_bytes(kWholeCopyLimit + 1, 21));
  write_file(src / "z", "zulu");
  ASSERT_EQ(::mkfifo((src / "m").c_str(), 0600), 0);
  set_mtime(src / "a", 1'300'000'000, 3);
  set_mtime(src / "b" / "c", 1'300'000'001, 4);
  ASSERT_EQ(::chmod((src / "b").c_str(), 0710), 0);
  const std::string c_bytes = read_file(src / "b" / "c");

  MoveLog log;
  auto r = move_to_target(src, here_.path(), log);
  ASSERT_FALSE(r);
  EXPECT_EQ(render(r.error()), (src / "m").string() + " is a pipe, a socket or a device, which is not copied");
  EXPECT_FALSE(exists_nofollow(here_ / "tree"));
  EXPECT_TRUE(log.moved.empty());
  EXPECT_TRUE(log.made_folders.empty());

  EXPECT_EQ(read_file(src / "a"), "alpha");
  EXPECT_TRUE(read_file(src / "b" / "c") == c_bytes);
  EXPECT_EQ(read_file(src / "z"), "zulu");
  EXPECT_TRUE(S_ISFIFO(lstat_of(src / "m").st_mode));
  EXPECT_EQ(lstat_of(src / "a").st_mtim.tv_nsec, 3);
  EXPECT_EQ(lstat_of(src / "b" / "c").st_mtim.tv_sec, 1'300'000'001);
  EXPECT_EQ(lstat_of(src / "b").st_mode & 07777, 0710u);
  EXPECT_EQ(temp_leftovers(src), std::vector<std::string>{});
  EXPECT_EQ(temp_leftovers(src / "b"), std::vector<std::string>{});
}

TEST_F(CrossDiskMove, ChangedSourceStaysAndTheRestGoesBack) {
  fs::path src = there_->path() / "tree";
  fs::create_directories(src);
  write_file(src / "a", "first");
  write_file(src / "b", "second");
  // While b is copied, another program appends to it.
  RegistrarHook hook([&](const fs::path& folder) {
    if (folder == here_ / "tree" && exists_nofollow(here_ / "tree" / "a")) {
      std::ofstream(src / "b", std::ios::app) << "more";
    }
  });
  MoveLog log;
  auto r = move_to_target(src, here_ / "tree", log);
  ASSERT_FALSE(r);
  EXPECT_EQ(render(r.error()),
            (src / "b").string() + " changed while it was moved, or its copy came out short, so it stays where it was");
  EXPECT_EQ(read_file(src / "a"), "first");
  EXPECT_EQ(read_file(src / "b"), "secondmore");
  EXPECT_FALSE(exists_nofollow(here_ / "tree"));
  EXPECT_TRUE(log.moved.empty());
  EXPECT_TRUE(log.made_folders.empty());
}

TEST_F(CrossDiskMove, WhatCannotGoBackIsReportedAndLogged) {
  fs::path src = there_->path() / "tree";
  fs::create_directories(src);
  write_file(src / "a", "first");
  write_file(src / "b", "second");
  RegistrarHook hook([&](const fs::path& folder) {
    if (folder == here_ / "tree" && exists_nofollow(here_ / "tree" / "a"))
      std::ofstream(src / "b", std::ios::app) << "more";
    if (folder == src) write_file(src / "a", "someone else");  // a's way back is taken
  });
  MoveLog log;
  auto r = move_to_target(src, here_ / "tree", log);
  ASSERT_FALSE(r);
  EXPECT_EQ(render(r.error()), (src / "b").string() +
                                   " changed while it was moved, or its copy came out short, so it stays where it "
                                   "was, and not all of it could be put back: part is in " +
                                   (here_ / "tree").string() + ", the rest still in " + src.string());
  ASSERT_EQ(log.moved.size(), 1u);
  EXPECT_EQ(log.moved[0], std::make_pair(src / "a", here_ / "tree" / "a"));
  EXPECT_EQ(log.made_folders, std::vector<fs::path>{here_ / "tree"});
  EXPECT_EQ(read_file(here_ / "tree" / "a"), "first");
  EXPECT_EQ(read_file(src / "a"), "someone else");
}

TEST_F(CrossDiskMove, StoppedMoveKeepsWhatWasMoved) {
  fs::path src = there_->path() / "tree";
  fs::create_directories(src);
  for (const char* n : {"1", "2", "3"}) write_file(src / n, n);
  StopFlag flag;
  StopFlagScope scope(flag);
  RegistrarHook hook([&](const fs::path&) {
    if (exists_nofollow(here_ / "tree" / "1")) flag.request();
  });
  MoveLog log;
  auto r = move_to_target(src, here_ / "tree", log);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_stopped());
  EXPECT_EQ(read_file(here_ / "tree" / "1"), "1");
  EXPECT_EQ(read_file(here_ / "tree" / "2"), "2");
  EXPECT_EQ(read_file(src / "3"), "3");
  EXPECT_EQ(log.moved.size(), 2u);
  EXPECT_EQ(log.made_folders, std::vector<fs::path>{here_ / "tree"});
}

}  // namespace
}  // namespace quendral
