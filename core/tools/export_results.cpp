/*
 * Looks after the files of an export: a private work folder in the cache, a test that the target
 * can be written, and the placing of the results beside the input. Work folders are named by
 * process id and a counter, so exports running side by side do not meet, and old ones are swept
 * when a new one is asked for. place_export_results treats the files as one set: sizes are checked
 * before the first is placed, and a later failure takes the placed ones back.
 */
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
#include "core/tools/free_name_placing.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

constexpr std::time_t kDay = 86400;

// Reads errno, so it has to follow the failed call directly.
Error os_error_at(const fs::path& path) { return Error::os(errno, path.string()); }

// Old work folders of this or an ended run: removed when their own time is
// more than a day past. Everything that fails is left.
void sweep_day_old(const fs::path& base) {
  std::error_code ec;
  fs::directory_iterator it(base, ec);
  // On a first run the folder does not exist yet, and there is nothing to sweep.
  if (ec) return;
  const std::time_t now = std::time(nullptr);
  for (const fs::directory_entry& entry : it) {
    struct stat st {};
    // lstat looks at a link itself, so the age of its target plays no part.
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    // A time in the future is left alone. An entry of exactly 86400 seconds stays, one of 86401
    // goes.
    if (st.st_mtime > now || now - st.st_mtime <= kDay) continue;
    remove_tree_quietly(entry.path());
  }
}

Result<fs::path> place_one(const fs::path& input, ExportOp op, const MadeFile& made, const StopFlag& stop) {
  Result<ConversionResult> accepted = check_conversion_result(made.path);
  if (!accepted) return std::move(accepted).error();
  // The name is sought through the function at the time of placing, not fixed beforehand.
  // `accepted` keeps the file open until the call is done.
  Result<fs::path> placed =
      place_under_free_name(accepted->file.get(), [&] { return export_output_path(input, op, made.page); }, stop);
  if (!placed && placed.error().is_stopped()) return Error::message("export.stopped");
  return placed;
}

}  // namespace

std::uint64_t next_export_number() {
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add gives the value before the addition, so the numbers start at 0 and no two threads
  // get the same.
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
  // mkdir fails when the name exists, so a folder left by an ended process with the same id is
  // reported as an error and not used again. The mode keeps other users out from the start.
  if (::mkdir(folder.c_str(), 0700) != 0) return os_error_at(folder);
  return folder;
}

Status probe_export_target(const fs::path& input, ExportOp op) {
  const fs::path target = export_output_path(input, op, std::nullopt);
  // O_EXCL means that the unlink below can only hit the empty file created here. The page name is
  // left out, since the test is about the folder.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return os_error_at(target);
  ::close(fd);
  ::unlink(target.c_str());
  return {};
}

Result<std::vector<fs::path>> place_export_results(const fs::path& input, ExportOp op,
                                                   const std::vector<MadeFile>& made, const StopFlag& stop) {
  // A pass of its own before anything is placed, so that an empty or oversized file among the
  // pages leaves nothing beside the input. A file of exactly the cap is accepted.
  for (const MadeFile& m : made) {
    struct stat st {};
    if (::stat(m.path.c_str(), &st) != 0 || st.st_size < 1 || static_cast<std::uint64_t>(st.st_size) > kExportResultCap)
      return Error::message("convert.no_result");
  }
  std::vector<fs::path> placed;
  for (const MadeFile& m : made) {
    Result<fs::path> one = place_one(input, op, m, stop);
    if (!one) {
      // Applies to a stop as well: the pages placed so far are removed, so the caller gets the
      // full set or an error.
      for (const fs::path& p : placed) ::unlink(p.c_str());
      return std::move(one).error();
    }
    placed.push_back(std::move(*one));
  }
  return placed;
}

}  // namespace quendral
