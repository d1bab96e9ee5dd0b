#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "core/archive/archive_write_lock.h"
#include "core/base/stop.h"
#include "core/fs/startup_cleanup.h"
#include "core/i18n/render.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/support/shell_script.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;


KeepRule keep_all() {
  return [](const std::string& name) { return std::optional<std::string>(name); };
}
KeepRule drop_member(std::string gone) {
  return [gone](const std::string& name) -> std::optional<std::string> {
    if (name == gone || name.starts_with(gone + "/")) return std::nullopt;
    return name;
  };
}
KeepRule rename_tree(std::string from, std::string to) {
  return [from, to](const std::string& name) -> std::optional<std::string> {
    if (name == from) return to;
    if (name.starts_with(from + "/")) return to + name.substr(from.size());
    return name;
  };
}

// A cache folder of its own, a folder of sources (a.txt, docs/b.txt) and
// the archives beside them.
class ArchiveWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(src / "docs");
    write_file(src / "a.txt", "alpha\n");
    write_file(src / "docs/b.txt", std::string(70000, 'b'));
  }
  std::vector<PackItem> sources() const {
    return {{"a.txt", src / "a.txt"}, {"docs", std::nullopt}, {"docs/b.txt", src / "docs/b.txt"}};
  }
  Status pack(const fs::path& archive, const KeepRule& rule, const std::vector<PackItem>& items,
              const std::optional<std::string>& password = std::nullopt, bool hide = false) {
    return create_archive_locked_in(cache, archive, rule, items, password, hide);
  }
  // Every name in the archive's folder besides the archive and the sources.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string n = e.path().filename().string();
      if (n.find("quendral-t") != std::string::npos) out.push_back(n);
    }
    return out;
  }

  ScratchDir dir;
  fs::path cache = dir / "cache";
  fs::path src = dir / "src";
};

TEST_F(ArchiveWriteTest, EveryTarKindPacksAndReadsBackWithTar) {
  for (const char* name : {"x.tar", "x.tar.gz", "x.tgz", "x.tar.bz2", "x.tar.xz", "x.tar.zst"}) {
    SCOPED_TRACE(name);
    const fs::path archive = dir / name;
    ASSERT_TRUE(pack(archive, nullptr, sources())) << name;
    const fs::path out = dir / (std::string("out-") + name);
    fs::create_directories(out);
    ASSERT_EQ(std::system(("tar -xf " + testing::single_quoted(archive) + " -C " + testing::single_quoted(out)).c_str()), 0);
    EXPECT_EQ(read_file(out / "a.txt"), "alpha\n");
    EXPECT_EQ(read_file(out / "docs/b.txt"), std::string(70000, 'b'));
    EXPECT_TRUE(fs::is_directory(out / "docs"));
  }
  // The streams' own settings.
  const std::string zst = read_file(dir / "x.tar.zst").substr(0, 6);
  EXPECT_EQ(zst, std::string("\x28\xb5\x2f\xfd\x04\x38", 6));
  const std::string gz = read_file(dir / "x.tar.gz").substr(0, 10);
  EXPECT_EQ(gz[3], 0) << "no name, comment or extra field";
  EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << "modification time 0";
  const std::string xz = testing::command_output("xz --robot --list " + testing::single_quoted(dir / "x.tar.xz"));
  EXPECT_NE(xz.find("\tCRC64\t"), std::string::npos) << xz;
  EXPECT_NE(xz.find("totals\t1\t1\t"), std::string::npos) << "one stream, one block: " << xz;
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(fs::file_size(cache / "archive-writing.lock"), 0u);
  EXPECT_FALSE(testing::exists_nofollow(cache / "archive-writing.pending"));
}

// The xz writer looks back at most 4 MiB, so that its encoder's tables stay
// near 47 MiB (preset 6's 8 MiB window takes 93 MiB): its block says so.
TEST_F(ArchiveWriteTest, TheXzWriterKeepsAFourMebibyteWindow) {
  const fs::path archive = dir / "w.tar.xz";
  ASSERT_TRUE(pack(archive, nullptr, sources()));
  const std::string xz = testing::command_output("xz --robot --list -vv " + testing::single_quoted(archive));
  EXPECT_NE(xz.find("--lzma2=dict=4MiB"), std::string::npos) << xz;
}

TEST_F(ArchiveWriteTest, LongNamesLargeNumbersAndLinksKeepTheirValues) {
  const std::string deep = std::string(120, 'd') + "/" + std::string(90, 'f');
  const fs::path late = src / "late.txt";
  write_file(late, "from the future");
  // 2300-01-01: beyond eleven octal digits.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {10'413'792'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, late.c_str(), times, 0), 0);
  const fs::path archive = dir / "long.tar";
  ASSERT_TRUE(pack(archive, nullptr, {{deep, src / "a.txt"}, {"late.txt", late}}));
  const std::string listing = testing::command_output("tar -tf " + testing::single_quoted(archive));
  EXPECT_NE(listing.find(deep), std::string::npos) << listing;
  // The time field holds the base-256 form.
  const std::string bytes = read_file(archive);
  const std::size_t at = bytes.find("late.txt");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(bytes[at + 136]), 0x80);
  EXPECT_NE(testing::command_output("TZ=UTC tar -tvf " + testing::single_quoted(archive)).find("2300-01-01"), std::string::npos);

  // A rewrite keeps the long name (its L record comes again) and a link's
  // target.
  ::symlink("a.txt", (src / "ln").c_str());
  ASSERT_EQ(std::system(("cd " + testing::single_quoted(src) + " && tar -cf ../links.tar a.txt ln").c_str()), 0);
  ASSERT_TRUE(pack(archive, keep_all(), {{"more.txt", src / "a.txt"}}));
  EXPECT_NE(testing::command_output("tar -tf " + testing::single_quoted(archive)).find(deep), std::string::npos);
  ASSERT_TRUE(pack(dir / "links.tar", rename_tree("ln", std::string(150, 'l')), {}));
  const std::string links = testing::command_output("tar -tvf " + testing::single_quoted(dir / "links.tar"));
  EXPECT_NE(links.find(std::string(150, 'l') + " -> a.txt"), std::string::npos) << links;
}

TEST_F(ArchiveWriteTest, DeletingFromATarGzKeepsTheOtherHeadersAsTheyWere) {
  const fs::path archive = dir / "kept.tar.gz";
  ASSERT_EQ(std::system(("cd " + testing::single_quoted(src) +
                         " && tar --owner=1234 --group=4321 --mtime=2001-02-03 -czf ../kept.tar.gz ./a.txt ./docs")
                            .c_str()),
            0);
  const std::string before = testing::command_output("tar -tvzf " + testing::single_quoted(archive) + " --numeric-owner");
  std::vector<std::string> offered;
  ASSERT_TRUE(pack(archive,
                   [&](const std::string& name) -> std::optional<std::string> {
                     offered.push_back(name);
                     if (name == "docs/b.txt") return std::nullopt;
                     return name;
                   },
                   {}));
  // "./dir/file" is offered as "dir/file", "./docs/" as "docs".
  EXPECT_EQ(offered, (std::vector<std::string>{"a.txt", "docs", "docs/b.txt"}));
  const std::string after = testing::command_output("tar -tvzf " + testing::single_quoted(archive) + " --numeric-owner");
  EXPECT_NE(after.find("1234/4321"), std::string::npos) << after;
  EXPECT_NE(after.find("2001-02-03"), std::string::npos) << after;
  EXPECT_EQ(after.find("b.txt"), std::string::npos) << after;
  EXPECT_NE(before.find("b.txt"), std::string::npos) << before;

  // Renaming a folder moves everything below it.
  ASSERT_TRUE(pack(dir / "kept.tar.gz", keep_all(), {{"docs/c.txt", src / "a.txt"}}));
  ASSERT_TRUE(pack(dir / "kept.tar.gz", rename_tree("docs", "papers"), {}));
  const std::string renamed = testing::command_output("tar -tzf " + testing::single_quoted(archive));
  // Every name keeps the "./" it was packed with; the one added takes it too.
  EXPECT_EQ(renamed, "./a.txt\n./papers/\n./papers/c.txt\n");
}

TEST_F(ArchiveWriteTest, ARewriteKeepsModeAndMovesTheTimeOnAndReplacesALinkRatherThanWhatItLeadsTo) {
  const fs::path archive = dir / "m.tar";
  ASSERT_TRUE(pack(archive, nullptr, sources()));
  ASSERT_EQ(::chmod(archive.c_str(), 0644), 0);
  // An archive dated in the future still ends up later than it was.
  struct stat old {};
  const struct timespec future[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 86400, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, archive.c_str(), future, 0), 0);
  ASSERT_EQ(::stat(archive.c_str(), &old), 0);
  ASSERT_TRUE(pack(archive, drop_member("a.txt"), {}));
  struct stat now {};
  ASSERT_EQ(::stat(archive.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode & 07777, 0644u);
  EXPECT_TRUE(now.st_mtim.tv_sec > old.st_mtim.tv_sec ||
              (now.st_mtim.tv_sec == old.st_mtim.tv_sec && now.st_mtim.tv_nsec > old.st_mtim.tv_nsec));
  EXPECT_EQ(testing::command_output("tar -tf " + testing::single_quoted(archive)), "docs\ndocs/b.txt\n");

  // Through a link: the new archive takes the link's place as a regular
  // file, with the mode and a later time than the archive it led to, which
  // keeps its bytes.
  ASSERT_EQ(::chmod(archive.c_str(), 0640), 0);
  const std::string linked = read_file(archive);
  ASSERT_EQ(::stat(archive.c_str(), &old), 0);
  const fs::path link = dir / "via.tar";
  fs::create_symlink(archive.filename(), link);
  ASSERT_TRUE(pack(link, keep_all(), {{"new.txt", src / "a.txt"}}));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_regular_file(link));
  EXPECT_EQ(testing::command_output("tar -tf " + testing::single_quoted(link)), "docs\ndocs/b.txt\nnew.txt\n");
  EXPECT_EQ(testing::mode_of(link), 0640u);
  ASSERT_EQ(::stat(link.c_str(), &now), 0);
  EXPECT_TRUE(now.st_mtim.tv_sec > old.st_mtim.tv_sec ||
              (now.st_mtim.tv_sec == old.st_mtim.tv_sec && now.st_mtim.tv_nsec > old.st_mtim.tv_nsec));
  EXPECT_EQ(read_file(archive), linked);
  EXPECT_EQ(testing::mode_of(archive), 0640u);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ArchiveWriteTest, ReadOnlyKindsAndUnknownNamesAreRefusedBeforeAnythingIsMade) {
  write_file(dir / "set.7z.001", "7z part");
  write_file(dir / "mail.mbox", "From a\n");
  for (const char* name : {"set.7z.001", "mail.mbox"}) {
    Status s = pack(dir / name, keep_all(), sources());
    ASSERT_FALSE(s);
    EXPECT_EQ(render(s.error()),
              "Read-only: Quendral never writes into a disk image, a CHM help file, a CBR comic, a mailbox, a "
              "container image or a 7z split into parts. Copy its files out instead.");
  }
  Status s = pack(dir / "notes.txt", nullptr, sources());
  ASSERT_FALSE(s);
  EXPECT_NE(render(s.error()).find("is not an archive Quendral reads"), std::string::npos);
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ArchiveWriteTest, FailuresAndStopsLeaveTheOldArchiveAsItWas) {
  const fs::path archive = dir / "old.tar.xz";
  ASSERT_TRUE(pack(archive, nullptr, sources()));
  const std::string before = read_file(archive);

  // A stop during the rewrite.
  StopFlag flag;
  {
    StopFlagScope scope(flag);
    Status s = pack(archive,
                    [&](const std::string& name) -> std::optional<std::string> {
                      flag.request();
                      return name;
                    },
                    sources());
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().is_stopped());
  }
  // A source that vanished since the list was made.
  EXPECT_FALSE(pack(archive, keep_all(), {{"gone.txt", src / "gone.txt"}}));
  // A source shorter than its size said: the member is not padded out.
  const fs::path shrinking = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat st {};
  if (::stat(shrinking.c_str(), &st) == 0 && st.st_size == 4096) {
    Status s = pack(archive, keep_all(), {{"short", shrinking}});
    ASSERT_FALSE(s);
    EXPECT_NE(render(s.error()).find("became shorter while it was packed"), std::string::npos);
  }
  EXPECT_EQ(read_file(archive), before);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_FALSE(testing::exists_nofollow(cache / "archive-writing.pending"));
}

// A source that changes while it is packed: a thread waits until the
// archive being written holds the first megabyte of the source's bytes (the
// writer has taken the source's size and is reading it), then cuts the
// source short or lets it grow. A file cut short fails the write and leaves
// the old archive; a file that grew is packed at the size its header says,
// and the archive reads back whole.
TEST_F(ArchiveWriteTest, ASourceThatChangesWhileItIsPackedNeverGivesABrokenArchive) {
  const fs::path archive = dir / "change.tar";
  ASSERT_TRUE(pack(archive, nullptr, sources()));
  const std::string before = read_file(archive);
  constexpr off_t kSize = off_t{256} << 20;  // a hole: read at memory speed, stored on no disk block
  const auto being_written = [&] {
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string n = e.path().filename().string();
      std::error_code ec;
      if (n.find("quendral-t") != std::string::npos && fs::file_size(e.path(), ec) > (1u << 20)) return true;
    }
    return false;
  };
  const auto pack_while = [&](const fs::path& source, const std::function<void()>& change) {
    std::atomic<bool> done{false};
    std::atomic<bool> changed{false};
    std::thread watcher([&] {
      while (!done && !being_written()) std::this_thread::yield();
      if (!done) {
        change();
        changed = true;
      }
    });
    Status s = pack(archive, keep_all(), {{source.filename().string(), source}});
    done = true;
    watcher.join();
    return std::make_pair(std::move(s), changed.load());
  };

  const fs::path shrinking = src / "shrinking.bin";
  bool cut_mid_way = false;
  // The writer may read the whole hole before the watcher sees it begun
  // on a busy machine: a few tries make sure the cut lands mid-way once.
  for (int attempt = 0; attempt < 5 && !cut_mid_way; ++attempt) {
    {
      const int fd = ::open(shrinking.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, kSize), 0);
      ::close(fd);
    }
    auto [s, changed] = pack_while(shrinking, [&] { ASSERT_EQ(::truncate(shrinking.c_str(), 4096), 0); });
    if (!changed || s) {
      // Packed whole before the cut: the archive reads back.
      ASSERT_TRUE(s) << render(s.error());
      continue;
    }
    cut_mid_way = true;
    EXPECT_NE(render(s.error()).find("became shorter while it was packed"), std::string::npos) << render(s.error());
    EXPECT_EQ(read_file(archive), before);
    EXPECT_TRUE(leftovers().empty());
  }
  EXPECT_TRUE(cut_mid_way) << "the writer read the whole source before the watcher saw it begin, five times";

  ASSERT_TRUE(pack(archive, nullptr, sources()));
  const fs::path growing = src / "growing.bin";
  {
    const int fd = ::open(growing.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    ::close(fd);
  }
  auto [grown, changed] = pack_while(growing, [&] { ASSERT_EQ(::truncate(growing.c_str(), kSize * 2), 0); });
  ASSERT_TRUE(grown) << render(grown.error());
  const std::string listing = testing::command_output("tar -tvf " + testing::single_quoted(archive) + " 2>&1");
  EXPECT_EQ(listing.find("tar:"), std::string::npos) << listing;
  if (changed) {
    EXPECT_NE(listing.find(" 268435456 "), std::string::npos) << listing;
  }
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ArchiveWriteTest, ASecondWriterWaitsForTheLockAndAStopEndsTheWait) {
  fs::create_directories(cache);
  const fs::path lock = cache / "archive-writing.lock";
  const int held = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // another process's write

  std::atomic<bool> done{false};
  std::thread writer([&] {
    EXPECT_TRUE(pack(dir / "wait.tar", nullptr, sources()));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done);
  EXPECT_FALSE(fs::exists(dir / "wait.tar"));
  ::flock(held, LOCK_UN);
  writer.join();
  EXPECT_TRUE(fs::exists(dir / "wait.tar"));

  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  StopFlag flag;
  std::thread stopped([&] {
    StopFlagScope scope(flag);
    Status s = pack(dir / "never.tar", nullptr, sources());
    EXPECT_TRUE(!s && s.error().is_stopped());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  flag.request();
  stopped.join();
  ::close(held);
  EXPECT_FALSE(fs::exists(dir / "never.tar"));
}

// A writer killed mid-write leaves its marker and temporary files; the
// clean-up of the next start removes them and keeps the archive.
TEST_F(ArchiveWriteTest, TheStartUpCleanUpRemovesWhatAKilledWriterLeft) {
  const fs::path archive = dir / "killed.tar.gz";
  ASSERT_TRUE(pack(archive, nullptr, sources()));
  const std::string before = read_file(archive);
  // 16 GiB of zeros, a hole on the disk: compressing them takes far longer
  // than the test waits, so the writer is killed mid-way.
  const fs::path large = dir / "large-hole";
  {
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 16ll << 30), 0);
    ::close(fd);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)pack(archive, keep_all(), {{"stuck", large}});
    ::_exit(0);
  }
  const fs::path stage = archive_tar_stage_path(archive, child);
  for (int i = 0; i < 400 && !fs::exists(stage); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(fs::exists(stage));
  EXPECT_EQ(read_file(cache / "archive-writing.pending"),
            "[\"" + archive_temp_path(archive, child).string() + "\",\"" + stage.string() + "\"]");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  cleanup_archive_leftovers_in(cache);
  EXPECT_FALSE(fs::exists(stage));
  EXPECT_FALSE(fs::exists(cache / "archive-writing.pending"));
  EXPECT_EQ(read_file(archive), before);
}

}  // namespace
}  // namespace quendral

namespace quendral {
namespace {

// A stop while a large tar.xz is rewritten, once while its old members are
// carried over into the plain tar and once while that tar is compressed
// again: the write ends soon with Stopped and leaves the old archive, the
// folder and the lock as they were. The old archive holds 128 MiB of zeros:
// quick to make and to read, seconds of work to compress at preset 6.
TEST_F(ArchiveWriteTest, AStopWhileALargeTarXzIsRewrittenLeavesItAsItWas) {
  const fs::path zeros = src / "zeros.bin";
  {
    const int fd = ::open(zeros.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 128ll << 20), 0);
    ::close(fd);
  }
  const fs::path archive = dir / "large.tar.xz";
  ASSERT_EQ(std::system(("cd " + testing::single_quoted(src) + " && tar -cf - a.txt zeros.bin | xz -0 -T1 > " +
                         testing::single_quoted(archive))
                            .c_str()),
            0);
  const std::string before = read_file(archive);
  const fs::path stage = archive_tar_stage_path(archive, ::getpid());
  const fs::path temp = archive_temp_path(archive, ::getpid());
  struct Phase {
    const char* name;
    std::function<bool()> reached;
  };
  const Phase phases[] = {
      {"carrying the old members over",
       [&] {
         std::error_code ec;
         const auto size = fs::file_size(stage, ec);
         return !ec && size >= (8u << 20) && !fs::exists(temp);
       }},
      {"compressing the new tar", [&] { return fs::exists(temp); }},
  };
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.name);
    StopFlag flag;
    std::atomic<bool> done{false};
    Status result;
    std::thread writer([&] {
      StopFlagScope scope(flag);
      result = pack(archive, keep_all(), {{"more.txt", src / "a.txt"}});
      done = true;
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && !phase.reached() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool reached = !done && phase.reached();
    const auto asked = std::chrono::steady_clock::now();
    flag.request();
    writer.join();
    const auto waited = std::chrono::steady_clock::now() - asked;
    ASSERT_TRUE(reached) << "the write ended before it could be stopped there";
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is_stopped()) << render(result.error());
    // Ended by the stop, not by finishing: well before the whole work, even
    // on a busy machine.
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(read_file(archive), before);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(testing::exists_nofollow(cache / "archive-writing.pending"));
    EXPECT_EQ(fs::file_size(cache / "archive-writing.lock"), 0u);
    // The lock is free for another process, and the next write of this
    // one goes through.
    const int lock = ::open((cache / "archive-writing.lock").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    ::close(lock);
    EXPECT_TRUE(pack(dir / "after.tar", nullptr, sources()));
  }
}

}  // namespace
}  // namespace quendral
