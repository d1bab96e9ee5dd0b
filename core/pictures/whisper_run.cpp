/*
 * Runs one transcription as a child process, either the installed program or a script in a
 * container, and hands back its output. The command is built first, then two threads collect
 * output and errors while the calling thread polls for the end, a pause, battery power and the
 * time limit. Stopping early kills the process group, removes the container if there is one, and
 * joins the readers before returning. An empty optional means interrupted, as distinct from an
 * error.
 */
#include "core/pictures/whisper_run.h"

#include <chrono>
#include <thread>

#include "core/base/utf8.h"
#include "core/fs/file_kinds.h"
#include "core/platform/child_process.h"
#include "core/platform/host_command.h"
#include "core/platform/platform_facts.h"
#include "core/tools/container_run.h"

namespace quendral {

namespace {

namespace fs = std::filesystem;

constexpr auto kPoll = std::chrono::milliseconds(200);
constexpr std::uint64_t kLongestRunSeconds = 1800;
// 64 MiB, passed to the reader of each pipe separately.
constexpr std::size_t kOutputCap = std::size_t{64} << 20;

// "/src/in." and the extension when it is at most 8 letters and digits,
// else "/src/in.bin".
std::string inside_recording_name(const fs::path& recording) {
  // The file gets a fixed name inside the container, so nothing but a plain extension comes from
  // the recording's own name: "Talk.MP3" becomes "/src/in.mp3".
  const std::string ext = file_extension_lowercase(recording.native());
  bool plain = !ext.empty() && ext.size() <= 8;
  for (char c : ext) plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
  return "/src/in." + (plain ? ext : std::string("bin"));
}

// Sets `container` only for the container engine; run_whisper needs that name to remove it. The
// local command passes on neither `start` nor `cut`, while the container's script does its own
// cutting.
Result<ProcessCommand> whisper_command(const WhisperEngine& engine, const WhisperPiece& piece,
                                       std::string& container) {
  const std::string model_name = piece.model.filename().native();
  if (model_name.empty() || !is_valid_utf8(model_name)) return Error::message(Message::as_is("no command"));
  const std::string threads = std::to_string(whisper_threads());
  if (const auto* local = std::get_if<LocalWhisper>(&engine)) {
    fs::path input = piece.input;
    if (!local->ffmpeg) {
      std::error_code ec;
      input = fs::absolute(piece.input, ec);
      if (ec) return Error::message(Message::as_is("no command"));
    }
    ProcessCommand command = low_priority_command(local->whisper_cli.string());
    for (std::string a : {std::string("-m"), piece.model.string(), std::string("-l"), std::string("auto"),
                          std::string("-np"), std::string("-t"), threads, std::string("-f"), input.string()})
      command.arg(std::move(a));
    return command;
  }
  const auto& box = std::get<ContainerWhisper>(engine);
  // The model's folder is what gets mounted, so a bare file name without one can't be used.
  if (!piece.model.has_parent_path()) return Error::message(Message::as_is("no command"));
  (void)probe_container_runtime(box.runtime, box.image);
  const std::string inside = inside_recording_name(piece.input);
  container = container_name_for("whisper");
  ProcessCommand command =
      container_run_command(box.runtime_name, box.runtime, container, piece.input, inside, std::nullopt);
  // Options for the runtime must stand before the image, and what follows goes to sh. After the
  // script, "sh" fills $0, then $1 to $5 are input, start, length in seconds, model name and
  // threads; this order must match kWhisperContainerScript.
  command.arg("--pull=never")
      .arg("--mount")
      .arg(bind_mount_arg(piece.model.parent_path(), "/models", true))
      .arg("--entrypoint")
      .arg("sh")
      .arg(box.image)
      .arg("-c")
      .arg(kWhisperContainerScript)
      .arg("sh")
      .arg(inside)
      .arg(std::to_string(piece.start))
      .arg(piece.cut ? "600" : "360000")
      .arg(model_name)
      .arg(threads);
  return command;
}

}  // namespace

// The steps are chained, so a failing ffmpeg ends the script with its error. The marker is printed
// before whisper-cli starts, in the form wav_marker_seconds reads. Under 32,044 bytes, less than
// one second of sound, the script ends successfully with the marker alone.
const char* const kWhisperContainerScript =
    "nice -n 19 ffmpeg -nostdin -loglevel error -ss \"$2\" -t \"$3\" -i \"file:$1\" -vn -ar 16000 -ac 1 -f wav "
    "/tmp/a.wav && n=$(wc -c < /tmp/a.wav) && echo \"quendral-wav $n\" && { [ \"$n\" -ge 32044 ] || exit 0; } && "
    "nice -n 19 whisper-cli -m \"/models/$4\" -f /tmp/a.wav -l auto -np -t \"$5\"";

Result<std::optional<std::string>> run_whisper(const WhisperEngine& engine, const WhisperPiece& piece,
                                               const std::atomic<bool>& paused) {
  std::string container;
  Result<ProcessCommand> built = whisper_command(engine, piece, container);
  if (!built) return built.error();
  ProcessCommand command = std::move(*built);
  const auto* box = std::get_if<ContainerWhisper>(&engine);
  // A group of its own lets the kill below reach the tool's own children without touching this
  // program.
  command.process_group = 0;
  command.stdin_mode = StdioMode::Null;
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Pipe;
  const auto started = std::chrono::steady_clock::now();
  Result<Child> child = spawn(command);
  if (!child) return child.error();
  std::string out;
  std::string err;
  // Both pipes are drained while the child runs; otherwise it could block on a full pipe and never
  // end.
  std::thread out_reader([&out, fd = child->release_stdout()] {
    const auto bytes = read_pipe_to_vec(kOutputCap, fd);
    out.assign(bytes.begin(), bytes.end());
  });
  std::thread err_reader([&err, fd = child->release_stderr()] {
    const auto bytes = read_pipe_to_vec(kOutputCap, fd);
    err.assign(bytes.begin(), bytes.end());
  });
  // Has to run before each return from here on, since destroying a thread that is still joinable
  // terminates the program. `out` and `err` may be read only after it.
  auto join = [&] {
    out_reader.join();
    err_reader.join();
  };
  // Waits for the run's end a poll step at a time, looking at the pause, the
  // battery and the clock between steps; a run that ends wakes the wait at
  // once.
  for (;;) {
    Result<bool> ended = child->wait_for(kPoll);
    if (!ended) {
      kill_process_group(*child);
      join();
      return ended.error();
    }
    if (*ended) break;
    const bool too_long = std::chrono::steady_clock::now() - started > std::chrono::seconds(kLongestRunSeconds);
    if (paused.load() || on_battery() || too_long) {
      // Killed before joining, because the readers wait until the pipes are closed.
      kill_process_group(*child);
      // Ending the runtime's client need not end the container, so it is removed by name as well.
      if (box) {
        ProcessCommand rm = host_command(box->runtime.string());
        rm.arg("rm").arg("-f").arg(container);
        rm.stdin_mode = StdioMode::Null;
        rm.stdout_mode = StdioMode::Null;
        rm.stderr_mode = StdioMode::Null;
        if (Result<Child> removing = spawn(rm)) (void)removing->wait();
      }
      join();
      // The time limit wins over a pause or battery power noticed in the same step, and is
      // reported as an error.
      if (too_long) return Error::message("whisper.too_long");
      return std::optional<std::string>();
    }
  }
  join();
  // A failed run gives the last non-blank line of its error output and drops any text it had
  // printed.
  if (!wait_status_success(child->status().value_or(-1)))
    return Error::message(Message::as_is(last_error_line(err)));
  return std::optional<std::string>(to_valid_utf8(out));
}

}  // namespace quendral
