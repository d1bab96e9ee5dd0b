// The history side of the Mercurial backend: commits, files and folders at
// a revision, diffs, copies out of a commit, ancestry, the last commit of
// each entry and the commit messages for the search store.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/text/white_space.h"
#include "core/vcs/guarded_pieces.h"
#include "core/vcs/commit_row.h"
#include "core/vcs/decimal.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_copy_out.h"
#include "core/vcs/git_tree.h"
#include "core/vcs/hg_backend.h"
#include "core/vcs/hg_command.h"
#include "core/vcs/hg_lines.h"
#include "core/vcs/log_records.h"
#include "core/vcs/safe_repo_path.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// The doubled backslashes hand hg the escapes as text, and hg turns them into bytes; a real NUL
// could not be part of a process argument. The order of the four fields is the one
// parse_hg_commit_row expects.
constexpr std::string_view kHgRowTemplate = "{node}\\x1f{date|hgdate}\\x1f{author|person}\\x1f{desc|firstline}\\0";
// The path comes last because unit_fields leaves the rest of the text in its last field.
constexpr std::string_view kHgTreeTemplate = "{size}\\x1f{flags}\\x1f{path}\\0";
constexpr std::string_view kHgCopyTemplate = "{flags}\\x1f{path}\\0";
constexpr std::string_view kHgPathTemplate = "{path}\\0";
// The 0x1E marks the piece that starts a commit, which tells it apart from the file names that
// follow as pieces of their own. `files` names what the commit touched anywhere in the repository,
// so the reader has to filter by folder.
constexpr std::string_view kHgHistoryTemplate =
    "\\x1e{node}\\x1f{date|hgdate}\\x1f{author|person}\\x1f{desc|firstline}\\0{files % '{file}\\0'}";
constexpr std::string_view kHgMessagesTemplate =
    "\\x1e{node}\\x1f{date|hgdate}\\x1f{author|person}\\x1f{date|shortdate}\\x1f{desc}\\0{files % '{file}\\0'}";

// The last commits of a folder are looked for in at most this many commits.
constexpr std::size_t kPathHistoryCommits = 5000;

// "path:" makes hg take the name literally and from the repository's top, not as a pattern;
// "path:." stands for the whole repository.
std::string path_spec(const std::string& rel) { return "path:" + (rel.empty() ? std::string(".") : rel); }

// The pieces of hg's output between NUL bytes; one trailing NUL ends the last.
std::vector<std::string_view> nul_pieces_of(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  // "a\0b\0" gives "a" and "b", without an empty third piece. The pieces are views into the
  // caller's bytes, which must outlive them.
  if (bytes.ends_with('\0')) bytes.remove_suffix(1);
  if (bytes.empty()) return pieces;
  while (true) {
    std::size_t at = bytes.find('\0');
    pieces.push_back(bytes.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    bytes.remove_prefix(at + 1);
  }
}

// stat follows links, so a link to a regular file counts; a path that cannot be looked up does
// not.
bool names_regular_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The gate, then the repository's top folder.
Result<fs::path> hg_top(const fs::path& folder) {
  // The gate goes first, so a missing hg is reported even for a folder outside any repository.
  if (!hg_usable()) return hg_missing_error();
  std::optional<fs::path> top = find_hg_root(folder);
  if (!top) return no_hg_repository();
  return *top;
}

Error io_error_at(int code, const fs::path& path) { return Error::os(code, path.string()); }

void set_file_time(int fd, std::int64_t seconds) {
  // UTIME_OMIT keeps the access time as it is, and only the modification time changes. A failure
  // is ignored: the copy is still good without its time.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  (void)::futimens(fd, times);
}

// Runs `hg cat` of one file with its output streamed into `fd`, so that a
// file of any size passes through a small buffer.
Status stream_hg_cat(const fs::path& top, const std::string& rev, const std::string& repo_path, int fd,
                     const fs::path& target) {
  ProcessCommand command = hg_command(top);
  command.arg("cat").arg("-r").arg(rev).arg("--").arg("path:" + repo_path);
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Pipe;
  command.process_group = 0;
  Result<Child> spawned = spawn(for_the_host(command));
  if (!spawned) return std::move(spawned).error();
  Child& hg = *spawned;
  if (hg.stdout_fd() < 0 || hg.stderr_fd() < 0) return Error::message("vcs.no_output");
  std::string err;
  Status written;
  // Both pipes are watched together: if only standard output were read, hg could fill the error
  // pipe and block, and neither side would go on.
  pollfd fds[2] = {{hg.stdout_fd(), POLLIN, 0}, {hg.stderr_fd(), POLLIN, 0}};
  char buffer[65536];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, "poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // poll skips an entry with a negative descriptor, so the loop ends once both pipes are done.
      if (n <= 0) {
        fds[i].fd = -1;
        continue;
      }
      if (i == 1) {
        // Past the limit the text is still read but dropped, so that hg never waits on a full
        // pipe. The limit is tested before appending, so `err` can exceed it by up to one buffer.
        if (err.size() < CapturedOutput::kStderrLimit) err.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      std::string_view piece(buffer, static_cast<std::size_t>(n));
      // write may take only part of the piece, so the rest is offered again until nothing is left
      // or an error is kept in `written`.
      while (written && !piece.empty()) {
        const ssize_t w = ::write(fd, piece.data(), piece.size());
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) written = io_error_at(errno, target);
        else piece.remove_prefix(static_cast<std::size_t>(w));
      }
      // Once the target cannot be written there is no use in the remaining output, so both entries
      // are switched off to leave the loop.
      if (!written) {
        fds[0].fd = -1;
        fds[1].fd = -1;
      }
    }
  }
  if (!written) return written;  // the Child, dropped, stops hg
  // The end of the output alone does not prove success; only the exit status tells a complete file
  // from one hg gave up on.
  Result<int> status = hg.wait();
  if (!status) return std::move(status).error();
  if (!wait_status_success(*status)) {
    const std::string said(trim_white_space(to_valid_utf8(err)));
    if (said.empty()) return Error::message("vcs.hg_failed");
    return Error::message("runner.program_said", {{"text", said}});
  }
  return {};
}

// Every folder from each target's parent up to `destination` gets the time.
void stamp_copied_folders(const fs::path& destination, const std::vector<fs::path>& targets, std::int64_t time) {
  // For a destination "/out" and a target "/out/a/b/x" the set receives "/out/a/b", "/out/a" and
  // "/out".
  std::set<fs::path> folders;
  for (const fs::path& target : targets) {
    // A single file copied onto the destination itself has its parent outside the copy, and that
    // folder keeps its time.
    if (target == destination) continue;
    for (fs::path folder = target.parent_path();; folder = folder.parent_path()) {
      const fs::path rel = folder.lexically_relative(destination);
      if (rel.empty() || *rel.begin() == "..") break;
      // A folder already in the set had its own parents walked before, so the climb can stop here.
      if (!folders.insert(folder).second) break;
      if (folder == destination) break;
    }
  }
  for (const fs::path& folder : folders) {
    // O_NOFOLLOW and O_DIRECTORY make the open fail on a link or a file standing in the folder's
    // place; such an entry is passed over.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    set_file_time(fd, time);
    ::close(fd);
  }
}

}  // namespace

// Compares the two paths part by part, as text, without resolving links. With top "/w/repo",
// folder "/w/repo/src" and path "a.cpp" the result is "src/a.cpp"; an empty path gives "src". When
// the folder does not lie under the top, `path` comes back unchanged.
std::string repo_relative_path(const fs::path& top, const fs::path& folder, std::string_view path) {
  std::string below;
  auto f = folder.begin();
  bool inside = true;
  for (auto t = top.begin(); t != top.end(); ++t) {
    // A trailing slash shows up as an empty last part, which must not count as a difference.
    if (t->empty()) continue;
    if (f == folder.end() || *f != *t) {
      inside = false;
      break;
    }
    ++f;
  }
  if (inside) {
    fs::path rest;
    for (; f != folder.end(); ++f)
      if (!f->empty()) rest /= *f;
    below = to_valid_utf8(rest.generic_string());
    std::replace(below.begin(), below.end(), '\\', '/');
  }
  if (below.empty()) return std::string(path);
  if (path.empty()) return below;
  return below + "/" + std::string(path);
}

// Lists the commits that touched one path, or the folder itself when the path is empty or ".",
// starting from the work tree's parent commit.
Result<CommitList> HgBackend::commits(const fs::path& folder, const std::string& path, std::size_t limit) const {
  Result<fs::path> top = hg_top(folder);
  if (!top) return std::move(top).error();
  const std::string p = path == "." ? std::string() : path;
  const std::string rel = repo_relative_path(*top, folder, p);
  ProcessCommand command = hg_command(*top);
  // One row more than asked for shows whether there are others: with a limit of 50, a 51st row
  // sets `truncated` and is then cut off.
  command.arg("log").arg("-T").arg(std::string(kHgRowTemplate)).arg("-l").arg(std::to_string(limit + 1));
  // --follow carries the log of a file across renames. The test looks at the work tree, so a file
  // no longer there is handled like a folder: its commits are picked from the ancestors of ".",
  // newest first.
  if (names_regular_file(p.empty() ? folder : folder / p))
    command.arg("--follow");
  else
    command.arg("-r").arg("reverse(::.)");
  command.arg("--").arg(path_spec(rel));
  CommitList list;
  Result<bool> ran_out = read_guarded_pieces(command, kLogLimit, [&](std::string_view piece) {
    if (std::optional<CommitRow> row = parse_hg_commit_row(piece)) list.rows.push_back(std::move(*row));
  });
  if (!ran_out) return std::move(ran_out).error();
  // Either sign is enough: the reader stopped at its own limit, or the extra row arrived.
  list.truncated = *ran_out || list.rows.size() > limit;
  if (list.rows.size() > limit) list.rows.resize(limit);
  return list;
}

Result<CommitRow> HgBackend::commit_info(const fs::path& folder, const std::string& rev) const {
  if (!hg_usable()) return hg_missing_error();
  ProcessCommand command = hg_command(folder);
  command.arg("log").arg("-r").arg(hg_rev_arg(rev)).arg("-T").arg(std::string(kHgRowTemplate));
  Result<std::string> out = checked_output(command);
  if (!out) return std::move(out).error();
  // Only the text before the first NUL is parsed, so a revision that matches several commits
  // answers with the first one printed. Empty output yields no row and ends in the "vcs.no_commit"
  // error.
  std::optional<CommitRow> row = parse_hg_commit_row(std::string_view(*out).substr(0, out->find('\0')));
  if (!row) return Error::message("vcs.no_commit", {{"rev", to_valid_utf8(rev)}});
  return std::move(*row);
}

// hg lists files at every depth and knows no folders, so the folders are derived from the paths.
// Under "src", "src/main.cpp" becomes a file entry and "src/ui/a.cpp" only adds the folder "ui".
Result<std::vector<TreeEntry>> HgBackend::list_tree(const fs::path& folder, const std::string& rev,
                                                    const std::string& path) const {
  Result<fs::path> top = hg_top(folder);
  if (!top) return std::move(top).error();
  const std::string rel = repo_relative_path(*top, folder, path);
  const std::string prefix = rel.empty() ? std::string() : rel + "/";
  ProcessCommand command = hg_command(*top);
  command.arg("files").arg("-r").arg(hg_rev_arg(rev)).arg("-T").arg(std::string(kHgTreeTemplate));
  command.arg("--").arg(path_spec(rel));
  Result<std::string> out = checked_output(command);
  // hg files exits with 1 when nothing matches, so a failed run is read as an empty listing and
  // not as an error.
  const std::string listed = out ? std::move(*out) : std::string();
  std::vector<TreeEntry> entries;
  std::set<std::string> folders;
  for (std::string_view raw : nul_pieces_of(listed)) {
    const std::string piece = to_valid_utf8(raw);
    std::vector<std::string_view> f = unit_fields(piece, 3);
    // The prefix ends in a slash, which keeps "src2/a" out of "src" and gives no entries when the
    // path names a file.
    if (f.size() < 3 || !f[2].starts_with(prefix)) continue;
    std::string_view rest = f[2].substr(prefix.size());
    if (std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
      folders.insert(std::string(rest.substr(0, slash)));
      continue;
    }
    TreeEntry e;
    e.name = rest;
    // hg flags a symbolic link with "l" and an executable file with "x"; a plain file has neither.
    e.kind = f[1].find('l') != std::string_view::npos   ? "link"
             : f[1].find('x') != std::string_view::npos ? "exec"
                                                        : "blob";
    e.size = unsigned_decimal(f[0]).value_or(0);
    entries.push_back(std::move(e));
  }
  // The set has removed repeated names, and the folders follow the files in sorted order.
  for (const std::string& name : folders) entries.push_back(TreeEntry{name, "tree", 0});
  return entries;
}

Result<FileBytes> HgBackend::read_file_at(const fs::path& folder, const std::string& rev, const std::string& path,
                                          std::uint64_t cap) const {
  Result<fs::path> top = hg_top(folder);
  if (!top) return std::move(top).error();
  ProcessCommand command = hg_command(*top);
  command.arg("cat").arg("-r").arg(hg_rev_arg(rev)).arg("--").arg(path_spec(repo_relative_path(*top, folder, path)));
  return run_tool_output(command, cap);
}

// Cut at the same bound as git's diffs, with the same note.
Result<CommitDiff> HgBackend::commit_diff(const fs::path& folder, const std::string& rev,
                                          const std::string& path) const {
  Result<fs::path> top = hg_top(folder);
  if (!top) return std::move(top).error();
  ProcessCommand command = hg_command(*top);
  // -c shows the change the commit made against its first parent, and --git writes it in git's
  // diff format.
  command.arg("diff").arg("--git").arg("-c").arg(hg_rev_arg(rev)).arg("--");
  command.arg(path_spec(repo_relative_path(*top, folder, path)));
  Result<FileBytes> out = run_tool_output(command, kDiffCap);
  if (!out) return std::move(out).error();
  CommitDiff diff;
  diff.bytes = std::move(out->bytes);
  if (out->cut) diff.note = Message("history.diff_cut");
  return diff;
}

// Lists the files first, works out where each one goes, and reads the commit's time before it
// touches the destination. Then it writes the regular files, makes the links and stamps the
// folders, in that order. The first error ends the copy, and what was written until then stays on
// disk.
Status HgBackend::copy_out(const HistoryLocation& location, const std::string& revision, const fs::path& destination,
                           std::uint64_t) const {
  if (!hg_usable()) return hg_missing_error();
  std::optional<fs::path> found = find_hg_root(location.repo_dir);
  if (!found) return no_hg_repository();
  const fs::path& top = *found;
  // Calling hg_rev_arg on this value again, as commit_info does, changes nothing: in "id(ab12)"
  // the brackets are not hex digits.
  const std::string rev = hg_rev_arg(revision);
  const std::string rel = repo_relative_path(top, location.repo_dir, location.inner);
  ProcessCommand list = hg_command(top);
  list.arg("files").arg("-r").arg(rev).arg("-T").arg(std::string(kHgCopyTemplate)).arg("--").arg(path_spec(rel));
  Result<std::string> listed = checked_output(list);
  if (!listed) return std::move(listed).error();
  struct Item {
    std::string flags;
    std::string repo_path;
    fs::path target;
  };
  std::vector<Item> items;
  for (std::string_view raw : nul_pieces_of(*listed)) {
    const std::string piece = to_valid_utf8(raw);
    const std::size_t sep = piece.find('\x1f');
    if (sep == std::string::npos) continue;
    Item item{piece.substr(0, sep), piece.substr(sep + 1), {}};
    std::string name;
    // The location can name a single file, which then becomes the destination itself. For a folder
    // "src", the file "src/a/b.txt" goes to "a/b.txt" below the destination.
    if (item.repo_path == rel)
      name.clear();
    else if (!rel.empty()) {
      if (!item.repo_path.starts_with(rel + "/")) continue;
      name = item.repo_path.substr(rel.size() + 1);
    } else {
      name = item.repo_path;
    }
    // A name that is_safe_repo_path refuses is left out without an error; if nothing else remains,
    // the copy ends in the NotFound error below.
    if (!name.empty() && !is_safe_repo_path(name)) continue;
    item.target = name.empty() ? destination : destination / name;
    items.push_back(std::move(item));
  }
  if (items.empty())
    return Error::io(IoKind::NotFound, Message("history.not_in_commit",
                                               {{"path", location.inner.empty() ? "." : location.inner}, {"rev", rev}}));
  Result<CommitRow> commit = commit_info(location.repo_dir, rev);
  if (!commit) return std::move(commit).error();
  // Times later than kLatestFileTime are lowered to it before any file is stamped.
  const std::int64_t time = std::min<std::int64_t>(commit->time, kLatestFileTime);
  std::vector<std::pair<fs::path, std::string>> links;
  std::vector<fs::path> targets;
  for (const Item& item : items) {
    std::error_code ec;
    if (item.target.has_parent_path()) {
      fs::create_directories(item.target.parent_path(), ec);
      if (ec) return io_error_at(ec.value(), item.target.parent_path());
    }
    // Links are entered here too: they get no time of their own, but their parent folders are
    // stamped.
    targets.push_back(item.target);
    // Links are collected and made after the loop, so no file opened here can be written through a
    // link that this copy made. Mercurial stores a link's target as the content of its file, hence
    // the cat.
    if (item.flags.find('l') != std::string::npos) {
      ProcessCommand cat = hg_command(top);
      cat.arg("cat").arg("-r").arg(rev).arg("--").arg("path:" + item.repo_path);
      Result<std::string> content = checked_output(cat);
      if (!content) return std::move(content).error();
      links.emplace_back(item.target, to_valid_utf8(*content));
      continue;
    }
    // An existing file is emptied and written over. The mode 0666 is narrowed by the umask.
    const int fd = ::open(item.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return io_error_at(errno, item.target);
    Status written = stream_hg_cat(top, rev, item.repo_path, fd, item.target);
    if (written) {
      // Set after the last write, because each write would move the modification time again.
      set_file_time(fd, time);
      // fchmod ignores the umask, so an executable file ends up as exactly 0755.
      if (item.flags.find('x') != std::string::npos && ::fchmod(fd, 0755) != 0) written = io_error_at(errno, item.target);
    }
    // close can be the first to report a failed write, so its result counts, but an earlier error
    // is not replaced.
    if (::close(fd) != 0 && written) written = io_error_at(errno, item.target);
    if (!written) return written;
  }
  // Unlike the files above, a link does not replace what is already at its path: symlink fails and
  // the error is returned.
  for (const auto& [path, target] : links)
    if (::symlink(target.c_str(), path.c_str()) != 0) return io_error_at(errno, path);
  // This has to come last, since creating an entry in a folder updates that folder's modification
  // time.
  stamp_copied_folders(destination, targets, time);
  return {};
}

std::optional<std::string> HgBackend::resolve_rev(const fs::path& folder, const std::string& rev) const {
  std::optional<fs::path> top = find_hg_root(folder);
  // The root is looked for before the gate, so a folder outside any Mercurial repository does not
  // cause the missing-hg notice.
  if (!top || !hg_usable()) return std::nullopt;
  ProcessCommand command = hg_command(*top);
  // hg has no "HEAD"; its name for the work tree's parent commit is ".".
  command.arg("log").arg("-r").arg(rev == "HEAD" ? std::string(".") : hg_rev_arg(rev)).arg("-l").arg("1");
  command.arg("-T").arg("{node}");
  Result<std::string> out = checked_output(command);
  if (!out || !is_valid_utf8(*out)) return std::nullopt;
  const std::string id(trim_white_space(*out));
  // Only a full id of 40 hex digits is accepted, so callers never receive a shortened hash or
  // other output.
  if (id.size() != 40 || !all_hex_digits(id)) return std::nullopt;
  // Forty zeros is Mercurial's null revision, which "." yields in a repository without commits.
  if (id == std::string(40, '0')) return std::nullopt;
  return id;
}

bool HgBackend::is_ancestor(const fs::path& folder, const std::string& ancestor, const std::string& descendant) const {
  std::optional<fs::path> top = find_hg_root(folder);
  if (!top || !hg_usable()) return false;
  ProcessCommand command = hg_command(*top);
  // `::x` includes x itself, so a commit counts as its own ancestor. An "x" is printed for a match
  // and nothing otherwise; a failed run also answers false.
  command.arg("log").arg("-r").arg(hg_rev_arg(ancestor) + " and ::" + hg_rev_arg(descendant)).arg("-T").arg("x");
  Result<std::string> out = checked_output(command);
  return out && !out->empty();
}

// Works in two passes: hg files names the entries directly under the folder at that revision, then
// the log is read from the newest commit back until each entry has met a commit that touched it.
Result<PathHistory> HgBackend::path_history(const fs::path& folder, const std::string& revision,
                                            const std::string& path) const {
  Result<fs::path> top = hg_top(folder);
  if (!top) return std::move(top).error();
  const std::string rel = repo_relative_path(*top, folder, path);
  const std::string prefix = rel.empty() ? std::string() : rel + "/";
  const std::string rev = hg_rev_arg(revision);
  PathHistory history;
  ProcessCommand names = hg_command(*top);
  names.arg("files").arg("-r").arg(rev).arg("-T").arg(std::string(kHgPathTemplate)).arg("--").arg(path_spec(rel));
  Result<bool> names_ran_out = read_guarded_pieces(names, kLogLimit, [&](std::string_view piece) {
    // Many files can lie under one entry; emplace keeps the first and ignores the repeats.
    if (std::optional<std::string> name = entry_name_under(prefix, piece)) history.last_commits.emplace(*name, std::nullopt);
  });
  if (!names_ran_out) return std::move(names_ran_out).error();
  // With no entries there is nothing to look for. With a listing that was cut, the names found so
  // far are returned without commits and marked incomplete.
  if (history.last_commits.empty() || *names_ran_out) {
    history.complete = !*names_ran_out;
    return history;
  }
  // Counts the entries that still lack a commit; reaching 0 ends the reading of the log early.
  std::size_t open = history.last_commits.size();
  std::optional<CommitSummary> current;
  ProcessCommand log = hg_command(*top);
  log.arg("log").arg("-r").arg("reverse(::" + rev + ")").arg("-l").arg(std::to_string(kPathHistoryCommits));
  log.arg("-T").arg(std::string(kHgHistoryTemplate)).arg("--").arg(path_spec(rel));
  Result<bool> ran_out = read_guarded_pieces_until(log, kLogLimit, [&](std::string_view piece) {
    if (piece.starts_with('\x1e')) {
      std::optional<CommitRow> row = parse_hg_commit_row(piece.substr(1));
      // A commit that cannot be parsed clears `current`, so its files are not credited to the
      // commit before it.
      current = row ? std::optional<CommitSummary>(commit_summary_of(*row)) : std::nullopt;
    } else if (std::optional<std::string> name = entry_name_under(prefix, piece); name && current) {
      auto at = history.last_commits.find(*name);
      // The log runs from newest to oldest, so the first commit that names an entry is its last
      // one, and later hits must not replace it. Names that no longer exist at this revision are
      // not in the map and are skipped.
      if (at != history.last_commits.end() && !at->second) {
        at->second = current;
        --open;
      }
    }
    return open > 0;
  });
  if (!ran_out) return std::move(ran_out).error();
  // Once each entry has its commit, it does not matter that part of the log was left unread.
  history.complete = open == 0 || !*ran_out;
  return history;
}

Result<std::vector<LogRecord>> HgBackend::commit_messages(const fs::path& folder, const std::string& head,
                                                          const std::optional<std::string>& since,
                                                          std::size_t limit) const {
  Result<fs::path> top = hg_top(folder);
  if (!top) return std::move(top).error();
  // only(head, since) selects the ancestors of head that are not ancestors of since, so a caller
  // that has already stored everything up to `since` receives just the new commits. Without
  // `since`, all ancestors of head are candidates, and the limit keeps the newest.
  const std::string revset = since ? "reverse(only(" + hg_rev_arg(head) + ", " + hg_rev_arg(*since) + "))"
                                   : "reverse(::" + hg_rev_arg(head) + ")";
  ProcessCommand command = hg_command(*top);
  command.arg("log").arg("-r").arg(revset).arg("-l").arg(std::to_string(limit));
  command.arg("-T").arg(std::string(kHgMessagesTemplate));
  return read_log_records(command);
}

}  // namespace quendral::vcs
