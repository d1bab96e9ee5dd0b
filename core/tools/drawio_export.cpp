/*
 * Prepares a draw.io input in the work folder and runs the exporter on it, once for a single
 * result or once per page. export_drawio_file extracts the diagram text, writes the copy into
 * "in", counts the pages and then builds each run through drawio_command and export_output_arg.
 * The folders have to exist before a run because both are mounted into the container. The first
 * failing step ends the export with its error, and no list of made files is returned.
 */
#include "core/tools/drawio_export.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include "core/base/ascii_case.h"
#include "core/platform/regular_file.h"
#include "core/tools/container_run.h"
#include "core/tools/drawio_source.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The frame buffer runs in the background, and exec replaces the shell, so the exit status of
// draw.io becomes that of the container.
constexpr const char kStartScript[] =
    "Xvfb :42 -nolisten unix >/dev/null 2>&1 & export DISPLAY=:42; exec /opt/drawio/drawio --no-sandbox \"$@\"";

// At most the first 32 MiB of the input; none when it cannot be read.
std::optional<std::string> read_head(const fs::path& input) {
  Result<RegularFile> file = open_regular(input.string());
  if (!file) return std::nullopt;
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), kDiagramReadCap)));
  const std::size_t got = read_file_at(*file, 0, bytes.data(), bytes.size());
  // The read may give fewer bytes than the size announced, so the text is cut to what arrived.
  bytes.resize(got);
  return bytes;
}

// A folder that already exists is no error, so a work folder may be reused.
Status make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error::os(ec.value(), folder.string());
  return {};
}

// The file draw.io is given: the diagram text as "in.drawio", or without
// one the input itself under a name with its kind's ending.
Result<fs::path> put_input(const fs::path& input, const fs::path& in, const std::optional<std::string>& diagram) {
  if (diagram) {
    const fs::path copy = in / "in.drawio";
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out << *diagram;
    // Buffered bytes may only reach the disk on closing, so the stream is tested afterwards to
    // catch a late write failure.
    out.close();
    if (!out) return Error::os(EIO, copy.string());
    return copy;
  }
  // Lowered for the comparison only: "Chart.DRAWIO.PNG" is copied as "in.drawio.png", and a name
  // with neither double ending becomes "in.drawio".
  const std::string lower = ascii_lower(input.filename().native());
  const char* ending = lower.ends_with(".drawio.svg")   ? ".drawio.svg"
                       : lower.ends_with(".drawio.png") ? ".drawio.png"
                                                        : ".drawio";
  const fs::path copy = in / (std::string("in") + ending);
  std::error_code ec;
  fs::copy_file(input, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return Error::os(ec.value(), input.string());
  return copy;
}

}  // namespace

std::string export_output_arg(const ExportTool& tool, const fs::path& path, const fs::path& output_folder) {
  if (!std::holds_alternative<ExportContainer>(tool)) return path.string();
  // Compares the paths as text, so the result need not exist yet: /w/out/p2.png under /w/out
  // becomes /out/p2.png.
  const fs::path rel = path.lexically_relative(output_folder);
  if (rel.empty() || *rel.begin() == "..") return "/out/" + path.string();
  return "/out/" + rel.string();
}

Result<ToolCommand> drawio_command(const ExportTool& tool, const fs::path& input_copy, const fs::path& output_folder,
                                   const std::vector<std::string>& args) {
  const auto* container = std::get_if<ExportContainer>(&tool);
  if (!container) return Error::message("export.needs_drawio");
  // The whole parent folder is mounted as /src, so a bare file name leaves nothing to mount.
  if (!input_copy.has_parent_path()) return Error::message("err.no_folder");
  const std::string name = "quendral-export-" + std::to_string(::getpid()) + "-" + std::to_string(next_export_number());
  ToolCommand run;
  run.command = container_run_command(container->runtime.name, container->runtime.path, name,
                                      input_copy.parent_path(), "/src", output_folder);
  // Options for the runtime must come before the image, and arguments for sh after it. The last
  // "sh" fills $0 of the script, so that "$@" starts with the first draw.io option below.
  run.command.arg("--entrypoint").arg("sh").arg(container->image).arg("-c").arg(kStartScript).arg("sh");
  run.command.arg("--proxy-server=http://127.0.0.1:9").arg("--disable-gpu").arg("--disable-update");
  for (const std::string& a : args) run.command.arg(a);
  run.command.arg("/src/" + input_copy.filename().string());
  run.container_name = name;
  run.runtime = container->runtime.path;
  return run;
}

Result<std::vector<MadeFile>> export_drawio_file(const fs::path& input, const ExportTool& tool, const fs::path& work,
                                                 ExportOp op, const StopFlag& stop, const ExportStatusSink& status,
                                                 const PageWords& words) {
  std::optional<std::string> diagram;
  if (std::optional<std::string> bytes = read_head(input))
    diagram = drawio_diagram_text(input.filename().native(), *bytes);
  const fs::path in = work / "in";
  if (Status s = make_folder(in); !s) return std::move(s).error();
  Result<fs::path> copy = put_input(input, in, diagram);
  if (!copy) return std::move(copy).error();
  const fs::path out = work / "out";
  if (Status s = make_folder(out); !s) return std::move(s).error();

  // Without diagram text the page list is empty, which leads to the single-file export below.
  const std::vector<Message> pages = diagram ? drawio_pages(*diagram) : std::vector<Message>{};
  const std::string ext(export_extension(op));
  auto tool_lines = [&status](const std::string& line) { status(Message::as_is(line)); };
  auto run = [&](const fs::path& result, std::vector<std::string> args) -> Status {
    args.insert(args.begin(), {"-x", "-f", ext});
    Result<ToolCommand> command = drawio_command(tool, *copy, out, args);
    if (!command) return std::move(command).error();
    return run_export_tool(std::move(*command), std::nullopt, std::nullopt, stop, tool_lines);
  };

  std::vector<MadeFile> made;
  // A PDF holds the pages in one file, for which -a is added. Other formats take this way only
  // with fewer than two pages.
  if (op == ExportOp::DrawioPdf || pages.size() < 2) {
    const fs::path result = out / ("all." + ext);
    std::vector<std::string> args{"-o", export_output_arg(tool, result, out)};
    if (op == ExportOp::DrawioPdf) args.push_back("-a");
    if (Status s = run(result, std::move(args)); !s) return std::move(s).error();
    made.push_back({result, std::nullopt});
    return made;
  }
  // Page numbers start at 1 and the list at 0: the second page is exported as "p2" and named after
  // pages[1]. The runs follow one another, so the results keep page order.
  for (std::size_t n = 1; n <= pages.size(); ++n) {
    const fs::path result = out / ("p" + std::to_string(n) + "." + ext);
    if (Status s = run(result, {"--page-index", std::to_string(n), "-o", export_output_arg(tool, result, out)}); !s)
      return std::move(s).error();
    made.push_back({result, words(pages[n - 1])});
  }
  return made;
}

}  // namespace quendral
