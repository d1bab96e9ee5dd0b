/*
 * Starts a UCI engine, talks to it over pipes and ends it. A detached thread reads the engine's
 * output and sends it line by line through a channel, while the calling thread writes commands and
 * takes lines with next_engine_line, which also watches the deadline and the stop test.
 * start_uci_engine returns an engine only after "uciok", and once the child exists its failures go
 * through quit_engine. The child is listed among the running engines from its spawn, and has to
 * leave that list before it is killed and reaped.
 */
#include "core/engine/uci_engine.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "core/base/utf8.h"
#include "core/engine/running_engines.h"
#include "core/platform/child_process.h"
#include "core/platform/host_command.h"
#include "core/text/white_space.h"
#include "core/tools/container_run.h"

namespace quendral {

struct EngineProcess {
  explicit EngineProcess(Child started) : child(std::move(started)) {}
  Child child;
  // Let go before the child is: a child dropped unended is killed and
  // reaped by its own end.
  ~EngineProcess() { forget_engine_process(child); }
};

namespace {

using Clock = std::chrono::steady_clock;

// The message key is the one is_engine_failed looks for, so the two must change together.
Error engine_failed() { return Error::io(IoKind::Other, Message("chess.engine_failed")); }

// Writes all of `text` with SIGPIPE held off the thread, so that an engine
// that has gone gives EPIPE instead of ending the program.
Status write_all_quietly(int fd, std::string_view text) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // The mask belongs to this thread alone; the rest of the program keeps its own handling of
  // SIGPIPE.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  int failure = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes is taken as a closed pipe, so that the loop cannot run on without
    // progress.
    if (n <= 0) {
      failure = n < 0 ? errno : EPIPE;
      break;
    }
    at += static_cast<std::size_t>(n);
  }
  const timespec none{0, 0};
  // A SIGPIPE raised by the write is still pending and would strike as soon as the old mask
  // returns, so it is taken off first. The zero timeout makes this return at once when none is
  // pending. `failure` was saved earlier because this call changes errno.
  while (sigtimedwait(&pipe_signal, nullptr, &none) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (failure != 0) return Error::os(failure, "engine input");
  return {};
}

// The reader thread: the engine's output line by line until its end, or
// until nobody listens any more.
void read_engine_output(int fd, Sender<EngineOutput> sender) {
  // Holds the start of a line whose end has not been read yet: "info de" waits here until "pth
  // 5\n" completes it.
  std::string pending;
  char buffer[8192];
  // Gives false when the line could not be sent because nobody listens any more, which ends the
  // thread. A line that is not UTF-8 is sent as an error in its place, and reading goes on after
  // it.
  const auto deliver = [&](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_valid_utf8(line)) return sender.send(EngineOutput(Error::io(IoKind::InvalidInput, "engine output")));
    return sender.send(EngineOutput(std::move(line)));
  };
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
      if (!deliver(pending.substr(start, end - start))) {
        ::close(fd);
        return;
      }
    // Cuts off the delivered lines in one go after the loop, and leaves the unfinished rest for
    // the next read.
    pending.erase(0, start);
  }
  // An engine may end without a last line break; what it wrote until then still counts as a line.
  if (!pending.empty()) deliver(std::move(pending));
  ::close(fd);
}

// Atomic, so that engines started from several threads at once get different numbers; the pid in
// the name keeps two running programs apart.
std::atomic<std::uint64_t> container_counter{0};

void add_name_word(std::string& text, std::string_view word) {
  if (!text.empty()) text += ' ';
  text += word;
}

}  // namespace

// These are defaulted here and not in the header because destroying the unique_ptr needs the full
// EngineProcess, which the header only declares.
UciEngine::UciEngine() = default;
UciEngine::UciEngine(UciEngine&&) noexcept = default;
UciEngine& UciEngine::operator=(UciEngine&&) noexcept = default;
UciEngine::~UciEngine() = default;

pid_t UciEngine::pid() const { return process ? process->child.pid() : -1; }

Status UciEngine::send(std::string_view text) {
  // Covers an engine that was never started or was moved from, and one whose input is closed,
  // before a bad descriptor reaches write.
  if (!process || process->child.stdin_fd() < 0) return engine_failed();
  return write_all_quietly(process->child.stdin_fd(), text);
}

std::string next_engine_container_name() {
  return "quendral-stockfish-" + std::to_string(::getpid()) + "-" + std::to_string(container_counter.fetch_add(1));
}

ProcessCommand engine_process_command(const EngineCommand& command, const std::string& container_name) {
  if (const auto* installed = std::get_if<InstalledEngine>(&command)) return host_command(installed->program);
  const auto& container = std::get<ContainerEngine>(command);
  ProcessCommand run = host_command(container.runtime);
  // "-i" keeps the container's input open, without which the engine could not be sent commands.
  for (const char* arg : {"run", "--rm", "-i", "--network=none", "--security-opt", "label=disable", "--name"})
    run.arg(arg);
  run.arg(container_name);
  for (std::string& arg : add_limit_args(container.runtime)) run.arg(std::move(arg));
  // The image must come after all options: the runtime takes what follows it as the command to run
  // inside the container.
  run.arg(container.image);
  return run;
}

Result<UciEngine> start_uci_engine(const EngineCommand& command, const StopTest& stop,
                                   std::chrono::milliseconds handshake) {
  UciEngine engine;
  std::string container_name;
  if (const auto* container = std::get_if<ContainerEngine>(&command)) {
    // The name is chosen before the start, so the container can be killed by name even if the
    // handshake never completes.
    container_name = next_engine_container_name();
    engine.container_runtime = container->runtime;
    engine.container_name = container_name;
  }
  ProcessCommand process = engine_process_command(command, container_name);
  process.stdin_mode = StdioMode::Pipe;
  process.stdout_mode = StdioMode::Pipe;
  process.stderr_mode = StdioMode::Null;
  process.process_group = 0;  // ends with its helpers, a wrapper script's engine too
  std::optional<EngineContainer> container;
  if (engine.container_name) container = EngineContainer{*engine.container_runtime, *engine.container_name};
  Result<Child> child = spawn_engine_process(process, std::move(container));
  if (!child) {
    if (engine.container_name) kill_container(*engine.container_runtime, *engine.container_name);
    return std::move(child).error();
  }
  engine.process = std::make_unique<EngineProcess>(std::move(*child));
  Child& spawned = engine.process->child;
  if (spawned.stdin_fd() < 0 || spawned.stdout_fd() < 0) {
    quit_engine(std::move(engine));
    return engine_failed();
  }
  auto [sender, receiver] = make_channel<EngineOutput>();
  engine.lines = std::move(receiver);
  // The thread takes over the output descriptor and closes it when it ends. It is detached because
  // it may sit in a blocking read, and it holds nothing of `engine` but the sender's side of the
  // channel.
  std::thread(read_engine_output, spawned.release_stdout(), std::move(sender)).detach();

  // An engine that has ended already closed its end of the pipe: it failed
  // as one that ends while it answers does.
  if (Status sent = engine.send("uci\n"); !sent) {
    quit_engine(std::move(engine));
    return engine_failed();
  }
  // One deadline covers the whole handshake; an engine that keeps sending lines does not gain time
  // with each of them.
  const auto deadline = Clock::now() + handshake;
  for (;;) {
    Result<std::string> line = next_engine_line(engine.lines, deadline, stop);
    if (!line) {
      quit_engine(std::move(engine));
      return std::move(line).error();
    }
    const std::vector<std::string_view> words = split_at_white_space(*line);
    if (words.empty()) continue;
    if (words[0] == "uciok") return engine;
    if (words[0] == "id") {
      if (words.size() < 2 || words[1] != "name") continue;
      // A later "id name" replaces an earlier one. The words are joined by single spaces, so "id
      // name Foo   1.2" gives "Foo 1.2".
      engine.name.clear();
      for (std::size_t i = 2; i < words.size(); ++i) add_name_word(engine.name, words[i]);
    } else if (words[0] == "option" && engine.options.size() < kMaxEngineOptions) {
      // Lines that do not parse as an option are skipped, and those past kMaxEngineOptions are
      // read but not kept; neither fails the handshake.
      if (auto option = parse_option_line(*line)) engine.options.push_back(std::move(*option));
    }
  }
}

Result<std::string> next_engine_line(Receiver<EngineOutput>& lines, Clock::time_point deadline, const StopTest& stop) {
  // Asked before the first wait as well, so that a caller who gives up is heard even while the
  // engine floods the channel with lines.
  if (stop && stop()) return stopped_io_error();
  for (;;) {
    const auto now = Clock::now();
    // The time is tested before the channel, so a line already waiting there is not returned once
    // the deadline has passed.
    if (now >= deadline) return engine_failed();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    EngineOutput item = std::string();
    // Waits in slices of at most 100 ms to ask the stop test in between: with 250 ms left, about
    // 100, 100 and 51. The added millisecond makes up for the cast rounding down; with 0.4 ms left
    // the wait would otherwise be 0 and the loop would spin.
    switch (lines.recv_for(item, std::min(left + std::chrono::milliseconds(1), std::chrono::milliseconds(100)))) {
      case RecvStatus::Value: return item;
      case RecvStatus::Closed: return engine_failed();
      case RecvStatus::Empty:
        if (stop && stop()) return stopped_io_error();
        break;
    }
  }
}

// Takes the engine by value, so the caller's one is given up and its channel and child go when
// this returns.
void quit_engine(UciEngine engine) {
  if (engine.process) {
    Child& child = engine.process->child;
    (void)engine.send("quit\n");
    bool ended = false;
    // 20 rounds of 10 ms make the time to leave; an engine that ends sooner cuts it short.
    for (int i = 0; i < 20 && !ended; ++i) {
      Result<bool> done = engine_process_ended(child);
      // An error from the wait counts as ended too, since asking again would not help; the kill
      // below follows either way.
      ended = !done || *done;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The whole group goes, so that an engine behind a wrapper script goes
    // with it; a group left after the engine itself ended goes too.
    if (child.leads_group() && child.pid() > 0) ::kill(-child.pid(), SIGKILL);
    // Must come before the child is reaped below: once it is, the system may give its pid to
    // another process, which end_running_engines would then kill.
    forget_engine_process(child);
    kill_process_group(child);
    child.close_stdin();
  }
  if (engine.container_name && engine.container_runtime)
    kill_container(*engine.container_runtime, *engine.container_name);
}

bool is_engine_failed(const Error& error) {
  // Walks the chain of causes, so the key is found in an error that wraps the message as well.
  for (const Error* e = &error; e; e = e->cause())
    if (e->kind() == ErrorKind::Message && e->msg().key == "chess.engine_failed") return true;
  return false;
}

}  // namespace quendral
