/*
 * Builds and runs the container commands that tools are started with, and reads back what they
 * print. container_run_command assembles the command head with the guard rails from
 * add_limit_args; the caller completes it and hands it to run_container, which also stops the
 * container by name after a timeout. The probe cache is shared between threads behind its lock. A
 * probe only affects commands built after it, so probe_container_runtime has to run before
 * container_run_command if its answer is to count.
 */
#include "core/tools/container_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/platform/helper_log.h"
#include "core/platform/host_command.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kProbeDeadlineSeconds = 60;

// Keyed by runtime path and image. `lock` is held only for lookups and writes, not while a probe
// container runs, so two threads may probe the same pair at once.
struct ProbeCache {
  std::mutex lock;
  std::map<std::pair<std::string, std::string>, bool> answers;
};

ProbeCache& probe_cache() {
  static ProbeCache cache;
  return cache;
}

bool mentions_any(const std::string& text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Reads `fd` to its end, keeping at most `limit` bytes, and closes it.
std::string drain(int fd, std::size_t limit) {
  std::string kept;
  char buffer[8192];
  // Reading goes on past the limit, since a writer facing a full pipe would block. With a limit of
  // 10 and 8 bytes kept, room is 2 and the rest of the chunk is dropped; once full, room stays 0.
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::size_t room = limit - std::min(limit, kept.size());
    kept.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return kept;
}

}  // namespace

std::vector<std::string> hardened_run_args(bool limits) {
  std::vector<std::string> args{"--read-only", "--tmpfs", "/tmp:rw,size=1g"};
  if (limits) {
    args.emplace_back("--memory=3g");
    args.emplace_back("--pids-limit=256");
  }
  for (const char* a : {"--cap-drop=ALL", "--security-opt", "no-new-privileges"}) args.emplace_back(a);
  return args;
}

bool probe_container_runtime(const fs::path& runtime, const std::string& image) {
  ProbeCache& cache = probe_cache();
  const std::pair<std::string, std::string> key{runtime.string(), image};
  {
    std::lock_guard hold(cache.lock);
    auto found = cache.answers.find(key);
    if (found != cache.answers.end()) return found->second;
  }
  ProcessCommand command = host_command(runtime.string());
  // The limits are there to provoke the failure being asked about; the program run is just `true`.
  // --pull=never keeps a missing image from being downloaded here.
  for (const char* a : {"run", "--rm", "--pull=never", "--network=none", "--memory=64m", "--pids-limit=16",
                        "--entrypoint", "true"})
    command.arg(a);
  command.arg(image);
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), kProbeDeadlineSeconds, 4096);
  if (!ran) return true;  // not started or too slow: nothing is decided
  bool answer = true;
  if (!ran->success()) {
    const std::string err = lower_ascii(to_valid_utf8(ran->err));
    // A failure without these words says nothing about limits, so it is not stored. They are in
    // lower case because the error text was lowered first.
    if (!mentions_any(err, {"cgroup", "memory.max", "pids.max", "controller"})) return true;
    if (mentions_any(err, {"image not known", "no such image"})) return true;
    log_line(runtime.string() + ": no memory and process bounds for containers here");
    answer = false;
  }
  std::lock_guard hold(cache.lock);
  cache.answers[key] = answer;
  return answer;
}

std::vector<std::string> add_limit_args(const fs::path& runtime) {
  ProbeCache& cache = probe_cache();
  bool limits = true;
  {
    std::lock_guard hold(cache.lock);
    // The image part of the key is ignored: one false answer for any image drops the limits for
    // this runtime path.
    for (const auto& [key, answer] : cache.answers)
      if (key.first == runtime.string() && !answer) limits = false;
  }
  return hardened_run_args(limits);
}

std::string bind_mount_arg(const fs::path& host, std::string_view inside, bool read_only) {
  std::string source;
  // The runtime reads the value as comma-separated fields, so the quotes keep a comma in the path
  // from splitting it. A host path /a"b,c becomes "source=/a""b,c".
  for (char c : host.string()) {
    source += c;
    if (c == '"') source += '"';
  }
  std::string value = "type=bind,\"source=" + source + "\",target=" + std::string(inside);
  if (read_only) value += ",readonly";
  return value;
}

bool podman_is_rootless(const fs::path& podman) {
  static std::once_flag once;
  static bool rootless = true;
  std::call_once(once, [&] {
    ProcessCommand command = host_command(podman.string());
    command.arg("info").arg("--format").arg("{{.Host.Security.Rootless}}");
    Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), kProbeDeadlineSeconds, 4096);
    // A failed or slow call counts as rootless too, and the answer stays for the life of the
    // process.
    rootless = !(ran && trim(ran->out) == "false");
  });
  return rootless;
}

ProcessCommand container_run_command(std::string_view runtime_name, const fs::path& runtime,
                                     const std::string& container_name, const fs::path& input,
                                     std::string_view input_inside, const std::optional<fs::path>& output) {
  ProcessCommand command = host_command(runtime.string());
  for (const char* a : {"run", "--rm", "-i", "--network=none", "--security-opt", "label=disable", "--name"})
    command.arg(a);
  command.arg(container_name);
  for (std::string& a : add_limit_args(runtime)) command.arg(std::move(a));
  command.arg("--mount").arg(bind_mount_arg(input, input_inside, true));
  if (output) command.arg("--mount").arg(bind_mount_arg(*output, "/out", false));
  // In rootless podman, root inside the container maps to the user who started it, so what the
  // tool writes to /out belongs to that user.
  if (runtime_name == "podman" && podman_is_rootless(runtime)) {
    command.arg("--user").arg("0:0");
  } else {
    // Otherwise the tool takes the numeric owner of the output folder, or of the input when there
    // is no output, so that it can write there. When stat fails the option is left out.
    struct stat st {};
    if (::stat((output ? *output : input).c_str(), &st) == 0)
      command.arg("--user").arg(std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid));
  }
  command.arg("-e").arg("HOME=/tmp");
  return command;
}

std::string container_name_for(std::string_view tool) {
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add returns the value before adding, so the first name ends in 1; the atomic counter
  // keeps names distinct across threads.
  return "quendral-" + std::string(tool) + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1) + 1);
}

void kill_container(const fs::path& runtime, const std::string& container_name) {
  ProcessCommand command = host_command(runtime.string());
  command.arg("kill").arg(container_name);
  command.stdin_mode = StdioMode::Null;
  command.stdout_mode = StdioMode::Null;
  command.stderr_mode = StdioMode::Null;
  Result<Child> child = spawn(command);
  if (child) (void)wait_child_with_deadline(*child, kProbeDeadlineSeconds);
}

Result<CapturedOutput> run_container(ProcessCommand command, const fs::path& runtime,
                                     const std::string& container_name, std::uint64_t deadline_seconds,
                                     std::size_t output_limit) {
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), deadline_seconds, output_limit);
  if (!ran && is_took_too_long(ran.error())) kill_container(runtime, container_name);
  return ran;
}

std::string read_pipe_text_capped(int fd) {
  std::string text = drain(fd, kPipeTextCap);
  if (!is_valid_utf8(text)) return {};
  return text;
}

std::vector<std::uint8_t> read_pipe_to_vec(std::size_t limit, int fd) {
  const std::string kept = drain(fd, limit);
  return {kept.begin(), kept.end()};
}

}  // namespace quendral
