/*
 * Runs 7-Zip as a child process to list an archive, stream one member or unpack into a folder.
 * sevenzip_command builds the common start of those command lines; listing, streaming and
 * extraction add their own switches and then "--" before the archive path. Extraction unpacks in
 * one run when the program's banner shows a recent version, and otherwise walks the caller's
 * listing and streams member by member; both ways end in the same link removal and rename. A
 * mutex-guarded list remembers which archives had their last listing capped, so that question has
 * an answer only after a listing was made.
 */
#include "core/archive/sevenzip_driver.h"

#include <dirent.h>
#include <stdio.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <thread>

#include "core/archive/names_listed_apart.h"
#include "core/base/owned_fd.h"
#include "core/base/trim.h"
#include "core/text/text_lines.h"
#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"
#include "core/platform/program_folders.h"
#include "core/platform/tool_packages.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

std::mutex g_cut_short_mutex;
// Holds an archive at most once, since a listing erases the old entry before adding a new one. A
// listing whose run fails returns earlier and leaves the entry as it was.
std::vector<fs::path> g_cut_short;

std::optional<fs::path> sevenzip_program() {
  if (auto p = find_program("7zz")) return p;
  return find_program("7z");
}

// Both forms carry NotFound, which tells a missing program from a failed run: sevenzip_error gives
// Other.
Error sevenzip_missing() {
  if (auto command = tool_package_names("7z"))
    return Error::io(IoKind::NotFound, Message("disk_image.next_install", {{"command", *command}}));
  return Error::io(IoKind::NotFound, Message("disk_image.next_install_get"));
}

// Compares the text alone: "/a/./b" equals "/a/b", but no link is followed, and a relative and an
// absolute spelling of one file differ.
bool same_path(const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); }

// 0 means no known time; a failed stat and a time before 1970 both give it.
std::int64_t file_mtime_secs(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

// Keeps the first 64 KiB of a pipe and drops the rest until it ends.
std::string read_capped(int fd, std::size_t cap) {
  std::string kept;
  std::array<char, 8192> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Bytes past the cap are still read and dropped, because a child facing a full pipe would
    // block and not exit. With 65,530 of 65,536 bytes kept and 100 more read, 6 are appended.
    if (kept.size() < cap) kept.append(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(n), cap - kept.size()));
  }
  return kept;
}

// `name`: the bytes 7-Zip was asked for, said as the panel lists them.
Error not_in_the_archive(const std::string& name, IoKind kind) {
  return Error::io(kind, Message("err.not_in_the_archive", {{"name", to_valid_utf8(name)}}));
}

// The same for a member its listing holds, which it gave otherwise or not
// at all.
Error not_given_as_listed(const std::string& name, IoKind kind) {
  return Error::io(kind, Message("archive.sevenzip_gave_other", {{"name", to_valid_utf8(name)}}));
}

// Pulls from `read` until it gives 0 bytes, which marks the end. After a failure the partly
// written file stays; sevenzip_extract_to clears it along with its work folder.
Status stream_to_file(const fs::path& target, const MemberReadStep& read) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a link, so nothing is written
  // through it.
  OwnedFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (out.get() < 0) return Error::os(errno, target.string());
  std::array<std::uint8_t, 8192> buffer{};
  for (;;) {
    auto got = read(buffer);
    if (!got) return std::move(got).error();
    if (*got == 0) break;
    std::size_t done = 0;
    // One write may take less than it was offered: after 5000 of 8192 bytes, the next call offers
    // the remaining 3192.
    while (done < *got) {
      const ssize_t n = ::write(out.get(), buffer.data() + done, *got - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error::os(errno, target.string());
      done += static_cast<std::size_t>(n);
    }
  }
  // Some file systems report a failed write only on close, so its result counts too.
  if (const int e = out.close(); e != 0) return Error::os(e, target.string());
  return {};
}

// Hands each line of `text`, trimmed, to `each`; empty lines are skipped.
template <typename Each>
void for_each_trimmed_line(std::string_view text, Each each) {
  for (std::string_view line : text_lines(text)) {
    line = trim(line);
    if (!line.empty()) each(line);
  }
}

// A line of 7-Zip's printed output that gives a reason it failed.
bool says_why_sevenzip_failed(std::string_view line) {
  static constexpr std::string_view kReasons[] = {
      "ERROR:", "Unexpected end of archive", "Headers Error", "Data Error", "CRC Failed", "Unsupported",
      "Is not archive", "Can not open", "Cannot open", "Wrong password", "Unavailable start of archive",
      "There are data after the end of archive", "There are some data after the end of the payload data"};
  // Only the start of a line is compared, so a reason's words further along in a line do not
  // match.
  return std::any_of(std::begin(kReasons), std::end(kReasons),
                     [line](std::string_view reason) { return line.starts_with(reason); });
}

}  // namespace

Result<ProcessCommand> sevenzip_command(char letter) {
  auto program = sevenzip_program();
  if (!program) return sevenzip_missing();
  ProcessCommand command = host_command(program->string());
  // "-y" answers questions with yes, "-bd" drops the progress display, and "-spd" turns off
  // wildcards, so a member named "a*.txt" means just that name. "-p-" supplies a password up
  // front, so that none is asked for.
  command.arg(std::string(1, letter)).arg("-y").arg("-bd").arg("-spd").arg("-sccUTF-8").arg("-scsUTF-8").arg("-p-");
  command.stdin_mode = StdioMode::Null;
  return command;
}

Error sevenzip_error(std::string_view stderr_bytes, std::string_view stdout_bytes) {
  std::string joined;
  auto keep = [&joined](std::string_view line) {
    if (!joined.empty()) joined += ' ';
    joined += to_valid_utf8(line);
  };
  for_each_trimmed_line(stderr_bytes, [&](std::string_view line) {
    // The program's own banner lines would otherwise count as a reason and keep the printed output
    // below from being searched.
    if (!line.starts_with("7-Zip") && !line.starts_with("64-bit")) keep(line);
  });
  // 7-Zip says some failures only among what it prints, as "ERRORS:" over
  // the reason for a damaged or cut archive: the reasons are taken from
  // there, never the listing around them nor the bare counts.
  if (joined.empty())
    for_each_trimmed_line(stdout_bytes, [&](std::string_view line) {
      if (says_why_sevenzip_failed(line)) keep(line);
    });
  if (joined.empty()) return Error::io(IoKind::Other, Message("archive.sevenzip_damaged"));
  return Error::io(IoKind::Other, Message("archive.sevenzip_said", {{"text", joined}}));
}

// Takes the first line starting with "7-Zip" and, in it, the first word with a whole number before
// a dot. "7-Zip (z) 23.01 (x64)" skips "(z)" and reads 23, which is recent; "7-Zip [64] 16.02"
// reads 16, which is not. No banner or no such word means not recent.
bool sevenzip_banner_is_recent(std::string_view raw) {
  const std::string output = to_valid_utf8(raw);
  std::optional<std::string_view> banner;
  std::size_t at = 0;
  while (at <= output.size() && !banner) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string_view line = std::string_view(output).substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r')) line.remove_prefix(1);
    if (line.starts_with("7-Zip")) banner = line;
  }
  // The whole output is searched for "p7zip", as it may stand on another line than the banner.
  if (!banner || output.find("p7zip") != std::string::npos) return false;
  std::size_t i = 0;
  const std::string_view b = *banner;
  while (i < b.size()) {
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < b.size() && b[j] != ' ' && b[j] != '\t' && b[j] != '\r') ++j;
    std::string_view word = b.substr(i, j - i);
    i = j;
    const std::size_t dot = word.find('.');
    if (dot == std::string_view::npos) continue;
    std::string_view major = word.substr(0, dot);
    if (major.starts_with('+')) major.remove_prefix(1);
    // Ten digits are enough for the largest 32-bit number, 4294967295, and keep the sum below from
    // overflowing 64 bits.
    if (major.empty() || major.size() > 10) continue;
    std::uint64_t v = 0;
    bool digits = true;
    for (char c : major) {
      if (c < '0' || c > '9') digits = false;
      else v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!digits || v > 0xFFFFFFFFull) continue;
    return v >= 21;
  }
  return false;
}

bool sevenzip_is_recent() {
  // The answer is kept for the life of the process, including the false left by the early returns
  // when no program is found or run.
  static std::once_flag once;
  static bool recent = false;
  std::call_once(once, [] {
    auto program = sevenzip_program();
    if (!program) return;
    auto output = run_capture(program->string(), {}, 10, 4096);
    // The second try uses whatever was printed without looking at the exit status; only a failure
    // to run it gives up.
    if (!output) {
      ProcessCommand command = host_command(program->string());
      command.stdin_mode = StdioMode::Null;
      auto run = spawn_with_pipes(command, 10, 4096);
      if (!run) return;
      output = run->out;
    }
    recent = sevenzip_banner_is_recent(*output);
  });
  return recent;
}

bool sevenzip_listing_cut_short(const fs::path& archive) {
  std::lock_guard lock(g_cut_short_mutex);
  return std::any_of(g_cut_short.begin(), g_cut_short.end(), [&](const fs::path& p) { return same_path(p, archive); });
}

Result<std::vector<ArchiveEntry>> sevenzip_list(const fs::path& archive) {
  std::vector<ArchiveEntry> entries = TRY(sevenzip_list_stored(archive));
  list_names_apart(entries, &ArchiveEntry::path);
  return entries;
}

Result<std::vector<ArchiveEntry>> sevenzip_list_stored(const fs::path& archive) {
  const std::int64_t fallback = file_mtime_secs(archive);
  ProcessCommand command = TRY(sevenzip_command('l'));
  // "-slt" prints a block of "Key = value" lines for each member and "-ba" leaves out the headers.
  // "--" ends the switches, so an archive path starting with a dash is still read as a path.
  command.arg("-slt").arg("-ba").arg("--").arg(archive.string());
  auto run = TRY(spawn_with_pipes(command, 300, kSevenzipListingCap));
  if (!run.success()) return sevenzip_error(run.err, run.out);
  // Output of exactly the cap, 67,108,864 bytes, counts as cut, since it cannot be told from a
  // longer one.
  const bool cut_short = run.out.size() >= kSevenzipListingCap;
  {
    std::lock_guard lock(g_cut_short_mutex);
    std::erase_if(g_cut_short, [&](const fs::path& p) { return same_path(p, archive); });
    if (cut_short) g_cut_short.push_back(archive);
  }
  return parse_sevenzip_listing(run.out, cut_short, fallback);
}

Status sevenzip_stream_member(const fs::path& archive, const std::string& member, std::uint64_t expected,
                              const std::function<Status(const MemberReadStep&)>& consume) {
  ProcessCommand command = TRY(sevenzip_command('e'));
  command.arg("-so").arg("--").arg(archive.string()).arg(member);
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Pipe;
  Child child = TRY(spawn(command));
  // The descriptor belongs to this function from here on, and the thread below closes it.
  const int err_fd = child.release_stderr();
  std::string kept_err;
  // Standard error is drained on its own thread: a child blocked on a full error pipe would stop
  // writing the member, while `consume` waited for more of it.
  std::thread err_reader([err_fd, &kept_err] {
    kept_err = read_capped(err_fd, 65536);
    ::close(err_fd);
  });
  const int out_fd = child.stdout_fd();
  std::uint64_t count = 0;
  MemberReadStep read = [out_fd, &count](std::span<std::uint8_t> out) -> Result<std::size_t> {
    const ssize_t n = ::read(out_fd, out.data(), out.size());
    if (n < 0) return Error::os(errno);
    count += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  };
  Status consumed = consume(read);
  // Closed before the wait, so a child that still has bytes to write gets a broken pipe instead of
  // blocking for good.
  child.close_stdout();
  if (!consumed) {
    // The reader thread ends only when the error pipe closes, so the child is killed before the
    // join.
    kill_process_group(child);
    err_reader.join();
    return consumed;
  }
  auto status = child.wait();
  // The join must come before kept_err is read, and before any return, as destroying a thread that
  // is still joinable ends the program.
  err_reader.join();
  if (!status) return std::move(status).error();
  if (!wait_status_success(*status)) return sevenzip_error(kept_err);
  // `count` holds what `consume` actually read, so a consumer that stops early yet reports success
  // also ends here.
  if (count != expected) return not_given_as_listed(member, IoKind::InvalidInput);
  return {};
}

Status remove_symlinks_under(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return Error::os(errno, folder.string());
  // The names are gathered first, so the folder is neither changed while it is being read nor held
  // open during the recursion.
  std::vector<std::pair<std::string, unsigned char>> entries;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.emplace_back(name, e->d_type);
  }
  ::closedir(dir);
  for (auto& [name, type] : entries) {
    const fs::path at = folder / name;
    // Some file systems do not fill in d_type. lstat then looks at the entry itself, so a link to
    // a folder is unlinked and not entered.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::lstat(at.c_str(), &st) != 0) return Error::os(errno, at.string());
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
      TRY(remove_symlinks_under(at));
    } else if (type == DT_LNK) {
      if (::unlink(at.c_str()) != 0) return Error::os(errno, at.string());
    }
  }
  return {};
}

Status sevenzip_extract_to(const fs::path& archive, const std::string& member, const std::vector<ArchiveEntry>& listing,
                           const fs::path& destination) {
  fs::path parent = destination.parent_path();
  if (parent.empty()) parent = ".";
  // A sibling of the destination, so that the final rename normally stays within one file system.
  // For "/out/disk" and process 42 it is "/out/.disk.42.quendral-tmp".
  const fs::path work = parent / ("." + to_valid_utf8(destination.filename().native()) + "." +
                                  std::to_string(::getpid()) + ".quendral-tmp");
  std::error_code ec;
  fs::remove_all(work, ec);
  // mkdir fails if the name still exists after the removal above, so the work folder is always a
  // new one.
  if (::mkdir(work.c_str(), 0777) != 0) return Error::os(errno, work.string());
  // Wrapped in a lambda so that each return inside, those of TRY included, still reaches the
  // cleanup after it.
  auto result = [&]() -> Status {
    if (sevenzip_is_recent()) {
      ProcessCommand command = TRY(sevenzip_command('x'));
      command.arg("-o" + work.string()).arg("-snl-").arg("--").arg(archive.string());
      if (!member.empty()) command.arg(member);
      auto run = TRY(spawn_with_pipes(command, 86400, 1u << 20));
      if (!run.success()) return sevenzip_error(run.err, run.out);
    } else {
      for (const ArchiveEntry& e : listing) {
        if (e.encrypted) continue;
        // The added slash keeps to whole names: "docs" takes "docs" and "docs/a" but not
        // "docs2/a".
        if (!member.empty() && e.path != member && !e.path.starts_with(member + "/")) continue;
        fs::path place = work;
        std::size_t at = 0;
        while (at <= e.path.size()) {
          std::size_t slash = e.path.find('/', at);
          if (slash == std::string::npos) slash = e.path.size();
          const std::string piece = e.path.substr(at, slash - at);
          at = slash + 1;
          // Refusing these pieces keeps `place` below the work folder. A leading, doubled or
          // trailing slash yields an empty piece and is refused as well.
          if (piece.empty() || piece == "." || piece == "..") return not_in_the_archive(e.path, IoKind::InvalidInput);
          place /= piece;
        }
        if (e.is_folder) {
          fs::create_directories(place, ec);
          if (ec) return Error::os(ec.value(), place.string());
          continue;
        }
        // The listing may name a file before its folder, or never name the folder.
        fs::create_directories(place.parent_path(), ec);
        if (ec) return Error::os(ec.value(), place.parent_path().string());
        TRY(sevenzip_stream_member(archive, e.path, e.size,
                                   [&place](const MemberReadStep& read) { return stream_to_file(place, read); }));
      }
    }
    // Must come before the lookup and the rename, so that no link reaches the destination. A
    // member that was itself a link is gone by then and is reported as not given.
    TRY(remove_symlinks_under(work));
    fs::path source = work;
    std::size_t at = 0;
    // An empty member leaves `source` at the work folder, which is then renamed as a whole.
    while (at <= member.size() && !member.empty()) {
      std::size_t slash = member.find('/', at);
      if (slash == std::string::npos) slash = member.size();
      if (slash > at) source /= member.substr(at, slash - at);
      at = slash + 1;
    }
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return not_given_as_listed(member, IoKind::NotFound);
    // Never over something that stands there already.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0)
      return Error::os(errno, destination.string());
    return {};
  }();
  // Clears what the rename left, such as the parent folders of a single member; after a whole
  // archive was moved there is nothing to remove.
  fs::remove_all(work, ec);
  return result;
}


}  // namespace quendral
