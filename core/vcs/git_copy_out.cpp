/*
 * Writes the files of one revision, or of one path in it, to a folder on disk. ls-tree gives the
 * entries, commit_info the time they will carry, and a single "cat-file --batch" process streams
 * their contents, fed with object ids by a second thread while this one reads. Files are written
 * as they arrive; links are made after them, and folder times are set last. The first failure ends
 * the copy and leaves what was already written in place.
 */
#include "core/vcs/git_copy_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "core/base/utf8.h"
#include "core/fs/copy_engine.h"
#include "core/platform/pipe_feed.h"
#include "core/text/white_space.h"
#include "core/vcs/decimal.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_command.h"
#include "core/vcs/git_revisions.h"
#include "core/vcs/git_tree.h"
#include "core/vcs/object_records.h"
#include "core/vcs/safe_repo_path.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// `object` is the id sent to git, and `target` the full path to write. `kind` is only a view, so
// its text must outlive the entry.
struct CopyEntry {
  std::string object;
  std::string_view kind;
  fs::path target;
};

// Git's output, read through one 8 KiB buffer.
class BatchReader {
 public:
  // The descriptor is borrowed: git_copy_out closes it once reading is over.
  explicit BatchReader(int fd) : fd_(fd) {}

  // The bytes up to and including the next newline; an error, or an empty
  // text at the end of the stream.
  Result<std::string> line() {
    std::string out;
    while (true) {
      if (at_ == end_) {
        Result<bool> more = fill();
        if (!more) return std::move(more).error();
        if (!*more) return out;
      }
      const char* start = buf_ + at_;
      const char* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - at_));
      // The newline counts as part of the line. With "abc 12\nXY" in the buffer 7 bytes are taken,
      // and "XY" stays for the next call, whichever method makes it.
      const std::size_t n = nl ? static_cast<std::size_t>(nl - start) + 1 : end_ - at_;
      out.append(start, n);
      at_ += n;
      if (nl) return out;
    }
  }

  // Up to `count` bytes handed to `sink` piece by piece; fewer when the
  // stream ends.
  template <class Sink>
  Status bytes(std::uint64_t count, Sink&& sink) {
    while (count > 0) {
      if (at_ == end_) {
        Result<bool> more = fill();
        if (!more) return std::move(more).error();
        // A stream that ends early is not an error here; write_entry notices it when the newline
        // after the content is missing.
        if (!*more) return {};
      }
      // Never takes more than `count`, because the buffer may already hold the next entry's
      // header.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - at_));
      Status put = sink(std::string_view(buf_ + at_, n));
      if (!put) return put;
      at_ += n;
      count -= n;
    }
    return {};
  }

  // One byte; false at the end of the stream.
  Result<bool> skip_one() {
    if (at_ == end_) {
      Result<bool> more = fill();
      if (!more) return std::move(more).error();
      if (!*more) return false;
    }
    ++at_;
    return true;
  }

 private:
  // Call it only when at_ equals end_, as it overwrites the buffer. False means the end of the
  // stream.
  Result<bool> fill() {
    while (true) {
      const ssize_t n = ::read(fd_, buf_, sizeof buf_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error::os(errno, "read");
      at_ = 0;
      end_ = static_cast<std::size_t>(n);
      return n > 0;
    }
  }

  int fd_;
  char buf_[8192];
  // The bytes from at_ up to end_ are read but not yet handed out, and at_ never passes end_.
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

Error io_error(int code, const fs::path& path) { return Error::os(code, path.string()); }

// The access time is left alone. A failure is ignored, so a file system that refuses the time
// doesn't spoil the copy.
void set_mtime(int fd, std::int64_t seconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  (void)::futimens(fd, times);
}

// Whether `folder` is `top` or lies inside it, component by component.
bool inside(const fs::path& folder, const fs::path& top) {
  // Comparing whole components keeps "/outer" from counting as inside "/out", which a comparison
  // of the text would allow.
  auto f = folder.begin();
  for (auto t = top.begin(); t != top.end(); ++t, ++f) {
    if (t->empty()) continue;  // a trailing separator of `top`
    if (f == folder.end() || *f != *t) return false;
  }
  return true;
}

// One copy entry's content from the stream into its target.
Status write_entry(BatchReader& git, const CopyEntry& entry, std::int64_t file_time,
                   std::vector<std::pair<fs::path, std::string>>& links) {
  // Git answers each id with a header line ending in the size, then that many bytes, then a
  // newline. An object it doesn't have gets a line without a size, and that line becomes the
  // error. An entry that fails midway leaves the stream out of step, so nothing more may be read
  // from it.
  Result<std::string> header = git.line();
  if (!header) return std::move(header).error();
  if (!is_valid_utf8(*header)) return Error::message("vcs.git_said", {{"line", to_valid_utf8(*header)}});
  std::optional<std::uint64_t> size = batch_header_size(*header);
  if (!size) return Error::message("vcs.git_said", {{"line", std::string(trim_white_space(*header))}});

  std::error_code ec;
  fs::create_directories(entry.target.parent_path(), ec);
  if (ec) return io_error(ec.value(), entry.target.parent_path());

  if (entry.kind == "link") {
    std::string target;
    Status read = git.bytes(*size, [&](std::string_view piece) -> Status {
      target.append(piece);
      return {};
    });
    if (!read) return read;
    if (!is_valid_utf8(target)) return Error::message("vcs.git_said", {{"line", to_valid_utf8(target)}});
    // The link is only noted here. Made at once, it could stand as a parent folder of a later file
    // and lead the write elsewhere.
    links.emplace_back(entry.target, std::move(target));
  } else {
    // An existing file is overwritten, but O_NOFOLLOW makes the open fail on an existing link
    // instead of writing to the file behind it.
    const int fd = ::open(entry.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return io_error(errno, entry.target);
    Status written = git.bytes(*size, [&](std::string_view piece) -> Status {
      // write may take only part of a piece, so the rest is offered again.
      while (!piece.empty()) {
        const ssize_t n = ::write(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return io_error(errno, entry.target);
        piece.remove_prefix(static_cast<std::size_t>(n));
      }
      return {};
    });
    if (written) {
      // The time is set after the last write, since writing would move it again. Going through the
      // descriptor makes sure that time and mode reach the file just written.
      set_mtime(fd, file_time);
      if (entry.kind == "exec" && ::fchmod(fd, 0755) != 0) written = io_error(errno, entry.target);
    }
    // Some file systems report a failed write only on close, so its result counts, unless an
    // earlier error is already held.
    if (::close(fd) != 0 && written) written = io_error(errno, entry.target);
    if (!written) return written;
  }
  Result<bool> newline = git.skip_one();
  if (!newline) return std::move(newline).error();
  if (!*newline) return Error::message("vcs.git_said", {{"line", std::string(trim_white_space(*header))}});
  return {};
}

}  // namespace

// A commit dated before 1970 gets 0, and one later than kLatestFileTime gets that limit.
std::int64_t copy_file_time(std::int64_t commit_time) { return std::clamp<std::int64_t>(commit_time, 0, kLatestFileTime); }

Status git_copy_out(const HistoryLocation& location, const std::string& rev, const fs::path& destination) {
  // The revision stands before "--" in the listing, where git would take a leading dash for an
  // option, so it is tested first.
  if (!is_revision_argument(rev)) return bad_revision(rev);
  const std::string& inner = location.inner;

  // Listing.
  ProcessCommand list = git_command_in_repo(location.repo_dir);
  // -r lists the files of all subfolders, and -z ends records with a zero byte, so unusual names
  // come unquoted.
  list.arg("ls-tree").arg("-r").arg("-z").arg("-l").arg(rev).arg("--").arg(inner.empty() ? "." : inner);
  Result<std::string> listed = checked_output(list);
  if (!listed) return std::move(listed).error();
  std::vector<CopyEntry> entries;
  for (TreeRecord& record : parse_tree_records(*listed)) {
    std::string relative;
    // With inner "src", the record "src/a.c" becomes "a.c" and "srcs/x" is skipped, as the
    // character after "src" is no slash. A record equal to inner is a single file: its relative
    // path is empty and it is written as the destination itself.
    if (inner.empty())
      relative = record.path;
    else if (record.path == inner)
      relative.clear();
    else if (record.path.size() > inner.size() && record.path.compare(0, inner.size(), inner) == 0 &&
             record.path[inner.size()] == '/')
      relative = record.path.substr(inner.size() + 1);
    else
      continue;
    // An absolute path or one with ".." would lead out of the destination when joined to it.
    // Refused paths are left out without an error.
    if (!is_safe_git_copy_path(relative)) continue;
    fs::path target = relative.empty() ? destination : destination / relative;
    // A submodule: its commit belongs to another repository, so there is no content to ask for and
    // it becomes a folder.
    if (record.kind == "commit") {
      std::error_code ec;
      fs::create_directories(target, ec);
      if (ec) return io_error(ec.value(), target);
      continue;
    }
    entries.push_back(CopyEntry{std::move(record.object), record.kind, std::move(target)});
  }
  // ls-tree succeeds with no output for a path the commit lacks, so an empty list is the sign of
  // it.
  if (entries.empty())
    return fs_error(IoKind::NotFound, Message("history.not_in_commit",
                                              {{"path", inner.empty() ? "." : inner}, {"rev", rev}}));

  // Time.
  Result<CommitRow> commit = detect_vcs(location.repo_dir).commit_info(location.repo_dir, rev);
  if (!commit) return std::move(commit).error();
  const std::int64_t file_time = copy_file_time(commit->time);

  // Content.
  ProcessCommand batch = git_command_in_repo(location.repo_dir);
  batch.arg("cat-file").arg("--batch");
  batch.stdin_mode = StdioMode::Pipe;
  batch.stdout_mode = StdioMode::Pipe;
  batch.stderr_mode = StdioMode::Null;
  batch.process_group = 0;
  Result<Child> spawned = spawn(for_the_host(batch));
  if (!spawned) return std::move(spawned).error();
  Child& git = *spawned;
  if (git.stdin_fd() < 0) return Error::message("vcs.no_input");
  if (git.stdout_fd() < 0) return Error::message("vcs.no_output");
  // The writer thread gets its own descriptor and the child's is closed at once. Were that one
  // left open, git would not see the end of its input when the writer closes its copy.
  const int input = ::fcntl(git.stdin_fd(), F_DUPFD_CLOEXEC, 0);
  git.close_stdin();
  if (input < 0) return Error::os(errno, "dup");
  const int output = git.release_stdout();

  std::string ids;
  for (const CopyEntry& e : entries) ids += e.object + "\n";
  // Writing all ids before reading could lock both sides: git stops on a full output pipe while
  // this side stops on a full input pipe. With 41 bytes an id in a SHA-1 repository, 2,000 entries
  // make 82,000 bytes, more than the 65,536 a Linux pipe holds by default.
  std::thread writer(feed_pipe_and_close, input, std::move(ids));

  BatchReader reader(output);
  std::vector<std::pair<fs::path, std::string>> links;
  Status copied;
  // Git answers in the order of the ids, so entries and replies are matched by position alone.
  for (const CopyEntry& entry : entries) {
    copied = write_entry(reader, entry, file_time, links);
    if (!copied) break;
  }
  if (copied) {
    // symlink doesn't replace anything, so a name already present in the destination fails the
    // copy.
    for (const auto& [path, target] : links)
      if (::symlink(target.c_str(), path.c_str()) != 0) {
        copied = io_error(errno, path);
        break;
      }
  }
  if (copied) {
    // Creating a file or link changes its folder's time, so folders wait until everything is in
    // place. For out/a/b/x the walk adds out/a/b, out/a and out; for out/a/y it stops at out/a,
    // whose parents are known already. A single file copied as the destination adds none.
    std::set<fs::path> folders;
    for (const CopyEntry& e : entries)
      for (fs::path folder = e.target.parent_path(); inside(folder, destination); folder = folder.parent_path()) {
        if (!folders.insert(folder).second) break;
        if (!folder.has_relative_path()) break;
      }
    for (const fs::path& folder : folders) {
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      set_mtime(fd, file_time);
      ::close(fd);
    }
  }

  // git has read all its input when the copy went well; after a failure it
  // may still wait for its output to be read, so it is stopped before the
  // writer is waited for.
  if (!copied) kill_process_group(git);
  // Nothing returns between the start of the thread and this join, because destroying a thread
  // that is still joinable ends the program; the steps above break out of their loops instead.
  writer.join();
  kill_process_group(git);
  ::close(output);
  return copied;
}

}  // namespace quendral::vcs
