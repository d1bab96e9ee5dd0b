#include "core/platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/base/owned_fd.h"
#include "core/base/try.h"
#include "core/platform/environment_lock.h"
#include "core/platform/host_command.h"

extern char** environ;

namespace quendral {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollStep{20};
constexpr std::size_t kReadChunk = 32 * 1024;

thread_local bool t_deadline_passed = false;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A deadline in whole seconds as a duration, clamped so that the far future
// does not overflow.
Clock::duration deadline_duration(std::uint64_t seconds) {
  constexpr std::uint64_t kMax = std::uint64_t{1} << 40;
  return std::chrono::seconds(static_cast<std::int64_t>(std::min(seconds, kMax)));
}

Error took_too_long() { return Error::message("runner.took_too_long"); }

// A descriptor that turns readable when process `pid` (an unreaped child of
// ours, so the pid cannot be someone else's) ends; closed on exec. Nothing
// where the system has none: Linux before 5.3, other systems.
OwnedFd process_end_fd(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return OwnedFd(static_cast<int>(fd));
#else
  (void)pid;
#endif
  return OwnedFd();
}

// The child's environment: the parent's with the command's changes applied.
std::vector<std::string> child_environment(const ProcessCommand& command) {
  std::vector<std::string> out;
  std::lock_guard hold(environment_lock());
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    const std::size_t eq = entry.find('=');
    std::string_view name = entry.substr(0, eq);
    if (eq != std::string_view::npos && command.env.count(std::string(name))) continue;
    out.emplace_back(entry);
  }
  for (const auto& [name, value] : command.env)
    if (value) out.push_back(name + "=" + *value);
  return out;
}

struct SpawnParts {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool actions_ready = false;
  bool attr_ready = false;
  ~SpawnParts() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    if (attr_ready) posix_spawnattr_destroy(&attr);
  }
};

// One stream of a run being read as the child runs.
struct CappedStream {
  int fd = -1;
  std::size_t limit = 0;
  std::string data;

  void read_some() {
    std::array<char, kReadChunk> buf;
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n > 0) {
      const std::size_t room = limit - std::min(limit, data.size());
      data.append(buf.data(), std::min<std::size_t>(room, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      close_fd(fd);
    }
  }
};

// Waits up to `timeout` for any of the open streams to have something, or
// for `end_fd` (when open) to tell that the child ended, and reads once from
// each stream that has; sleeps when nothing is open. True when `end_fd` told.
bool pump(std::initializer_list<CappedStream*> streams, Clock::duration timeout, int end_fd = -1) {
  std::array<pollfd, 3> fds{};
  std::array<CappedStream*, 3> owners{};
  int n = 0;
  for (CappedStream* s : streams)
    if (s->fd >= 0 && n < 2) {
      fds[n] = pollfd{s->fd, POLLIN, 0};
      owners[n++] = s;
    }
  if (end_fd >= 0) {
    fds[n] = pollfd{end_fd, POLLIN, 0};
    owners[n++] = nullptr;
  }
  const auto ms = std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(timeout).count());
  if (n == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
  }
  if (::poll(fds.data(), n, static_cast<int>(ms)) <= 0) return false;
  bool ended = false;
  for (int i = 0; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    if (owners[i] != nullptr) owners[i]->read_some();
    else ended = true;
  }
  return ended;
}

// Reads and drops what still comes through `fds` until each reaches its end,
// on a thread of its own, so that a descendant writing to them never blocks
// or meets a broken pipe. Without a thread they are simply closed.
void drain_in_background(std::vector<int> fds) {
  fds.erase(std::remove(fds.begin(), fds.end(), -1), fds.end());
  if (fds.empty()) return;
  try {
    std::thread([fds]() mutable {
      std::vector<CappedStream> streams;
      for (int fd : fds) streams.push_back(CappedStream{fd, 0, {}});
      while (true) {
        std::vector<pollfd> p;
        for (const CappedStream& s : streams)
          if (s.fd >= 0) p.push_back(pollfd{s.fd, POLLIN, 0});
        if (p.empty()) return;
        if (::poll(p.data(), p.size(), -1) < 0 && errno != EINTR) break;
        for (CappedStream& s : streams)
          for (const pollfd& q : p)
            if (q.fd == s.fd && q.revents != 0) s.read_some();
      }
      for (CappedStream& s : streams) close_fd(s.fd);
    }).detach();
  } catch (...) {
    for (int& fd : fds) close_fd(fd);
  }
}

}  // namespace

// ---- Child ----------------------------------------------------------------

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
  if (this == &other) return *this;
  if (valid() && !reaped_) kill_process_group(*this);
  close_pipes();
  pid_ = std::exchange(other.pid_, -1);
  leads_group_ = other.leads_group_;
  reaped_ = other.reaped_;
  status_ = other.status_;
  stdin_fd_ = std::exchange(other.stdin_fd_, -1);
  stdout_fd_ = std::exchange(other.stdout_fd_, -1);
  stderr_fd_ = std::exchange(other.stderr_fd_, -1);
  return *this;
}

Child::~Child() {
  if (valid() && !reaped_) kill_process_group(*this);
  close_pipes();
}

void Child::close_stdin() { close_fd(stdin_fd_); }
void Child::close_stdout() { close_fd(stdout_fd_); }
void Child::close_stderr() { close_fd(stderr_fd_); }
int Child::release_stdout() { return std::exchange(stdout_fd_, -1); }
int Child::release_stderr() { return std::exchange(stderr_fd_, -1); }

void Child::close_pipes() {
  close_stdin();
  close_stdout();
  close_stderr();
}

void Child::mark_reaped(std::optional<int> status) {
  reaped_ = true;
  status_ = status;
}

Result<bool> Child::try_wait() {
  if (reaped_) return true;
  if (!valid()) return Error::os(ECHILD, "waitpid");
  while (true) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      mark_reaped(st);
      return true;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    const int err = errno;
    // Collected elsewhere (SIGCHLD ignored, say): the pid is no longer ours.
    if (err == ECHILD) mark_reaped(std::nullopt);
    return Error::os(err, "waitpid");
  }
}

Result<bool> Child::wait_for(std::chrono::milliseconds timeout) {
  const Clock::time_point until = Clock::now() + timeout;
  OwnedFd end_fd = reaped_ ? OwnedFd() : process_end_fd(pid_);
  std::chrono::milliseconds step{1};
  while (true) {
    Result<bool> ended = try_wait();
    if (!ended || *ended) return ended;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) return false;
    if (end_fd.is_open()) {
      pollfd p{end_fd.get(), POLLIN, 0};
      // Told of the end but not yet waitable: the steps below take over, so
      // that a descriptor that stays readable cannot spin.
      if (::poll(&p, 1, static_cast<int>(left.count())) > 0) end_fd = OwnedFd();
      continue;
    }
    // No word of the end: short sleeps first, so that a child that is
    // quick is seen soon after it ends.
    std::this_thread::sleep_for(std::min(step, left));
    step = std::min(step * 2, std::chrono::milliseconds(kPollStep));
  }
}

Result<int> Child::wait() {
  if (!valid()) return Error::os(ECHILD, "waitpid");
  while (!reaped_) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, 0);
    if (r == pid_) {
      mark_reaped(st);
      break;
    }
    if (r < 0 && errno == EINTR) continue;
    const int err = r < 0 ? errno : ECHILD;
    if (err == ECHILD) mark_reaped(std::nullopt);
    return Error::os(err, "waitpid");
  }
  if (!status_) return Error::os(ECHILD, "waitpid");
  return *status_;
}

void Child::disown() {
  close_pipes();
  pid_ = -1;
}

// ---- Starting -------------------------------------------------------------

Result<Child> spawn(const ProcessCommand& command) {
  if (command.program.empty()) return Error::os(ENOENT, command.program);
  SpawnParts parts;
  if (int rc = posix_spawn_file_actions_init(&parts.actions)) return Error::os(rc, command.program);
  parts.actions_ready = true;
  if (int rc = posix_spawnattr_init(&parts.attr)) return Error::os(rc, command.program);
  parts.attr_ready = true;

  // Parent ends [0] and child ends [1] of each stream, -1 when unused.
  int parent_end[3] = {-1, -1, -1};
  int child_end[3] = {-1, -1, -1};
  auto close_all = [&] {
    for (int i = 0; i < 3; ++i) {
      close_fd(parent_end[i]);
      close_fd(child_end[i]);
    }
  };
  const StdioMode modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
  int rc = 0;
  for (int i = 0; i < 3 && rc == 0; ++i) {
    if (i == 2 && command.stderr_fd) {
      rc = posix_spawn_file_actions_adddup2(&parts.actions, *command.stderr_fd, 2);
    } else if (modes[i] == StdioMode::Pipe) {
      int p[2];
      if (::pipe2(p, O_CLOEXEC) != 0) {
        rc = errno;
        break;
      }
      // Standard input: the child reads p[0]; outputs: the child writes p[1].
      child_end[i] = i == 0 ? p[0] : p[1];
      parent_end[i] = i == 0 ? p[1] : p[0];
      rc = posix_spawn_file_actions_adddup2(&parts.actions, child_end[i], i);
    } else if (modes[i] == StdioMode::Null) {
      rc = posix_spawn_file_actions_addopen(&parts.actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  if (rc == 0 && command.cwd) rc = posix_spawn_file_actions_addchdir_np(&parts.actions, command.cwd->c_str());
  if (rc == 0 && command.only_standard_fds) rc = posix_spawn_file_actions_addclosefrom_np(&parts.actions, 3);

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (command.process_group) flags |= POSIX_SPAWN_SETPGROUP;
  sigset_t empty_mask, defaults;
  sigemptyset(&empty_mask);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);  // a parent that ignores it must not pass that on
  if (rc == 0) rc = posix_spawnattr_setsigmask(&parts.attr, &empty_mask);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&parts.attr, &defaults);
  if (rc == 0 && command.process_group) rc = posix_spawnattr_setpgroup(&parts.attr, *command.process_group);
  if (rc == 0) rc = posix_spawnattr_setflags(&parts.attr, flags);
  if (rc != 0) {
    close_all();
    return Error::os(rc, command.program);
  }

  std::vector<std::string> env = child_environment(command);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args_copy;
  args_copy.reserve(command.args.size() + 1);
  args_copy.push_back(command.program);
  for (const std::string& a : command.args) args_copy.push_back(a);
  std::vector<char*> argv;
  for (std::string& a : args_copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const bool has_slash = command.program.find('/') != std::string::npos;
  // A program file that is open for writing cannot be run (ETXTBSY): a
  // script written a moment ago, whose descriptor a child that another
  // thread forked still holds until its own exec closes it, or one that
  // another program is still writing. That lasts moments: it is tried again,
  // after 2, 4, … 256 ms, half a second in all.
  for (std::chrono::milliseconds pause{2};; pause *= 2) {
    rc = has_slash ? posix_spawn(&pid, command.program.c_str(), &parts.actions, &parts.attr, argv.data(), envp.data())
                   : posix_spawnp(&pid, command.program.c_str(), &parts.actions, &parts.attr, argv.data(), envp.data());
    if (rc != ETXTBSY || pause > std::chrono::milliseconds(256)) break;
    std::this_thread::sleep_for(pause);
  }
  for (int& fd : child_end) close_fd(fd);
  if (rc != 0) {
    close_all();
    // A missing working folder fails the same way as a missing program, and
    // one that runs through a file (a folder shown inside an archive) as a
    // program path that does: the error names the folder.
    std::error_code ec;
    if ((rc == ENOENT || rc == ENOTDIR) && command.cwd && !std::filesystem::is_directory(*command.cwd, ec))
      return Error::os(rc, command.cwd->string());
    return Error::os(rc, command.program);
  }
  Child child;
  child.pid_ = pid;
  child.leads_group_ = command.process_group && *command.process_group == 0;
  child.stdin_fd_ = parent_end[0];
  child.stdout_fd_ = parent_end[1];
  child.stderr_fd_ = parent_end[2];
  return child;
}

// ---- Waiting and killing --------------------------------------------------

void kill_process_group(Child& child) {
  if (!child.valid()) return;
  if (!child.reaped_) {
    // Unreaped, the pid (even of a zombie) and its group id are still ours.
    if (child.leads_group_ || ::getpgid(child.pid_) == child.pid_) ::kill(-child.pid_, SIGKILL);
    ::kill(child.pid_, SIGKILL);
  }
  child.close_stdin();
  if (!child.reaped_) (void)child.wait();
}

Result<int> wait_child_with_deadline(Child& child, std::uint64_t deadline_seconds) {
  const Clock::time_point start = Clock::now();
  const Clock::duration deadline = deadline_duration(deadline_seconds);
  while (true) {
    if (child.reaped()) {
      if (child.status()) return *child.status();
      return Error::os(ECHILD, "waitpid");
    }
    Result<bool> ended = child.try_wait();
    if (!ended) return std::move(ended).error();
    if (*ended) continue;
    if (Clock::now() - start > deadline) {
      kill_process_group(child);
      t_deadline_passed = true;
      return took_too_long();
    }
    Result<bool> waited = child.wait_for(kPollStep);
    if (!waited) return std::move(waited).error();
  }
}

Result<CapturedOutput> spawn_with_pipes(ProcessCommand command, std::uint64_t deadline_seconds,
                                        std::size_t output_limit) {
  command.process_group = 0;
  command.stdin_mode = StdioMode::Null;
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Pipe;
  auto started = TRY(spawn(command));
  Child& child = started;

  CappedStream out{child.release_stdout(), output_limit, {}};
  CappedStream err{child.release_stderr(), CapturedOutput::kStderrLimit, {}};
  // The pipes close a moment before the child can be waited for; without
  // word of its end that moment would cost a whole poll step.
  OwnedFd end_fd = process_end_fd(child.pid());
  const Clock::time_point start = Clock::now();
  const Clock::duration deadline = deadline_duration(deadline_seconds);
  Clock::time_point ended_at{};
  bool told_end = false;
  while (true) {
    if (!child.reaped()) {
      Result<bool> ended = child.try_wait();
      if (!ended) {
        drain_in_background({out.fd, err.fd});
        return std::move(ended).error();
      }
      if (*ended) ended_at = Clock::now();
      // Told of the end yet not waitable (a tracer holds it, say): the
      // descriptor is dropped rather than let it wake this loop over and over.
      else if (told_end) end_fd = OwnedFd();
    }
    const Clock::time_point now = Clock::now();
    if (!child.reaped() && now - start > deadline) {
      kill_process_group(child);
      t_deadline_passed = true;
      drain_in_background({out.fd, err.fd});
      return took_too_long();
    }
    Clock::duration wait = kPollStep;
    if (child.reaped()) {
      const Clock::duration grace_left = kPipeGrace - (now - ended_at);
      if ((out.fd < 0 && err.fd < 0) || grace_left <= Clock::duration::zero()) {
        drain_in_background({out.fd, err.fd});
        CapturedOutput result;
        result.out = std::move(out.data);
        result.err = std::move(err.data);
        if (!child.status()) return Error::os(ECHILD, "waitpid");
        result.status = *child.status();
        return result;
      }
      wait = std::min(wait, grace_left);
    }
    if (child.reaped()) end_fd = OwnedFd();
    told_end = pump({&out, &err}, wait, end_fd.get());
  }
}

std::optional<std::string> run_capture(const std::string& program, const std::vector<std::string>& args,
                                       std::uint64_t deadline_seconds, std::size_t output_limit) {
  ProcessCommand command = low_priority_command(program);
  for (const std::string& a : args) command.arg(a);
  Result<CapturedOutput> run = spawn_with_pipes(std::move(command), deadline_seconds, output_limit);
  if (!run || !run->success()) return std::nullopt;
  return std::move(run->out);
}

bool child_deadline_passed() { return t_deadline_passed; }
void clear_child_deadline_passed() { t_deadline_passed = false; }

bool is_took_too_long(const Error& error) {
  return error.kind() == ErrorKind::Message && error.msg().key == "runner.took_too_long";
}

bool wait_status_success(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
bool CapturedOutput::success() const { return wait_status_success(status); }

std::string read_pipe_after_exit(int fd, std::size_t limit) {
  CappedStream stream{fd, limit, {}};
  const Clock::time_point until = Clock::now() + kPipeGrace;
  while (stream.fd >= 0) {
    const Clock::duration left = until - Clock::now();
    if (left <= Clock::duration::zero()) break;
    pump({&stream}, left);
  }
  drain_in_background({stream.fd});
  return std::move(stream.data);
}

}  // namespace quendral
