#include "core/tools/calibre.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <future>
#include <thread>

#include "core/base/channel.h"
#include "core/base/owned_fd.h"
#include "core/platform/child_process.h"
#include "core/platform/detached_start.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"
#include "core/platform/pipe_feed.h"
#include "core/platform/regular_file.h"
#include "core/tools/calibre_output.h"
#include "core/tools/container_images.h"
#include "core/tools/container_run.h"
#include "core/tools/ebook_kind.h"
#include "core/tools/export_job.h"
#include "core/tools/image_pull_progress.h"
#include "core/tools/export_tool.h"
#include "core/tools/install_line_memo.h"
#include "core/tools/tool_runs.h"
#include "core/tools/tool_temp_folder.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCalibre = "calibre";
constexpr std::size_t kCalibreKeptLines = 40;
constexpr std::size_t kCalibreShownLines = 6;
// How long a wait for calibre may last before the stop and the deadline
// are looked at again.
constexpr std::chrono::milliseconds kCalibreStopCheck{50};
constexpr std::uint64_t kMetaDeadlineSeconds = 60;
constexpr std::size_t kMetaCap = 65536;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

struct CalibreRun {
  ProcessCommand command;
  std::optional<OwnedFd> input;               // the book, fed on standard input
  std::optional<fs::path> runtime;            // a container run: its runtime …
  std::optional<std::string> container_name;  // … and its name, to kill it
  std::optional<fs::path> unpack_into;        // standard output is a tar stream of results
};

void kill_calibre(Child& child, const CalibreRun& run) {
  kill_process_group(child);
  if (run.runtime && run.container_name) kill_container(*run.runtime, *run.container_name);
}

// Starts calibre and watches it until it ends, is stopped or runs out of time.
Status run_calibre(CalibreRun run, const StopFlag& stop, std::uint64_t deadline_seconds, const CalibreStatus& status) {
  ProcessCommand& command = run.command;
  command.stdin_mode = run.input ? StdioMode::Pipe : StdioMode::Null;
  command.stdout_mode = run.unpack_into ? StdioMode::Pipe : StdioMode::Null;
  command.stderr_mode = StdioMode::Pipe;
  command.stderr_fd.reset();
  command.process_group = 0;
  Result<Child> started = spawn(command);
  if (!started) return std::move(started).error();
  Child child = std::move(started).value();

  std::thread feeder;
  if (run.input) {
    const int fd = ::dup(child.stdin_fd());
    child.close_stdin();
    struct stat st {};
    const std::uint64_t length = ::fstat(run.input->get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (fd >= 0)
      feeder = std::thread([fd, book = std::move(*run.input), length]() mutable {
        feed_pipe_from_file_and_close(fd, std::string(), book.get(), length);
      });
  }
  std::optional<std::future<Status>> unpacked;
  std::thread unpacker;
  if (run.unpack_into) {
    std::packaged_task<Status(int, fs::path)> task(unpack_calibre_output);
    unpacked = task.get_future();
    unpacker = std::thread(std::move(task), child.release_stdout(), *run.unpack_into);
  }
  Receiver<std::string> receiver = stderr_line_channel(child);

  std::deque<std::string> kept;
  auto keep = [&kept](std::string line) {
    kept.push_back(std::move(line));
    if (kept.size() > kCalibreKeptLines) kept.pop_front();
  };
  auto let_go = [&] {
    if (feeder.joinable()) feeder.detach();
    if (unpacker.joinable()) unpacker.detach();
  };
  const auto began = std::chrono::steady_clock::now();
  ToolWatch watch(child, receiver);
  while (true) {
    Result<ToolWatch::Turn> turn = watch.next(kCalibreStopCheck);
    if (turn && turn->line) {
      status(Message::as_is(*turn->line));
      keep(std::move(*turn->line));
    }
    if (stop.requested()) {
      kill_calibre(child, run);
      let_go();
      return Error::message("ebook.stopped");
    }
    if (std::chrono::steady_clock::now() - began > std::chrono::seconds(deadline_seconds)) {
      kill_calibre(child, run);
      let_go();
      return Error::message("ebook.took_too_long");
    }
    if (!turn) {
      kill_calibre(child, run);
      let_go();
      return std::move(turn).error();
    }
    if (turn->ended) break;
  }
  if (feeder.joinable()) feeder.join();
  Status unpacking;
  if (unpacker.joinable()) {
    unpacker.join();
    unpacking = unpacked->get();
  }
  const auto grace_end = std::chrono::steady_clock::now() + kPipeGrace;
  while (true) {
    std::string line;
    const RecvStatus got = receiver.try_recv(line);
    if (got == RecvStatus::Value) {
      keep(std::move(line));
      continue;
    }
    if (got == RecvStatus::Closed || std::chrono::steady_clock::now() >= grace_end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int wait_status = child.status().value_or(0);
  if (wait_status_success(wait_status)) return unpacking;
  for (const std::string& line : kept)
    if (line.find("DRMError") != std::string::npos) return Error::message("ebook.drm");
  std::string last;
  for (std::size_t i = kept.size() > kCalibreShownLines ? kept.size() - kCalibreShownLines : 0; i < kept.size(); ++i)
    last += (last.empty() ? "" : "\n") + kept[i];
  if (!last.empty()) return Error::message(Message::as_is(last));
  return Error::message("convert.failed", {error_arg("status", exit_status_error(wait_status))});
}

// ebook-meta's cover and metadata listing beside the converted book; every
// failure here is passed over.
void add_cover_and_metadata(const fs::path& meta, const fs::path& book, const fs::path& out_dir) {
  ProcessCommand command = low_priority_command(meta.string());
  command.arg(book.string()).arg("--get-cover=" + (out_dir / "cover.jpg").string());
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), kMetaDeadlineSeconds, kMetaCap);
  if (!ran) return;
  std::ofstream(out_dir / "meta.txt", std::ios::binary) << ran->out;
}

}  // namespace

Message calibre_needed_message(std::string_view mode, const PreviewConfig& config, bool has_image) {
  std::vector<Message> parts;
  parts.emplace_back("ebook.needs");
  if (std::optional<std::string> line = cached_preview_tool_lookup(kCalibre))
    parts.emplace_back("ebook.install_line", std::vector<MessageArg>{{"line", *line}});
  else
    parts.emplace_back("ebook.install_site");
  if (mode == "local") parts.emplace_back("searchable.prefer_local");
  else if (config.container == "off") parts.emplace_back("searchable.containers_off");
  else if (!has_image) parts.emplace_back("convert.no_image", std::vector<MessageArg>{{"tool", std::string(kCalibre)}});
  else parts.push_back(no_runtime_message());
  return joined_sentences(std::move(parts));
}

EbookTool choose_ebook_tool(const PreviewConfig& config) {
  if (!config.ebooks) return EbookUnavailable{Message("ebook.off")};
  const std::string mode = tool_mode(config, kCalibre);
  const std::optional<fs::path> convert = find_program("ebook-convert");
  std::string image;
  if (auto entry = config.images.find(std::string(kCalibre)); entry != config.images.end()) image = entry->second;
  std::optional<ContainerRuntime> runtime = find_container_runtime(config.container);
  const bool container_possible = runtime && !image.empty();
  auto installed = [&]() -> EbookTool { return EbookInstalled{*convert, find_program("ebook-meta")}; };
  auto in_container = [&]() -> EbookTool { return EbookContainer{*runtime, image}; };
  auto unavailable = [&]() -> EbookTool {
    return EbookUnavailable{calibre_needed_message(mode, config, !image.empty())};
  };
  if (mode == "local") return convert ? installed() : unavailable();
  if (mode == "container") return container_possible ? in_container() : unavailable();
  if (convert) return installed();
  return container_possible ? in_container() : unavailable();
}

std::string calibre_container_script(std::string_view kind, const CalibreTask& task) {
  const bool preview = task.use == CalibreUse::Preview;
  std::string script = "cd /tmp && cat > in.EXT && ";
  if (task.use == CalibreUse::Index) script += "nice -n 19 ";
  script += "ebook-convert in.EXT out.TO >&2 && ";
  if (preview) script += "ebook-meta in.EXT --get-cover=cover.jpg > meta.txt 2>/dev/null; ";
  script += "tar -cf - out.TO";
  if (preview) script += " meta.txt $(ls cover.jpg 2>/dev/null)";
  replace_all(script, "EXT", kind);
  replace_all(script, "TO", task.format);
  return script;
}

ProcessCommand calibre_container_command(const EbookContainer& container, const std::string& name,
                                         const std::string& script) {
  ProcessCommand command = host_command(container.runtime.path.string());
  for (const char* a : {"run", "--rm", "-i", "--pull=never", "--network=none"}) command.arg(a);
  for (std::string& a : hardened_run_args(probe_container_runtime(container.runtime.path, container.image)))
    command.arg(std::move(a));
  for (const char* a : {"--user", "65534:65534", "-e", "HOME=/tmp", "--name"}) command.arg(a);
  command.arg(name);
  for (const char* a : {"--entrypoint", "sh"}) command.arg(a);
  command.arg(container.image).arg("-c").arg(script);
  return command;
}

Status read_ebook(const fs::path& book, const EbookTool& tool, const CalibreTask& task, const fs::path& out_dir,
                  const StopFlag& stop, std::uint64_t deadline_seconds, const CalibreStatus& status) {
  const std::optional<std::string> kind = ebook_kind_of(book);
  if (!kind) return Error::message("ebook.not_a_book");
  if (ebook_locked_with_drm(book)) return Error::message("ebook.drm");
  struct stat st {};
  if (::stat(book.c_str(), &st) != 0) return Error::os(errno, book.string());
  if (static_cast<std::uint64_t>(st.st_size) > kLargestBook) return Error::message("ebook.too_large");
  if (const auto* off = std::get_if<EbookUnavailable>(&tool)) return Error::message(off->why);

  if (const auto* installed = std::get_if<EbookInstalled>(&tool)) {
    std::error_code ec;
    const fs::path whole = fs::absolute(book, ec);
    if (ec) return Error::os(ec.value(), book.string());
    CalibreRun run;
    run.command = low_priority_command(installed->convert.string());
    run.command.arg(whole.string()).arg((out_dir / ("out." + task.format)).string());
    // What calibre leaves in its temporary folder when it is killed goes
    // with the run, not into the system's.
    const fs::path temp = out_dir / "tmp";
    if (Status kept = keep_tool_temp_files_in(run.command, temp); !kept) return kept;
    Status ran = run_calibre(std::move(run), stop, deadline_seconds, status);
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    if (!ran) return ran;
    if (task.use == CalibreUse::Preview && installed->meta) add_cover_and_metadata(*installed->meta, whole, out_dir);
    return {};
  }

  const auto& container = std::get<EbookContainer>(tool);
  if (Status pulled = pull_image_showing_progress(container.runtime.path, container.image, stop, status); !pulled)
    return stop.requested() ? Error::message("ebook.stopped") : pulled;
  CalibreRun run;
  const std::string name = container_name_for(kCalibre);
  run.command = calibre_container_command(container, name, calibre_container_script(*kind, task));
  Result<RegularFile> file = open_regular(book.string());
  if (!file) return std::move(file).error();
  run.input = std::move(*file).into_fd();
  run.runtime = container.runtime.path;
  run.container_name = name;
  run.unpack_into = out_dir;
  return run_calibre(std::move(run), stop, deadline_seconds, status);
}

}  // namespace quendral
