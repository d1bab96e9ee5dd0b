/*
 * Gets a document's text from a server in a container, reached through a relay command run inside
 * it, as the container has no network. extract() makes sure the container runs, starting it when
 * needed, sends the file with exchange() and acts on the outcome: keep, replace or give up. One
 * TikaServer is shared by the process; the last use, failure, error and recent starts each have a
 * lock, and another lets one thread start at a time. Nothing is extracted until `usable` is set,
 * which pull_tika_image does after a successful pull.
 */
#include "core/extract/tika_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <thread>

#include "core/base/siphash13.h"
#include "core/base/stop.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/config/config.h"
#include "core/config/config_loader.h"
#include "core/extract/extractor_entries.h"
#include "core/platform/child_process.h"
#include "core/platform/helper_log.h"
#include "core/platform/host_command.h"
#include "core/platform/pipe_feed.h"
#include "core/platform/program_folders.h"
#include "core/platform/regular_file.h"
#include "core/platform/state_file.h"
#include "core/tools/container_images.h"
#include "core/tools/container_run.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;

// Inside the container: the server at the lowest priority with at most
// 1 GiB of heap; the container ends once nobody has touched /tmp/beat for
// $0 seconds (checked every 15), or when the server ends.
constexpr const char* kServerScript =
    "touch /tmp/beat\n"
    "nice -n 19 java -Xmx1g -cp \"/opt/tika-server/*:/opt/tika-server/lib/*:/tika-extras/*:/*\" "
    "org.apache.tika.server.core.TikaServerCli -h 127.0.0.1 -p 9998 &\n"
    "while sleep 15; do\n"
    "  kill -0 $! 2>/dev/null || exit 0\n"
    "  [ $(( $(date +%s) - $(stat -c %Y /tmp/beat) )) -lt $0 ] || { kill $!; exit 0; }\n"
    "done\n";
constexpr const char* kIdleSeconds = "300";

// The relay: marks the server used, connects to its port inside the
// container and copies standard input there and its answer back.
constexpr const char* kRelayScript =
    "touch /tmp/beat; exec 3<>/dev/tcp/127.0.0.1/9998 || exit 3; cat <&3 & cat >&3; wait";

constexpr std::uint64_t kRuntimeQuestionSeconds = 60;
// The container is replaced once its count reaches this; an answered document counts 1, a refused
// one kRefusedWeight.
constexpr std::uint32_t kRestartAfter = 100;
constexpr std::uint32_t kRefusedWeight = 10;
constexpr std::size_t kStartsPerMinute = 3;
constexpr std::int64_t kImageNoteSeconds = 86400;

ProcessCommand runtime_command(const TikaSetup& setup, std::initializer_list<std::string> args) {
  ProcessCommand command = host_command(setup.runtime.path.string());
  for (const std::string& a : args) command.arg(a);
  return command;
}

std::int64_t unix_seconds() {
  // time() gives -1 on failure, which becomes 0 here.
  const std::time_t t = std::time(nullptr);
  return t < 0 ? 0 : static_cast<std::int64_t>(t);
}

}  // namespace

// The name follows from the cache folder, so a later run with the same folder finds and removes
// its own old container. The low 32 bits of the hash give 8 hex digits, which with the ending null
// fill `hex`.
std::string tika_container_name(const std::filesystem::path& cache) {
  const auto bits = static_cast<std::uint32_t>(siphash13(cache.string()));
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", bits);
  return std::string("quendral-tika-") + hex;
}

// Tests run from the general to the particular, and the first that fails names the kind: search
// switched off or no configuration leaves the default setup, then a missing runtime, then a
// missing or blank image. Runtime, image and container name are filled in only for a container.
TikaSetup make_tika_setup(const Config* config, const std::filesystem::path& cache) {
  TikaSetup setup;
  if (!config || !config->search.text || !config->search.tika) return setup;
  std::optional<ContainerRuntime> runtime = find_container_runtime(config->preview.container);
  if (!runtime) {
    setup.kind = TikaSetup::Kind::no_runtime;
    return setup;
  }
  const auto image = config->preview.images.find("tika");
  if (image == config->preview.images.end() || trim(image->second).empty()) {
    setup.kind = TikaSetup::Kind::no_image;
    return setup;
  }
  setup.kind = TikaSetup::Kind::container;
  setup.runtime = *runtime;
  setup.image = image->second;
  setup.container_name = tika_container_name(cache);
  return setup;
}

const TikaSetup& tika_setup() {
  // Worked out on the first call and kept, so a changed configuration takes effect only in a new
  // process.
  static const TikaSetup setup = [] {
    std::optional<Config> config;
    if (auto loaded = load_config()) config = std::move(*loaded);
    return make_tika_setup(config ? &*config : nullptr, app_cache_dir().value_or(std::filesystem::path()));
  }();
  return setup;
}

TikaServer::TikaServer(TikaSetup setup) : setup_(std::move(setup)) {
  sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
}

TikaServer& tika_server() {
  static TikaServer server(tika_setup());
  return server;
}

// Runs the relay for one request and reads its answer. A negative `file` sends the head alone. A
// relay that cannot be started gives the default answer, `broken`.
TikaAnswer TikaServer::exchange(const std::string& head, int file, std::uint64_t length) {
  ProcessCommand command =
      runtime_command(setup_, {"exec", "-i", setup_.container_name, "bash", "-c", kRelayScript});
  command.stdin_mode = StdioMode::Pipe;
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Null;
  command.stderr_fd.reset();
  command.process_group = 0;
  Result<Child> started = spawn(command);
  if (!started) return {};
  Child child = std::move(started).value();

  // The request is written and the answer read on threads of their own, so
  // a large document cannot block against an answer nobody reads.
  const int input = ::fcntl(child.stdin_fd(), F_DUPFD_CLOEXEC, 0);
  child.close_stdin();
  std::thread writer([&] {
    if (input < 0) return;
    if (file >= 0) feed_pipe_from_file_and_close(input, head, file, length);
    else feed_pipe_and_close(input, head);
  });
  std::string reply;
  std::thread reader([&, output = child.release_stdout()] {
    const std::vector<std::uint8_t> bytes = read_pipe_to_vec(kTikaReplyReadLimit, output);
    reply.assign(bytes.begin(), bytes.end());
  });
  Result<int> waited = wait_child_with_deadline(child, exchange_seconds);
  // Both threads use locals of this function, so they are joined on every path before `reply` is
  // read or the function returns.
  writer.join();
  reader.join();
  if (!waited && is_took_too_long(waited.error())) {
    clear_child_deadline_passed();
    return TikaAnswer{TikaOutcome::timed_out, {}};
  }
  return read_tika_answer(reply);
}

bool TikaServer::container_running() {
  {
    std::lock_guard hold(running_lock_);
    const Clock::time_point t = now();
    // A recent answer spares a question to the runtime for every document. A last use that lies
    // after the present time is not trusted.
    if (last_use_ && t >= *last_use_ && t - *last_use_ < kTikaRunningTrust) return true;
  }
  ProcessCommand command =
      runtime_command(setup_, {"container", "inspect", "--format", "{{.State.Running}}", setup_.container_name});
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), kRuntimeQuestionSeconds, 4096);
  return ran && trim(ran->out) == "true";
}

void TikaServer::remove_container() {
  {
    std::lock_guard hold(running_lock_);
    // Forgotten before the container goes, so other threads ask the runtime instead of trusting a
    // container that is being removed.
    last_use_.reset();
  }
  ProcessCommand command = runtime_command(setup_, {"rm", "-f", setup_.container_name});
  (void)spawn_with_pipes(std::move(command), kRuntimeQuestionSeconds, 4096);
}

bool TikaServer::failed_recently() {
  std::lock_guard hold(failure_lock_);
  if (!failed_at_) return false;
  const Clock::time_point t = now();
  // A failure time later than now counts as recent, so the pause holds.
  return t < *failed_at_ || t - *failed_at_ < kTikaFailurePause;
}

// Besides logging, this keeps the message for condition() and starts the pause during which
// extract() gives up at once.
std::string TikaServer::fail(std::string message) {
  log_line("Apache Tika: " + message);
  keep_error(message);
  std::lock_guard hold(failure_lock_);
  failed_at_ = now();
  return message;
}

void TikaServer::keep_error(std::string message) {
  std::lock_guard hold(error_lock_);
  last_error_ = std::move(message);
}

void TikaServer::confirm_running() {
  {
    std::lock_guard hold(running_lock_);
    last_use_ = now();
  }
}

bool TikaServer::has_last_use() {
  std::lock_guard hold(running_lock_);
  return last_use_.has_value();
}

bool TikaServer::take_start_slot() {
  std::lock_guard hold(starts_lock_);
  const Clock::time_point t = now();
  // The window slides: with starts at 0, 20 and 50 seconds, a fourth is refused at 59 and allowed
  // at 60, when the first drops out. Refused attempts are not recorded.
  std::erase_if(starts_, [&](Clock::time_point at) { return t >= at && t - at >= 60s; });
  if (starts_.size() >= kStartsPerMinute) return false;
  starts_.push_back(t);
  return true;
}

// Replaces the container and returns true only once the server inside has answered a probe. The
// caller holds `start_lock_`, since two starts at once would remove each other's container of the
// same name.
bool TikaServer::start() {
  remove_container();
  probe_container_runtime(setup_.runtime.path, setup_.image);
  ProcessCommand command = runtime_command(setup_, {"run", "-d", "--rm", "--pull=never", "--network=none"});
  for (std::string& a : add_limit_args(setup_.runtime.path)) command.arg(std::move(a));
  // `sh -c` takes the argument after the script as $0, which is how the idle time reaches it.
  for (const char* a : {"--name", setup_.container_name.c_str(), "--entrypoint", "sh", setup_.image.c_str(), "-c",
                        kServerScript, kIdleSeconds})
    command.arg(a);
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), kTikaExchangeSeconds, 4096);
  if (!ran) {
    if (is_took_too_long(ran.error())) {
      // The runtime may have created the container although its command ran out of time.
      remove_container();
      fail("would not start: " + setup_.runtime.path.string() + " took too long");
    } else {
      fail("would not start: " + setup_.runtime.path.string() + " could not be run");
    }
    return false;
  }
  if (!ran->success()) {
    fail("would not start: " + std::string(trim(to_valid_utf8(ran->err))));
    return false;
  }

  const Clock::time_point began = now();
  // `run -d` returns as soon as the container exists, while the server still has to load. Any
  // outcome but a 200 therefore means asking again after half a second, until the time allowed has
  // passed.
  for (;;) {
    const Clock::time_point t = now();
    if (t >= began && t - began >= kTikaStartWithin) {
      remove_container();
      fail("did not start within " + std::to_string(kTikaStartWithin.count()) + " seconds");
      return false;
    }
    const TikaAnswer probe = exchange(std::string(kTikaProbeRequest));
    if (probe.outcome == TikaOutcome::text || probe.outcome == TikaOutcome::no_text) break;
    sleep(500ms);
  }
  // Marks the container as used, which lets threads waiting for `start_lock_` go on without
  // starting it again; the old failure and its message are cleared with it.
  confirm_running();
  {
    std::lock_guard hold(failure_lock_);
    failed_at_.reset();
  }
  std::lock_guard hold(error_lock_);
  last_error_.reset();
  return true;
}

void TikaServer::note_image_daily() {
  const std::int64_t t = unix_seconds();
  std::int64_t stamp = image_stamp_.load();
  if (stamp >= 0 && t - stamp < kImageNoteSeconds) return;
  // Of several threads that find the stamp old, only the one that swaps it writes the note; for
  // the others the exchange fails.
  if (image_stamp_.compare_exchange_strong(stamp, t)) note_image_used(setup_.image);
}

// Gives none for every failure, with the reason left to condition(). The cheap tests come first,
// so a file that is too large or a recent failure costs no call to the runtime.
std::optional<std::string> TikaServer::extract(const std::string& path, std::uint64_t limit) {
  if (setup_.kind != TikaSetup::Kind::container || !usable.load()) return std::nullopt;
  Result<RegularFile> file = open_regular(path);
  if (!file) return std::nullopt;
  const std::uint64_t length = file->size();
  if (length > limit) return std::nullopt;
  if (failed_recently()) return std::nullopt;
  const std::string head = tika_document_head(std::filesystem::path(path).filename().string(), length);

  // Two passes, so a document whose exchange broke gets one more try with a new container. A
  // timeout is not tried again, as the same document could use up the time once more.
  for (int pass = 0; pass < 2; ++pass) {
    if (!container_running()) {
      requests_.store(0);
      std::lock_guard starting(start_lock_);
      // Another thread may have started the container while this one waited for the lock, so the
      // question is asked again. A last use is required too: a container can be running before its
      // server answers.
      if (!(has_last_use() && container_running())) {
        if (failed_recently() || !take_start_slot() || !start()) return std::nullopt;
      }
    }
    // A first pass may have read the file to its end, so each pass sends it from the first byte.
    if (::lseek(file->fd(), 0, SEEK_SET) != 0) return std::nullopt;
    const std::uint32_t before = requests_.fetch_add(1);
    TikaAnswer answer = exchange(head, file->fd(), length);
    switch (answer.outcome) {
      case TikaOutcome::broken:
        remove_container();
        continue;
      case TikaOutcome::timed_out:
        remove_container();
        return std::nullopt;
      case TikaOutcome::refused:
        confirm_running();
        // This request already added 1, so 9 more make up its weight of 10. After nine refusals
        // the count is 90; the tenth makes it 91, which is above 100 - 10, and the container is
        // removed at 100.
        if (requests_.fetch_add(kRefusedWeight - 1) > kRestartAfter - kRefusedWeight) remove_container();
        return std::nullopt;
      case TikaOutcome::text:
      case TikaOutcome::no_text:
        confirm_running();
        // The hundredth request finds `before` at 99. Its answer is already held, so removing the
        // container loses nothing, and the next document starts a new one.
        if (before + 1 >= kRestartAfter) remove_container();
        if (answer.outcome == TikaOutcome::no_text) return std::nullopt;
        note_image_daily();
        return std::move(answer.text);
    }
  }
  return std::nullopt;
}

std::optional<TikaCondition> TikaServer::condition() {
  using Kind = TikaCondition::Kind;
  switch (setup_.kind) {
    case TikaSetup::Kind::off: return std::nullopt;
    case TikaSetup::Kind::no_runtime: return TikaCondition{Kind::no_runtime, {}};
    case TikaSetup::Kind::no_image: return TikaCondition{Kind::failed, "no image is set for tika"};
    case TikaSetup::Kind::container: break;
  }
  const std::map<std::string, std::string> pulls = pulls_in_progress();
  // A pull in progress is reported ahead of a kept error, which would be from before it.
  if (auto pulling = pulls.find(setup_.image); pulling != pulls.end()) return TikaCondition{Kind::pulling, pulling->second};
  {
    std::lock_guard hold(error_lock_);
    // A kept error is reported even while `usable` is set, until a start succeeds and clears it.
    if (last_error_) return TikaCondition{Kind::failed, *last_error_};
  }
  if (usable.load()) return TikaCondition{Kind::ready, {}};
  return TikaCondition{Kind::pulling, {}};
}

EntryText extract_via_tika(const std::string& path, std::uint64_t limit) { return tika_server().extract(path, limit); }

// Pulls the image and opens the server for use. A failed pull leaves `usable` as it was and only
// keeps the message, without the pause that fail() would begin.
void pull_tika_image(TikaServer& server, const std::function<std::string(const Error&)>& error_text) {
  const TikaSetup& setup = server.setup();
  if (setup.kind != TikaSetup::Kind::container) return;
  const StopFlag never;
  Status pulled = pull_container_image(setup.runtime.path, setup.image, never);
  if (!pulled) {
    const std::string text = error_text(pulled.error());
    log_line("Apache Tika: " + text);
    server.keep_error(text);
    return;
  }
  server.image_pulled = true;
  note_image_used(setup.image);
  // Set last, because extract() may begin on other threads from this moment.
  server.usable = true;
}

}  // namespace quendral
