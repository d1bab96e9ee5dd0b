#include "core/tools/virus_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fstream>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "core/base/owned_fd.h"
#include "core/platform/child_process.h"
#include "core/platform/host_command.h"
#include "core/platform/pipe_feed.h"
#include "core/platform/program_folders.h"
#include "core/tools/container_run.h"
#include "core/tools/image_pull_progress.h"
#include "core/tools/tool_kinds.h"
#include "core/tools/tool_runs.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kDatabaseMaxAge = 24 * 60 * 60;
constexpr std::uint64_t kUpdateDeadline = 30 * 60;
constexpr char kDatabaseServer[] = "database.clamav.net";
constexpr char kUpdatedStamp[] = ".updated";

// A folder is opened without waiting: were a FIFO put in its place after it
// was looked at, O_DIRECTORY refuses it at once and O_NONBLOCK keeps the
// open from waiting for a writer.
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;

bool has_line_break(std::string_view p) { return p.find_first_of("\r\n") != std::string_view::npos; }

// The files below the open folder `fd` (closed here), whose path is
// `folder` and whose path inside the container is `inside`: depth first in
// the folder's own order, each folder's entries looked at through its
// descriptor; links and special files left out, a folder that cannot be
// opened skipped.
void add_folder_at(ScanListing& out, int fd, const std::string& folder, const std::string& inside, const StopFlag& stop,
                   std::size_t& seen) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  const std::string base = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
  while (const dirent* e = ::readdir(dir)) {
    if (seen++ % 1024 == 0 && stop.requested()) break;
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    bool folder_entry = e->d_type == DT_DIR;
    if (e->d_type == DT_REG || e->d_type == DT_UNKNOWN) {
      if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      folder_entry = S_ISDIR(st.st_mode);
      if (!folder_entry && !S_ISREG(st.st_mode)) continue;
    } else if (!folder_entry) {
      continue;
    }
    std::string path = base;
    path += name;
    std::string inner = inside + "/";
    inner += name;
    if (folder_entry) {
      const int sub = ::openat(::dirfd(dir), e->d_name, kFolderOpenFlags | O_NOFOLLOW);
      if (sub >= 0) add_folder_at(out, sub, path, inner, stop, seen);
      continue;
    }
    if (has_line_break(path)) {
      ++out.left_out;
      continue;
    }
    out.files.push_back({fs::path(std::move(path)), std::move(inner), file_identity(st)});
  }
  ::closedir(dir);
}

// The files below `folder`, links and special files left out.
void add_folder(ScanListing& out, const fs::path& folder, const std::string& inside, const StopFlag& stop) {
  const int fd = ::open(folder.c_str(), kFolderOpenFlags);
  if (fd < 0) return;
  std::size_t seen = 0;
  add_folder_at(out, fd, folder.native(), inside, stop, seen);
}

std::optional<ContainerRuntime> runtime_of(const PreviewConfig& preview) {
  return find_container_runtime(preview.container);
}

std::string image_of(const PreviewConfig& preview) {
  auto it = preview.images.find("clamav");
  return it == preview.images.end() ? std::string() : it->second;
}

std::int64_t mtime_of(const struct stat& st) { return static_cast<std::int64_t>(st.st_mtim.tv_sec); }

// When the newest database file was written; none without one.
std::optional<std::int64_t> database_time(const fs::path& db) {
  std::optional<std::int64_t> newest;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(db, ec)) {
    if (entry.path().filename() == kUpdatedStamp) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) continue;
    newest = std::max(newest.value_or(mtime_of(st)), mtime_of(st));
  }
  return newest;
}

bool database_is_fresh(const fs::path& db) {
  struct stat st {};
  if (::lstat((db / kUpdatedStamp).c_str(), &st) != 0) return false;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  return now - mtime_of(st) < kDatabaseMaxAge;
}

void add_user(ProcessCommand& command, const ContainerRuntime& runtime, const fs::path& owned) {
  if (runtime.name == "podman" && podman_is_rootless(runtime.path)) {
    command.arg("--user").arg("0:0");
    return;
  }
  struct stat st {};
  if (::stat(owned.c_str(), &st) == 0)
    command.arg("--user").arg(std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid));
}

// One output pipe of a supervised run, split into lines as it is read.
struct LinePipe {
  OwnedFd fd;
  std::string pending;

  // Reads what is there and hands each whole line to `on_line`; at the
  // pipe's end the last piece too, and the pipe is closed.
  template <typename OnLine>
  void read_some(OnLine&& on_line) {
    char buffer[65536];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      if (!pending.empty()) on_line(std::exchange(pending, std::string()));
      fd = OwnedFd();
      return;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0, end = 0;
    while ((end = pending.find('\n', start)) != std::string::npos) {
      on_line(std::string_view(pending).substr(start, end - start));
      start = end + 1;
    }
    pending.erase(0, start);
  }
};

// How long a wait for output may last before the stop and the deadline are
// looked at again.
constexpr int kStopCheckMs = 50;

// clamscan writes each file's line as writes of its own. Read the moment
// each arrives, every one of them wakes this thread, and the writer pays
// for the wake-up: over 2,000 small files its run took a fifth longer than
// with its lines going into a file. After a read the lines are left to
// gather for this long and then read together; the end is seen at most
// this late.
constexpr auto kGatherPause = std::chrono::milliseconds(2);

struct Supervised {
  int status = 0;
  std::deque<std::string> errors;  // the last error lines, cleaned
};

// Starts a container whose standard input stays open until supervise()
// feeds it, so that the runtime can start it while the caller gets its
// input ready.
Result<Child> start_supervised(ProcessCommand command) {
  command.stdin_mode = StdioMode::Pipe;
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Pipe;
  command.stderr_fd.reset();
  command.process_group = 0;
  return spawn(command);
}

// Ends a started container that is not wanted after all: its client's
// process group and the named container are killed.
void end_unsupervised(Child& child, const fs::path& runtime, const std::string& name) {
  kill_process_group(child);
  kill_container(runtime, name);
}

// Runs a started container to its end, its output lines handed to `on_line`
// as they come (standard output and error alike), its standard input fed
// `input`. Both outputs are read on this thread as they arrive, and the end
// is seen when they close, not on the next tick of a clock. A stop kills it
// and the named container.
Result<Supervised> supervise(Child child, const fs::path& runtime, const std::string& name, std::string input,
                             const StopFlag& stop, const std::function<void(std::string_view)>& on_line,
                             std::uint64_t deadline) {
  const int in = ::dup(child.stdin_fd());
  child.close_stdin();
  if (in >= 0) std::thread(feed_pipe_and_close, in, std::move(input)).detach();
  LinePipe out{OwnedFd(child.release_stdout()), {}};
  LinePipe err{OwnedFd(child.release_stderr()), {}};

  Supervised done;
  auto on_error_line = [&](std::string_view line) {
    on_line(line);
    std::string clean = clean_tool_line(line);
    if (!clean.empty()) done.errors.push_back(std::move(clean));
    if (done.errors.size() > 6) done.errors.pop_front();
  };
  auto kill_run = [&] { end_unsupervised(child, runtime, name); };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(deadline);
  // The outputs first: they close when the run ends.
  while (out.fd.is_open() || err.fd.is_open()) {
    if (stop.requested() || std::chrono::steady_clock::now() > until) {
      kill_run();
      if (stop.requested()) return Error::stopped();
      return Error::message("viruses.too_long");
    }
    pollfd fds[2];
    LinePipe* owners[2];
    nfds_t n = 0;
    for (LinePipe* p : {&out, &err})
      if (p->fd.is_open()) {
        fds[n] = pollfd{p->fd.get(), POLLIN, 0};
        owners[n++] = p;
      }
    const int ready = ::poll(fds, n, kStopCheckMs);
    if (ready < 0 && errno != EINTR) {
      kill_run();
      return Error::os(errno, "poll");
    }
    for (nfds_t i = 0; ready > 0 && i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (owners[i] == &out) out.read_some(on_line);
      else err.read_some(on_error_line);
    }
    if (ready > 0) std::this_thread::sleep_for(kGatherPause);
    // Ended while a descendant still holds the outputs: what is on its way
    // is read for a short while, the rest left.
    if (Result<bool> ended = child.try_wait(); ended && *ended) {
      const auto grace = std::chrono::steady_clock::now() + kPipeGrace;
      while ((out.fd.is_open() || err.fd.is_open()) && std::chrono::steady_clock::now() < grace) {
        for (LinePipe* p : {&out, &err}) {
          if (!p->fd.is_open()) continue;
          pollfd one{p->fd.get(), POLLIN, 0};
          if (::poll(&one, 1, 5) <= 0) continue;
          if (p == &out) out.read_some(on_line);
          else err.read_some(on_error_line);
        }
      }
      break;
    }
  }
  // Then the run itself, which ends as its outputs close.
  while (!child.reaped()) {
    if (stop.requested() || std::chrono::steady_clock::now() > until) {
      kill_run();
      if (stop.requested()) return Error::stopped();
      return Error::message("viruses.too_long");
    }
    Result<bool> ended = child.wait_for(std::chrono::milliseconds(kStopCheckMs));
    if (!ended) {
      kill_process_group(child);
      return std::move(ended).error();
    }
  }
  done.status = child.status().value_or(0);
  return done;
}

// start_supervised() and supervise() in one.
Result<Supervised> run_supervised(ProcessCommand command, const fs::path& runtime, const std::string& name,
                                  std::string input, const StopFlag& stop,
                                  const std::function<void(std::string_view)>& on_line, std::uint64_t deadline) {
  Result<Child> started = start_supervised(std::move(command));
  if (!started) return std::move(started).error();
  return supervise(std::move(started).value(), runtime, name, std::move(input), stop, on_line, deadline);
}

std::string joined(const std::deque<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
  return text;
}

int exit_code(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

// Brings the database up to date in a container that sees only it; the
// error when that failed.
std::optional<std::string> update_database(const ContainerRuntime& runtime, const std::string& image,
                                           const fs::path& db, const StopFlag& stop, Status& stopped) {
  const std::string name = container_name_for("freshclam");
  ProcessCommand command = host_command(runtime.path.string());
  for (const char* a : {"run", "--rm", "-i", "--security-opt", "label=disable", "--name"}) command.arg(a);
  command.arg(name);
  for (std::string& a : add_limit_args(runtime.path)) command.arg(std::move(a));
  command.arg("--mount").arg(bind_mount_arg(db, "/db", false));
  add_user(command, runtime, db);
  command.arg("-e").arg("HOME=/tmp").arg("--entrypoint").arg("freshclam").arg(image);
  command.arg("--datadir=/db").arg("--log=/tmp/freshclam.log").arg("--stdout");
  Result<Supervised> ran = run_supervised(std::move(command), runtime.path, name, std::string(), stop,
                                          [](std::string_view) {}, kUpdateDeadline);
  if (!ran) {
    if (ran.error().is_stopped()) stopped = std::move(ran).error();
    else return ran.error().debug_text();
    return std::nullopt;
  }
  if (exit_code(ran->status) != 0) {
    std::string why = joined(ran->errors);
    return why.empty() ? "exit status " + std::to_string(exit_code(ran->status)) : why;
  }
  std::ofstream(db / kUpdatedStamp, std::ios::trunc) << "\n";
  return std::nullopt;
}

}  // namespace

ScanListing list_scan_files(const std::vector<fs::path>& targets, const StopFlag& stop) {
  ScanListing out;
  for (std::size_t i = 0; i < targets.size() && !stop.requested(); ++i) {
    const std::string inside = "/scan/" + std::to_string(i + 1);
    struct stat st {};
    // A target itself is followed when it is a link: a marked link to a
    // folder is scanned as that folder.
    if (::stat(targets[i].c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      if (has_line_break(targets[i].native())) ++out.left_out;
      else out.files.push_back({targets[i], inside, file_identity(st)});
    } else if (S_ISDIR(st.st_mode)) {
      add_folder(out, targets[i], inside, stop);
    }
  }
  return out;
}

std::optional<Message> virus_scan_refusal(const PreviewConfig& preview) {
  if (!preview.virus_scan) return Message("viruses.off");
  if (::geteuid() == 0) return Message("viruses.root");
  if (!runtime_of(preview)) return no_runtime_message();
  if (image_of(preview).empty()) return Message("viruses.no_image");
  return std::nullopt;
}

VirusScanPlan plan_virus_scan(const PreviewConfig& preview, const std::vector<fs::path>& targets,
                              const StopFlag& stop) {
  VirusScanPlan plan;
  plan.refusal = virus_scan_refusal(preview);
  if (plan.refusal) return plan;
  plan.runtime = std::string(runtime_of(preview)->name);
  plan.files = list_scan_files(targets, stop).files.size();
  const std::optional<fs::path> db = virus_database_dir();
  plan.update_first = !db || !database_is_fresh(*db);
  return plan;
}

std::optional<fs::path> virus_database_dir() {
  std::optional<fs::path> cache = app_cache_dir();
  if (!cache) return std::nullopt;
  return *cache / "clamav";
}

Result<VirusScanOutcome> run_virus_scan(const PreviewConfig& preview, const std::vector<fs::path>& targets,
                                        const StopFlag& stop, const VirusScanSinks& sinks) {
  if (std::optional<Message> refusal = virus_scan_refusal(preview)) return Error::message(*refusal);
  const ContainerRuntime runtime = *runtime_of(preview);
  const std::string image = image_of(preview);
  std::optional<fs::path> db = virus_database_dir();
  if (!db) return Error::message("viruses.no_cache");
  std::error_code ec;
  fs::create_directories(*db, ec);
  if (ec) return Error::os(ec.value(), db->string());
  ::chmod(db->c_str(), 0700);

  // Whether podman runs rootless decides the user the containers run as;
  // it is asked beside the image check instead of after it. With a fresh
  // database the files are listed meanwhile too; after an update they are
  // listed once it is done, so that their identities are the latest.
  std::jthread rootless_probe;
  if (runtime.name == "podman") rootless_probe = std::jthread([path = runtime.path] { podman_is_rootless(path); });
  std::future<ScanListing> early_listing;
  if (database_is_fresh(*db))
    early_listing = std::async(std::launch::async, [&] { return list_scan_files(targets, stop); });

  // A first scan pulls the image with its progress shown, before the
  // database update and the scan, which would otherwise pull it unseen.
  if (Status pulled = pull_image_showing_progress(runtime.path, image, stop, sinks.progress); !pulled) {
    if (stop.requested()) return Error::stopped();
    return std::move(pulled).error();
  }

  VirusScanOutcome outcome;
  if (!database_is_fresh(*db)) {
    sinks.progress(Message("viruses.updating"));
    Status stopped;
    outcome.update_error = update_database(runtime, image, *db, stop, stopped);
    if (!stopped) return std::move(stopped).error();
  }
  outcome.database_time = database_time(*db);
  if (!outcome.database_time)
    return Error::message("viruses.no_db", {{"server", kDatabaseServer},
                                            {"error", outcome.update_error.value_or(std::string())}});

  // The scan container is started before the listing is waited for: the
  // runtime starts it and clamscan loads its database while the files are
  // listed, and their names follow on its standard input.
  const std::string name = container_name_for("clamav");
  ProcessCommand command = container_run_command(runtime.name, runtime.path, name, *db, "/db", std::nullopt);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::error_code canon_ec;
    const fs::path source = fs::canonical(targets[i], canon_ec);
    if (canon_ec) continue;
    command.arg("--mount").arg(bind_mount_arg(source, "/scan/" + std::to_string(i + 1), true));
  }
  command.arg("--entrypoint").arg("clamscan").arg(image);
  command.arg("-d").arg("/db").arg("--no-summary").arg("--alert-exceeds-max=yes").arg("--file-list=/dev/stdin");
  Result<Child> started = start_supervised(std::move(command));
  if (!started) return std::move(started).error();
  Child scan = std::move(started).value();

  ScanListing listing = early_listing.valid() ? early_listing.get() : list_scan_files(targets, stop);
  const bool stopped = stop.requested();
  if (stopped || listing.files.empty()) end_unsupervised(scan, runtime.path, name);
  if (stopped) return Error::stopped();
  outcome.listed = listing.files.size();
  outcome.left_out = listing.left_out;
  if (listing.files.empty()) return outcome;

  const std::string all = std::to_string(listing.files.size());
  sinks.progress(Message("viruses.busy", {{"n", "0"}, {"all", all}}));
  std::string list;
  for (const ScanFile& f : listing.files) list += f.inside + "\n";

  ClamscanReader reader(listing);
  auto last_told = std::chrono::steady_clock::now();
  std::uint64_t told = 0;
  const std::uint64_t deadline = std::max<std::uint64_t>(preview.timeout, 60) * std::max<std::uint64_t>(listing.files.size(), 1);
  Result<Supervised> ran = supervise(
      std::move(scan), runtime.path, name, std::move(list), stop,
      [&](std::string_view line) {
        reader.line(line, outcome);
        const std::uint64_t done = outcome.scanned + outcome.unread_count;
        const auto now = std::chrono::steady_clock::now();
        if (done != told && now - last_told >= std::chrono::milliseconds(100)) {
          told = done;
          last_told = now;
          sinks.progress(Message("viruses.busy", {{"n", std::to_string(done)}, {"all", all}}));
        }
      },
      deadline);
  if (!ran) return std::move(ran).error();
  const int code = exit_code(ran->status);
  // 0: nothing found, 1: something found, 2: some files could not be read.
  if (code < 0 || code > 2 || (code == 2 && outcome.scanned == 0 && outcome.unread_count == 0)) {
    const std::string why = joined(ran->errors);
    return Error::message("viruses.engine_failed",
                          {{"error", why.empty() ? "exit status " + std::to_string(code) : why}});
  }
  // Files the engine named nowhere were not read.
  outcome.unread_count = std::max(outcome.unread_count, outcome.listed - std::min(outcome.listed, outcome.scanned));
  return outcome;
}

}  // namespace quendral
