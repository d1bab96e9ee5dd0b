/*
 * Checks that extract_tar unpacks ordinary files, folders and hard links into a given folder and
 * lets nothing in the archive reach outside it. The helpers build TarEntry values, tar_bytes turns
 * them into an archive in memory with libarchive, and the fixture writes that to the scratch
 * directory and unpacks it into `box/root`. Where links matter, the results on disk are checked
 * without following them. The stop test feeds the archive through a FIFO instead, which lets it
 * halt the unpack in the middle of a file.
 */
#include "core/fs/tar_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/base/stop.h"
#include "core/fs/copy_engine.h"
#include "core/fs/place_services.h"
#include "tests/platform/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// A non-empty `hardlink` takes precedence over `type` and `data` when the archive is built;
// `symlink` is a target text and goes with AE_IFLNK.
struct TarEntry {
  std::string name;
  unsigned type = AE_IFREG;
  std::string data;
  std::string symlink;
  std::string hardlink;
  unsigned mode = 0644;
  time_t mtime = 1'600'000'000;
};

TarEntry file(std::string name, std::string data, unsigned mode = 0644) {
  TarEntry t;
  t.name = std::move(name);
  t.data = std::move(data);
  t.mode = mode;
  return t;
}
TarEntry folder(std::string name, unsigned mode, time_t mtime) {
  TarEntry t;
  t.name = std::move(name);
  t.type = AE_IFDIR;
  t.mode = mode;
  t.mtime = mtime;
  return t;
}
TarEntry symlink(std::string name, std::string target) {
  TarEntry t;
  t.name = std::move(name);
  t.type = AE_IFLNK;
  t.symlink = std::move(target);
  return t;
}
TarEntry hardlink(std::string name, std::string target) {
  TarEntry t;
  t.name = std::move(name);
  t.hardlink = std::move(target);
  return t;
}
TarEntry special(std::string name, unsigned type) {
  TarEntry t;
  t.name = std::move(name);
  t.type = type;
  return t;
}

// The bytes of a plain tar holding `entries` as given, however hostile.
std::string tar_bytes(const std::vector<TarEntry>& entries) {
  // libarchive writes into a fixed buffer and cannot grow it, so room is reserved up front: 1 MiB,
  // plus for each entry its data and 4096 bytes for headers and padding.
  size_t room = 1 << 20;
  for (const TarEntry& t : entries) room += t.data.size() + 4096;
  std::vector<char> buffer(room);
  size_t used = 0;
  struct archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const TarEntry& t : entries) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, t.name.c_str());
    archive_entry_set_mtime(e, t.mtime, 0);
    archive_entry_set_perm(e, t.mode);
    if (!t.hardlink.empty()) {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_hardlink(e, t.hardlink.c_str());
      archive_entry_set_size(e, 0);
    } else {
      archive_entry_set_filetype(e, t.type);
      if (!t.symlink.empty()) archive_entry_set_symlink(e, t.symlink.c_str());
      archive_entry_set_size(e, t.type == AE_IFREG ? static_cast<la_int64_t>(t.data.size()) : 0);
    }
    archive_write_header(a, e);
    if (t.type == AE_IFREG && t.hardlink.empty()) archive_write_data(a, t.data.data(), t.data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  // `used` is complete only after the close, which flushes the last blocks and the end marker.
  return std::string(buffer.data(), used);
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool stands(const fs::path& p) {
  // lstat looks at the name itself, so a dangling link counts as standing where fs::exists would
  // say no.
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Every path below `folder`, links not followed.
std::vector<std::string> tree_of(const fs::path& folder) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
    out.push_back(fs::relative(it->path(), folder).string());
  // Directory iteration has no defined order; sorting makes the result comparable with a literal
  // list.
  std::sort(out.begin(), out.end());
  return out;
}

class TarExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "box/root");
    fs::create_directories(dir / "outside");
  }
  Status extract(const std::vector<TarEntry>& entries) {
    write_file(dir / "a.tar", tar_bytes(entries));
    return extract_tar(dir / "a.tar", ArchiveKind::Tar, dir / "box/root");
  }
  fs::path root() const { return dir / "box/root"; }
  ScratchDir dir;
};

TEST_F(TarExtract, UnpacksFilesAndAppliesFoldersLastDeepestFirst) {
  ASSERT_TRUE(extract({folder("docs/", 0750, 1'000'000'000), folder("docs/deep/", 0700, 1'100'000'000),
                       file("docs/deep/a.txt", "alpha"), file("./b.txt", "beta", 0600),
                       hardlink("docs/same", "docs/deep/a.txt")})
                  .ok());
  EXPECT_EQ(read_file(root() / "docs/deep/a.txt"), "alpha");
  EXPECT_EQ(read_file(root() / "b.txt"), "beta");
  EXPECT_EQ(fs::hard_link_count(root() / "docs/same"), 2u);
  // The folders' times and modes were set after their files were written.
  struct stat st {};
  ASSERT_EQ(::stat((root() / "docs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  ASSERT_EQ(::stat((root() / "docs/deep").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'100'000'000);
  ASSERT_EQ(::stat((root() / "b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TarExtract, SkipsLinksFifosAndDevices) {
  ASSERT_TRUE(extract({symlink("sym", "b.txt"), special("pipe", AE_IFIFO), special("dev", AE_IFCHR),
                       file("b.txt", "beta")})
                  .ok());
  EXPECT_EQ(tree_of(root()), (std::vector<std::string>{"b.txt"}));
}

TEST_F(TarExtract, NothingIsWrittenOutsideTheFolder) {
  write_file(dir / "box/x", "x outside");
  struct Case {
    const char* what;
    std::vector<TarEntry> entries;
  };
  const std::string outside = (dir / "outside").string();
  // In the last case `l` becomes `box/root/l`, whose target `../..` is the scratch directory, so
  // `l/box/x` would lead to the outside file `box/x`.
  const std::vector<Case> cases = {
      {"a parent step", {file("../evil", "evil")}},
      {"a parent step further in", {file("a/../../evil", "evil")}},
      {"an absolute path", {file(outside + "/evil", "evil")}},
      {"a file through a link to a folder outside", {symlink("link", outside), file("link/evil", "evil")}},
      {"a hard link to a file outside", {hardlink("hl", "../x")}},
      {"an absolute hard link", {hardlink("hl", (dir / "box/x").string())}},
      {"a hard link through a link outside", {symlink("l", "../.."), hardlink("hl", "l/box/x")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty target, or entries unpacked earlier could change how its
    // links and names resolve.
    fs::remove_all(root());
    fs::create_directory(root());
    (void)extract(c.entries);
    // The returned status is ignored because an unpack may refuse or skip such an entry; only the
    // disk decides.
    EXPECT_FALSE(stands(dir / "evil"));
    EXPECT_FALSE(stands(dir / "box/evil"));
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    // A hard link made inside the target would raise this count to 2 without changing the file's
    // bytes.
    EXPECT_EQ(fs::hard_link_count(dir / "box/x"), 1u);
    EXPECT_EQ(read_file(dir / "box/x"), "x outside");
    // Whatever was written stands inside the folder as a plain file or folder.
    for (const std::string& path : tree_of(root())) {
      SCOPED_TRACE(path);
      EXPECT_FALSE(fs::is_symlink(root() / path));
    }
  }
}

TEST_F(TarExtract, AnExistingFileIsNeverReplaced) {
  auto twice = extract({file("a", "first"), file("a", "second")});
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(io_kind_of(twice.error()), IoKind::AlreadyExists);
  EXPECT_EQ(read_file(root() / "a"), "first");
}

TEST_F(TarExtract, AStopMidFileRemovesTheHalfWrittenFile) {
  // With 4 MiB in `big`, half of the stream ends well inside its data, after `done.txt` is
  // complete.
  const std::string big(4 << 20, 'z');
  const std::string bytes = tar_bytes({file("done.txt", "finished"), file("big", big)});
  ASSERT_EQ(::mkfifo((dir / "pipe.tar").c_str(), 0600), 0);
  StopFlag stop;
  // The unpack closes the pipe as soon as it sees the stop; the rest of the
  // stream then meets a closed pipe.
  struct sigaction ignore {}, previous {};
  // Ignoring SIGPIPE turns the write to a closed pipe into an error return; by default the signal
  // would end the test process.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  // Opening a FIFO for writing blocks until a reader opens it, and the reverse, so the writer
  // needs a thread of its own.
  std::thread feeder([&] {
    int fd = ::open((dir / "pipe.tar").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Half the stream, then wait until the big file is being written.
    const size_t half = bytes.size() / 2;
    ASSERT_EQ(::write(fd, bytes.data(), half), static_cast<ssize_t>(half));
    struct stat st {};
    while (::lstat((root() / "big").c_str(), &st) != 0 || st.st_size == 0) std::this_thread::yield();
    // A non-zero size shows that data of `big` has been written, so the stop lands between its
    // first and last bytes. The second half is sent only afterwards, so the file cannot have been
    // finished.
    stop.request();
    (void)::write(fd, bytes.data() + half, bytes.size() - half);
    ::close(fd);
  });
  Status result;
  {
    StopFlagScope scope(stop);
    result = extract_tar(dir / "pipe.tar", ArchiveKind::Tar, root());
  }
  // Joining comes before the old SIGPIPE handling returns, as the feeder may still be writing to
  // the closed pipe; it also uses `stop` and `bytes` by reference.
  feeder.join();
  ::sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().is_stopped());
  EXPECT_EQ(read_file(root() / "done.txt"), "finished");
  EXPECT_FALSE(stands(root() / "big"));
}

TEST_F(TarExtract, MemberPathsAreKeptInsideByName) {
  struct Case {
    const char* member;
    std::optional<std::vector<std::string>> parts;
  };
  // Absolute members are refused here, whereas join_relative_path_safely takes them under its
  // base. `./` gives nullopt because no part is left once "." is dropped.
  const Case cases[] = {
      {"a/b", std::vector<std::string>{"a", "b"}},  {"./a//b/.", std::vector<std::string>{"a", "b"}},
      {"/etc/passwd", std::nullopt},                {"a/../b", std::nullopt},
      {"..", std::nullopt},                         {"./", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(contained_member_path(c.member), c.parts) << c.member;
}

}  // namespace
}  // namespace quendral
