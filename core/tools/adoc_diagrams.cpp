/*
 * Draws each diagram block by running a program in a container that takes the source on its
 * standard input and gives SVG on its standard output. The blocks are drawn one after another; for
 * each, helper threads serve the pipes while the calling thread polls for the end, a stop or the
 * deadline. A failed step gives an empty drawing, which write_drawn_document takes as leaving the
 * block as written.
 */
#include "core/tools/adoc_diagrams.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "core/base/utf8.h"
#include "core/platform/child_process.h"
#include "core/tools/container_images.h"
#include "core/tools/container_run.h"
#include "core/tools/export_results.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// 8 MiB for a picture, and 64 KiB for error output below; read_capped cuts off what goes beyond.
constexpr std::size_t kSvgCap = 8388608;
constexpr std::size_t kErrorCap = 65536;

struct DiagramEngine {
  std::string_view style;
  std::string_view image_key;  // empty: never drawn
  std::string_view program;    // empty: the image's own entry point
  std::vector<std::string_view> args;
};

// The table is static, so the pointers engine_for hands out stay valid. Styles may share a
// program: "dot" and "graphviz" are the same run, while "vega" and "vegalite" differ in one
// argument.
const std::vector<DiagramEngine>& engines() {
  static const std::vector<DiagramEngine> table{
      {"d2", "kroki", "d2", {"-", "-"}},
      {"dot", "kroki", "dot", {"-Tsvg"}},
      {"graphviz", "kroki", "dot", {"-Tsvg"}},
      {"erd", "kroki", "erd", {"-f", "svg"}},
      {"vega", "kroki", "vega", {"--spec-format=default"}},
      {"vegalite", "kroki", "vega", {"--spec-format=lite"}},
      {"dbml", "kroki", "dbml", {}},
      {"ditaa", "kroki", "ditaa", {"--svg", "-", "-"}},
      {"svgbob", "kroki", "svgbob", {}},
      {"pikchr", "kroki", "pikchr", {"--svg-only", "-"}},
      {"nomnoml", "kroki", "nomnoml", {}},
      {"wavedrom", "kroki", "wavedrom", {}},
      {"bytefield", "kroki", "bytefield", {}},
      {"plantuml", "plantuml", "", {"-tsvg", "-pipe"}},
      {"mermaid", "", "", {}},
  };
  return table;
}

const DiagramEngine* engine_for(std::string_view style) {
  for (const DiagramEngine& e : engines())
    if (e.style == style) return &e;
  return nullptr;
}

// Reads a pipe to its end, keeping at most `limit` bytes; closes it.
void read_capped(int fd, std::size_t limit, std::string& into) {
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Appends only what still fits: with a limit of 65536 and 60000 bytes held, a read of 16384
    // adds 5536. The inner min keeps the subtraction from wrapping when the string is already over
    // the limit.
    into.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(got), limit - std::min(limit, into.size())));
    if (into.size() >= limit) break;
  }
  ::close(fd);
}

// What a diagram's run hands between its threads; kept alive by all of them.
struct DiagramRun {
  std::string svg;
  std::string errors;
  // Raised by each reader after its string is complete, so once it shows 2 another thread may read
  // both strings.
  std::atomic<int> readers_done{0};
};

// The SVG the engine draws of `body`; empty when it could not.
std::string draw_block(const PreviewConfig& config, const DiagramBlock& block, const StopFlag& stop) {
  // An unknown style, a missing image or no runtime ends the work here, before a folder or process
  // is made.
  const DiagramEngine* engine = engine_for(block.style);
  if (!engine || engine->image_key.empty()) return {};
  const auto image = config.images.find(std::string(engine->image_key));
  if (image == config.images.end() || image->second.empty()) return {};
  const std::optional<ContainerRuntime> runtime = find_container_runtime(config.container);
  if (!runtime || !container_image_size(runtime->path, image->second)) return {};
  Result<fs::path> work = export_work_folder();
  if (!work) return {};
  const std::string name = "quendral-export-" + std::to_string(::getpid()) + "-" + std::to_string(next_export_number());
  ProcessCommand command = container_run_command(runtime->name, runtime->path, name, *work, "/src", std::nullopt);
  // These options must come before the image name, because what follows it goes to the program
  // inside the container.
  if (engine->program.empty()) command.arg("-e").arg("PLANTUML_SECURITY_PROFILE=SANDBOX");
  else command.arg("--entrypoint").arg(std::string(engine->program));
  command.arg(image->second);
  for (std::string_view a : engine->args) command.arg(std::string(a));
  command.stdin_mode = command.stdout_mode = command.stderr_mode = StdioMode::Pipe;
  command.process_group = 0;

  std::string svg;
  Result<Child> started = spawn(command);
  if (started) {
    Child& child = *started;
    auto run = std::make_shared<DiagramRun>();
    // The writer thread gets its own descriptor, so the child object can close its copy now. The
    // program sees the end of its input only when the thread closes the last one.
    const int in = ::dup(child.stdin_fd());
    child.close_stdin();
    // Writing and reading run at the same time because a program may fill its output pipe before
    // it has taken all its input, and both sides would then wait for each other. The body is
    // copied since a detached thread can outlive this call.
    std::thread([in, body = block.body] {
      for (std::size_t done = 0; done < body.size();) {
        const ssize_t put = ::write(in, body.data() + done, body.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
      }
      ::close(in);
    }).detach();
    const int out = child.release_stdout();
    const int err = child.release_stderr();
    std::thread([run, out] { read_capped(out, kSvgCap, run->svg); ++run->readers_done; }).detach();
    std::thread([run, err] { read_capped(err, kErrorCap, run->errors); ++run->readers_done; }).detach();

    // At least ten seconds are given: a timeout of 3 becomes 10, and 60 stays 60.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max<std::uint64_t>(config.timeout, 10));
    std::optional<int> status;
    for (;;) {
      Result<bool> ended = child.try_wait();
      // When the state cannot be read, status stays unset and nothing is drawn.
      if (!ended) break;
      if (*ended) {
        status = child.wait().value_or(1);
        break;
      }
      // A stop, or the time past: the diagram is given up and its container killed.
      if (stop.requested() || std::chrono::steady_clock::now() > deadline) {
        kill_process_group(child);
        // The container runs apart from the runtime's command-line client, so ending the client
        // alone may leave it running; it is ended by name too.
        kill_container(runtime->path, name);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The program's end does not mean its output has been read, so the SVG is used only after both
    // readers are done. A zero exit status is not enough either: the text must contain "<svg".
    if (status && wait_status_success(*status)) {
      while (run->readers_done < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const std::string text = to_valid_utf8(run->svg);
      if (text.find("<svg") != std::string::npos) svg = text;
    }
  }
  // Also reached after a failed start or a kill, so the work folder is removed in those cases as
  // well.
  remove_tree_quietly(*work);
  return svg;
}

}  // namespace

std::string render_adoc_diagrams(const PreviewConfig& config, const std::string& text, const StopFlag& stop) {
  const std::vector<std::string_view> lines = document_lines(text);
  const std::vector<DiagramBlock> blocks = find_diagram_blocks(lines);
  // Without blocks the text is returned as it came, and no runtime is looked for.
  if (blocks.empty()) return text;
  std::vector<std::string> drawn;
  for (const DiagramBlock& block : blocks) {
    if (stop.requested()) break;
    // An empty drawing is stored as well, because the writer pairs drawings with blocks by
    // position. A stop merely leaves the list shorter.
    drawn.push_back(draw_block(config, block, stop));
  }
  return write_drawn_document(lines, blocks, drawn);
}

}  // namespace quendral
