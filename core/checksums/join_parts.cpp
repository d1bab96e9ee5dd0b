#include "core/checksums/join_parts.h"

#include <fcntl.h>
#include <limits.h>

#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "core/checksums/block_io.h"
#include "core/checksums/digest.h"
#include "core/checksums/split_file.h"
#include "core/fs/checksum_list.h"
#include "core/fs/copy_engine.h"
#include "core/fs/file_kinds.h"
#include "core/fs/pinned_dir.h"
#include "core/fs/split_parts.h"
#include "core/platform/regular_file.h"
#include "core/text/utf8_cut.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The bytes of the regular file `name` in the folder; none for anything
// else, a pipe or a link included.
std::optional<std::string> read_text_file(int dir, const std::string& name) {
  auto opened = open_regular_at(dir, name, RegularFileLinks::Refuse);
  if (!opened) return std::nullopt;
  PinnedFd fd(std::move(*opened).into_fd().release());
  std::string text;
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  return text;
}

// The verdict of `digest` against the SHA-256 line for `name` in the
// checksum file `name`.sha256, whose names are their own bytes.
JoinCheck check_against_sums(int dir, const std::string& joined, const fs::path& whole, const std::string& digest) {
  const std::string sums_name = joined + ".sha256";
  const auto text = read_text_file(dir, sums_name);
  if (!text) return JoinCheck::NoChecksum;
  const std::string name = whole.filename().native();
  for (const SumsEntry& e : parse_checksum_list(*text, whole.parent_path() / sums_name)) {
    if (e.name == name && e.algo == ChecksumAlgo::Sha256)
      return e.digest == digest ? JoinCheck::Matches : JoinCheck::Mismatch;
  }
  return JoinCheck::NoChecksum;
}

// Writes every part into the open temporary file and syncs it; the SHA-256
// of what was written.
Result<std::string> write_joined(int out, const std::vector<fs::path>& parts, const fs::path& temp,
                                 const StopFlag& stop, const ProgressSink& progress) {
  ProgressThrottle throttle;
  auto digest = Digest::start(ChecksumAlgo::Sha256);
  if (!digest.ok()) return digest.error();
  ChecksumProgress report;
  report.count = parts.size();
  for (const fs::path& part : parts) {
    struct stat st {};
    if (::stat(part.c_str(), &st) == 0) report.bytes_all += static_cast<std::uint64_t>(st.st_size);
  }
  std::vector<std::uint8_t> buffer;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    report.name = file_name_text(parts[i].native());
    report.index = i;
    send_progress_throttled(throttle, progress, report);
    auto opened = open_regular(parts[i].string());
    if (!opened) return std::move(opened).error();
    PinnedFd in(std::move(*opened).into_fd().release());
    auto moved = pass_bytes(in.get(), out, std::numeric_limits<std::uint64_t>::max(), *digest, buffer, stop,
                            [&](std::uint64_t n) {
                              report.bytes_done += n;
                              send_progress_throttled(throttle, progress, report);
                            },
                            parts[i].string(), temp.string());
    if (!moved.ok()) return moved.error();
  }
  if (Status s = sync_file(out, temp.string()); !s.ok()) return s.error();
  return digest->finish_hex();
}

// Puts the temporary file under the joined name while that is free, else
// under the first free damaged_join_name beside it, never over anything;
// the name it got.
Result<std::string> place_damaged_join(int dir, const std::string& temp, const std::string& joined) {
  for (std::uint64_t n = 0;; ++n) {
    std::string name = n == 0 ? joined : damaged_join_name(joined, n);
    auto placed = place_without_replacing(dir, temp, name);
    if (!placed.ok()) {
      if (refusal_key(placed.error()) == "sync.taken") continue;
      return placed.error();
    }
    if (*placed == TempPlaced::Linked) ::unlinkat(dir, temp.c_str(), 0);  // a second name of the file
    return name;
  }
}

}  // namespace

std::string join_temp_name(const std::string& joined_name, long pid) {
  const std::string tail = ".quendral-join-" + std::to_string(pid) + ".tmp";
  std::string name = joined_name;
  if (1 + name.size() + tail.size() > NAME_MAX) name.resize(NAME_MAX - 1 - tail.size());
  return "." + name + tail;
}

std::string damaged_join_name(const std::string& joined_name, std::uint64_t n) {
  const std::string tail = n <= 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n);
  std::string name = joined_name;
  if (name.size() + tail.size() > NAME_MAX) name.resize(utf8_cut(name, NAME_MAX - tail.size()));
  return name + tail;
}

Result<JoinResult> join_parts(const fs::path& first_part, bool replace, const StopFlag& stop,
                              const ProgressSink& progress) {
  const auto whole = whole_file_of_first_part(first_part);
  if (!whole) return fs_error(IoKind::InvalidInput, Message("split.not_first"));
  const fs::path folder = whole->has_parent_path() ? whole->parent_path() : fs::path(".");
  const std::string joined = whole->filename().native();

  // Everything in the folder goes through one handle on it.
  PinnedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return Error::os(errno, folder.string());
  struct stat st {};
  if (!replace && ::fstatat(dir.get(), joined.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name_taken_error(*whole);

  const std::vector<fs::path> parts = list_split_parts(first_part);
  if (parts.empty())
    return fs_error(IoKind::NotFound, Message("split.no_parts", {{"name", file_name_text(first_part.native())}}));

  const std::string temp = join_temp_name(joined, static_cast<long>(::getpid()));
  const fs::path temp_path = folder / temp;
  PinnedFd out(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (out.get() < 0) return Error::os(errno, temp_path.string());

  auto fail = [&](Error e) -> Result<JoinResult> {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return e.is_stopped() ? split_stopped_error() : std::move(e);
  };
  auto digest = write_joined(out.get(), parts, temp_path, stop, progress);
  if (!digest.ok()) return fail(digest.error());
  if (::close(out.release()) != 0) return fail(Error::os(errno, temp_path.string()));

  // The verdict comes before the joined file takes its name: a join known
  // to be damaged never replaces the file that was there.
  const JoinCheck check = check_against_sums(dir.get(), joined, *whole, *digest);
  if (replace && check == JoinCheck::Mismatch) {
    auto placed = place_damaged_join(dir.get(), temp, joined);
    if (!placed.ok()) return fail(placed.error());
    if (*placed == joined) return JoinResult{*whole, check};
    return JoinResult{whole->parent_path() / *placed, check, *whole};
  }
  if (replace) {
    if (::renameat(dir.get(), temp.c_str(), dir.get(), joined.c_str()) != 0)
      return fail(Error::os(errno, whole->string()));
  } else {
    // A file that appeared under the joined name meanwhile stays as it is.
    auto placed = place_without_replacing(dir.get(), temp, joined);
    if (!placed.ok())
      return fail(refusal_key(placed.error()) == "sync.taken" ? name_taken_error(*whole) : placed.error());
    if (*placed == TempPlaced::Linked) ::unlinkat(dir.get(), temp.c_str(), 0);  // a second name of the file
  }
  return JoinResult{*whole, check};
}

}  // namespace quendral
