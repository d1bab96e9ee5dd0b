#include "core/tools/export_results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "core/platform/program_folders.h"
#include "core/tools/conversion_result.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

constexpr int kPlaceAttempts = 100;
constexpr std::time_t kDay = 86400;

Error os_error_at(const fs::path& path) { return Error::os(errno, path.string()); }

// Old work folders of this or an ended run: removed when their own time is
// more than a day past. Everything that fails is left.
void sweep_day_old(const fs::path& base) {
  std::error_code ec;
  fs::directory_iterator it(base, ec);
  if (ec) return;
  const std::time_t now = std::time(nullptr);
  for (const fs::directory_entry& entry : it) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    if (st.st_mtime > now || now - st.st_mtime <= kDay) continue;
    remove_tree_quietly(entry.path());
  }
}

bool copy_all(int in, int out) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += put;
    }
  }
}

// The result's bytes in the target folder, not yet under a name: an
// unnamed file, or where the file system has none, a hidden one.
struct StagedResult {
  int fd = -1;
  fs::path hidden;  // empty for an unnamed file
  ~StagedResult() {
    if (!hidden.empty()) ::unlink(hidden.c_str());
    if (fd >= 0) ::close(fd);
  }
};

Status stage_result(int source, const fs::path& folder, const fs::path& shown, StagedResult& staged) {
  staged.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (staged.fd < 0) {
    std::string pattern = (folder / ".quendral-export-XXXXXX").string();
    staged.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (staged.fd < 0) return os_error_at(shown);
    staged.hidden = pattern;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(staged.fd, 0666 & ~mask);
  }
  if (!copy_all(source, staged.fd)) return os_error_at(shown);
  return {};
}

// Links the staged bytes under the first free name; never over a file.
Result<fs::path> link_under_free_name(const StagedResult& staged, const fs::path& input, ExportOp op,
                                      const std::optional<std::string>& page) {
  const std::string self = "/proc/self/fd/" + std::to_string(staged.fd);
  for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
    const fs::path target = export_output_path(input, op, page);
    const int linked = staged.hidden.empty()
                           ? ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW)
                           : ::link(staged.hidden.c_str(), target.c_str());
    if (linked == 0) return target;
    if (errno != EEXIST) return os_error_at(target);
  }
  return Error::message("export.path_said", {{"path", input.string()}, message_arg("why", Message("err.no_file_name"))});
}

Result<fs::path> place_one(const fs::path& input, ExportOp op, const MadeFile& made) {
  Result<ConversionResult> accepted = check_conversion_result(made.path);
  if (!accepted) return std::move(accepted).error();
  const fs::path first = export_output_path(input, op, made.page);
  const fs::path folder = first.parent_path().empty() ? fs::path(".") : first.parent_path();
  StagedResult staged;
  if (Status s = stage_result(accepted->file.get(), folder, first, staged); !s) return std::move(s).error();
  return link_under_free_name(staged, input, op, made.page);
}

}  // namespace

std::uint64_t next_export_number() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1);
}

void remove_tree_quietly(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

Result<fs::path> export_work_folder() {
  std::optional<fs::path> cache = app_cache_dir();
  if (!cache) return Error::message("err.no_cache_folder");
  const fs::path base = *cache / "export";
  sweep_day_old(base);
  const fs::path folder = base / (std::to_string(::getpid()) + "-" + std::to_string(next_export_number()));
  std::error_code ec;
  fs::create_directories(base, ec);
  if (ec) return Error::os(ec.value(), base.string());
  // The work folder may hold a copy of the user's document folder: only its
  // owner may look in.
  ::chmod(base.c_str(), 0700);
  if (::mkdir(folder.c_str(), 0700) != 0) return os_error_at(folder);
  return folder;
}

Status probe_export_target(const fs::path& input, ExportOp op) {
  const fs::path target = export_output_path(input, op, std::nullopt);
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return os_error_at(target);
  ::close(fd);
  ::unlink(target.c_str());
  return {};
}

Result<std::vector<fs::path>> place_export_results(const fs::path& input, ExportOp op,
                                                   const std::vector<MadeFile>& made) {
  for (const MadeFile& m : made) {
    struct stat st {};
    if (::stat(m.path.c_str(), &st) != 0 || st.st_size < 1 || static_cast<std::uint64_t>(st.st_size) > kExportResultCap)
      return Error::message("convert.no_result");
  }
  std::vector<fs::path> placed;
  for (const MadeFile& m : made) {
    Result<fs::path> one = place_one(input, op, m);
    if (!one) {
      for (const fs::path& p : placed) ::unlink(p.c_str());
      return std::move(one).error();
    }
    placed.push_back(std::move(*one));
  }
  return placed;
}

}  // namespace quendral
