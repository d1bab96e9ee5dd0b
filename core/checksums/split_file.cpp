/*
 * Cuts a file into part files and writes a checksum file for the whole, reading the source once
 * from front to back. split_file does all the refusing first (size, number of parts, names), then
 * hands over to write_parts, which feeds the same bytes to the current part and to one running
 * digest. The two share the `created` list: write_parts adds each file as it comes into being, and
 * split_file removes everything on it if any step fails or a stop arrives.
 */
#include "core/checksums/split_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/checksums/block_io.h"
#include "core/checksums/digest.h"
#include "core/fs/checksum_list.h"
#include "core/fs/copy_engine.h"
#include "core/fs/file_kinds.h"
#include "core/fs/pinned_dir.h"
#include "core/fs/split_parts.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link that points nowhere still counts as a taken name. Any failure of the look
// counts as free, which is only a first answer: create_new has the last word.
bool taken(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Creates `path` as a new file; a name taken since it was checked gives
// the "split.taken" refusal.
Result<PinnedFd> create_new(const fs::path& path) {
  // O_EXCL makes the check and the creation one step, so a file that appeared after taken() looked
  // is refused and never overwritten.
  PinnedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.get() >= 0) return fd;
  if (errno == EEXIST) return name_taken_error(path);
  return Error::os(errno, path.string());
}

// Syncs, then closes by hand so that an error reported only at close still fails the split. The
// descriptor is released first, which leaves this close as the one that counts.
Status finish_file(PinnedFd fd, const fs::path& path) {
  if (Status s = sync_file(fd.get(), path.string()); !s.ok()) return s;
  if (::close(fd.release()) != 0) return Error::os(errno, path.string());
  return {};
}

// The work once every name is known to be free; `created` gets each file
// as soon as it exists.
Status write_parts(const fs::path& path, std::uint64_t size, std::uint64_t part_size, const SplitResult& names,
                   std::vector<fs::path>& created, const StopFlag& stop, const ProgressSink& progress) {
  ProgressThrottle throttle;
  auto opened = open_regular(path.string());
  if (!opened) return std::move(opened).error();
  PinnedFd source(std::move(*opened).into_fd().release());
  auto digest = Digest::start(ChecksumAlgo::Sha256);
  if (!digest.ok()) return digest.error();

  ChecksumProgress report;
  report.count = names.parts.size();
  report.bytes_all = size;
  std::vector<std::uint8_t> buffer;
  for (std::size_t i = 0; i < names.parts.size(); ++i) {
    const fs::path& part = names.parts[i];
    report.name = file_name_text(part.native());
    report.index = i;
    send_progress_throttled(throttle, progress, report);
    auto out = create_new(part);
    if (!out.ok()) return out.error();
    // Listed before a byte is written, so a part that fails halfway is removed too.
    created.push_back(part);
    // The source's read position, the digest and the buffer carry over from part to part, so each
    // call goes on where the last one ended. A file of 10 bytes in parts of 4 gives 4, 4 and 2.
    auto moved = pass_bytes(source.get(), out->get(), part_size, *digest, buffer, stop, [&](std::uint64_t n) {
      report.bytes_done += n;
      send_progress_throttled(throttle, progress, report);
    }, path.string(), part.string());
    if (!moved.ok()) return moved.error();
    if (Status s = finish_file(std::move(*out), part); !s.ok()) return s;
  }

  // The line of the whole file, written as any list line is, so that a
  // name with a line break, a backslash or bytes that are not UTF-8 still
  // reads back as itself.
  const std::string line = format_sums_line(digest->finish_hex(), path.filename().native());
  // The checksum file comes last because the digest is complete only after the final part.
  auto sums = create_new(names.checksum_file);
  if (!sums.ok()) return sums.error();
  created.push_back(names.checksum_file);
  if (Status s = write_all(sums->get(), line.data(), line.size(), names.checksum_file.string()); !s.ok()) return s;
  return finish_file(std::move(*sums), names.checksum_file);
}

}  // namespace

Error split_stopped_error() { return Error::message("split.stopped").with_cause(Error::stopped()); }

void remove_created_files(const std::vector<fs::path>& paths) {
  for (const fs::path& p : paths) ::unlink(p.c_str());
}

Result<SplitResult> split_file(const fs::path& path, std::uint64_t part_size, const StopFlag& stop,
                               const ProgressSink& progress) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error::os(errno, path.string());
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The zero test also guards the division below. An empty file is refused for any part size.
  if (part_size == 0 || part_size >= size)
    return fs_error(IoKind::InvalidInput, Message("split.too_small", {message_arg("size", size_message(size))}));
  // Rounds up without adding to `size` first, which could overflow: 10 bytes in parts of 4 give 2
  // + 1 = 3, and 8 bytes give 2 + 0 = 2.
  const std::uint64_t parts = size / part_size + (size % part_size != 0 ? 1 : 0);
  if (parts > kMostSplitParts)
    return fs_error(IoKind::InvalidInput, Message("split.too_many", {{"parts", std::to_string(parts)},
                                                                     {"most", std::to_string(kMostSplitParts)}}));

  SplitResult names;
  const std::size_t width = split_part_width(parts);
  // Part numbers start at 1, while the index in `names.parts` starts at 0.
  for (std::uint64_t n = 1; n <= parts; ++n) names.parts.push_back(split_part_name(path, n, width));
  names.checksum_file = fs::path(path.native() + ".sha256");
  for (const fs::path& part : names.parts)
    if (taken(part)) return name_taken_error(part);
  if (taken(names.checksum_file)) return name_taken_error(names.checksum_file);

  std::vector<fs::path> created;
  // `created` is filled in even when write_parts fails, and holds only files this run made, so the
  // clean-up can't touch one that was there before.
  if (Status s = write_parts(path, size, part_size, names, created, stop, progress); !s.ok()) {
    remove_created_files(created);
    return s.error().is_stopped() ? split_stopped_error() : s.error();
  }
  return names;
}

}  // namespace quendral
