#include "core/checksums/make_checksum_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/base/utf8.h"
#include "core/checksums/block_io.h"
#include "core/checksums/digest.h"
#include "core/fs/pinned_dir.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The digest of one collected file, read by the path (links followed now).
Result<std::string> digest_of_file(const SumsFile& file, ChecksumAlgo algo, std::vector<std::uint8_t>& buffer,
                                   const StopFlag& stop, const BlockDone& done) {
  // Not blocking on open, in case a pipe took the file's place since it
  // was collected.
  const std::string shown = to_valid_utf8(file.name);
  auto opened = open_regular(file.path.string());
  if (!opened) {
    if (is_not_regular_file(opened.error()))
      return Error::io(IoKind::Other, shown).with_cause(Error::message("sums.not_file"));
    return Error::os(opened.error().os_code(), shown);
  }
  PinnedFd fd(std::move(*opened).into_fd().release());
  auto digest = Digest::start(algo);
  if (!digest.ok()) return digest.error();
  if (Status s = hash_open_file(fd.get(), *digest, buffer, stop, done, shown); !s.ok()) return s.error();
  return digest->finish_hex();
}

// Creates `path` as a new file holding `text`, synced. A file it created
// but could not fill is removed again: a list is there whole or not at all.
Status write_new_list(const fs::path& path, const std::string& text) {
  PinnedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.get() < 0) return Error::os(errno, path.string());
  Status s = write_all(fd.get(), text.data(), text.size(), path.string());
  if (s.ok()) s = sync_file(fd.get(), path.string());
  if (s.ok() && ::close(fd.release()) != 0) s = Error::os(errno, path.string());
  if (!s.ok()) ::unlink(path.c_str());
  return s;
}

}  // namespace

Result<MadeChecksumList> make_checksum_list(const fs::path& folder, const std::vector<fs::path>& items,
                                            ChecksumAlgo algo, const StopFlag& stop, const ProgressSink& progress) {
  ProgressThrottle throttle;
  std::vector<SumsFile> files;
  for (const fs::path& item : items)
    if (!collect_sum_files(item, folder, files, stop)) return checksums_stopped_error();
  std::stable_sort(files.begin(), files.end(), [](const SumsFile& a, const SumsFile& b) { return a.name < b.name; });

  ChecksumProgress report;
  report.count = files.size();
  for (const SumsFile& f : files) report.bytes_all += f.size;

  std::string text;
  std::vector<std::uint8_t> buffer;
  for (std::size_t i = 0; i < files.size(); ++i) {
    report.name = to_valid_utf8(files[i].name);
    report.index = i;
    send_progress_throttled(throttle, progress, report);
    auto digest = digest_of_file(files[i], algo, buffer, stop, [&](std::uint64_t n) {
      report.bytes_done += n;
      send_progress_throttled(throttle, progress, report);
    });
    if (!digest.ok()) return digest.error().is_stopped() ? checksums_stopped_error() : digest.error();
    text += format_sums_line(*digest, files[i].name);
  }

  const fs::path list = free_sums_file_name(folder, algo);
  if (Status s = write_new_list(list, text); !s.ok()) return s.error();
  return MadeChecksumList{list, files.size()};
}

}  // namespace quendral
