/*
 * Makes a PDF from an AsciiDoc file by running a converter that reads the document on standard
 * input and writes the PDF to standard output. The text first has its diagrams drawn, then goes to
 * a local program or a container. Since it arrives without a path, the converter needs a base
 * folder for relative includes and pictures: a limited copy of the document's folder for a local
 * run, the folder itself for a container. The PDF lies in the given work folder, which must last
 * until it has been used.
 */
#include "core/tools/adoc_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <tuple>

#include "core/base/utf8.h"
#include "core/platform/host_command.h"
#include "core/platform/regular_file.h"
#include "core/tools/adoc_diagrams.h"
#include "core/tools/container_run.h"
#include "core/tools/drawio_source.h"
#include "core/tools/tool_runs.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMostCopiedFiles = 2000;
// 256 MiB, counted over the whole copy and not per folder.
constexpr std::uint64_t kMostCopiedBytes = 268435456;
constexpr unsigned kDeepestFolder = 3;  // the folders below it are the fourth level

}  // namespace

// Walks the tree with its own stack instead of recursion. Only a target folder that cannot be made
// is an error; entries that cannot be read or go past a limit are left out, so success does not
// mean a full copy.
Status copy_document_folder(const fs::path& source, const fs::path& target) {
  std::vector<std::tuple<fs::path, fs::path, unsigned>> stack{{source, target, 0}};
  std::uint64_t files = 0, bytes = 0;
  while (!stack.empty()) {
    auto [from, to, depth] = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) return Error::os(ec.value(), to.string());
    fs::directory_iterator it(from, ec);
    if (ec) continue;
    for (const fs::directory_entry& entry : it) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) continue;
      struct stat st {};
      // lstat does not follow links, so a symbolic link is neither a file nor a folder here and is
      // skipped. That also keeps linked folders from making the walk circle.
      if (::lstat(entry.path().c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode)) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        // Skips this file but goes on, as a smaller one may still fit under the byte limit.
        if (files >= kMostCopiedFiles || bytes + size > kMostCopiedBytes) continue;
        std::error_code copy_ec;
        if (fs::copy_file(entry.path(), to / name, fs::copy_options::none, copy_ec)) {
          ++files;
          bytes += size;
        }
      } else if (S_ISDIR(st.st_mode) && depth <= kDeepestFolder) {
        stack.emplace_back(entry.path(), to / name, depth + 1);
      }
    }
  }
  return {};
}

Result<std::vector<MadeFile>> export_adoc_file(const fs::path& input, const ExportTool& tool, const fs::path& work,
                                               const PreviewConfig& config, const StopFlag& stop,
                                               const ExportStatusSink& status) {
  Result<RegularFile> file = open_regular(input.string());
  if (!file) return std::move(file).error();
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), kDiagramReadCap)), '\0');
  // Cuts the buffer to the bytes really read, so a file that shrank since it was opened leaves no
  // zero bytes at the end.
  bytes.resize(read_file_at(*file, 0, bytes.data(), bytes.size()));
  std::string document = render_adoc_diagrams(config, to_valid_utf8(bytes), stop);
  const fs::path out = work / "out.pdf";
  // A bare file name has no parent path, and the steps below need a folder to work from.
  if (!input.has_parent_path()) return Error::message("err.no_folder");
  const fs::path folder = input.parent_path();

  ToolCommand run;
  if (const auto* local = std::get_if<ExportLocal>(&tool)) {
    const fs::path copy = work / "doc";
    if (Status copied = copy_document_folder(folder, copy); !copied) return std::move(copied).error();
    run.command = low_priority_command(local->program.string());
    run.command.cwd = copy;
    // "-B" sets the base folder to the copy, "-o" with "-" sends the PDF to standard output, and
    // the last "-" makes the document come from standard input.
    for (const std::string& a : {std::string("--safe-mode"), std::string("server"), std::string("-B"), copy.string(),
                                 std::string("-o"), std::string("-"), std::string("-")})
      run.command.arg(a);
  } else if (const auto* container = std::get_if<ExportContainer>(&tool)) {
    const std::string name =
        "quendral-export-" + std::to_string(::getpid()) + "-" + std::to_string(next_export_number());
    run.command = container_run_command(container->runtime.name, container->runtime.path, name, folder, "/src",
                                        std::nullopt);
    // The working folder is an option of the runtime, so it goes before the image; the converter
    // and its arguments follow the image.
    for (const char* a : {"-w", "/src"}) run.command.arg(a);
    run.command.arg(container->image);
    for (const char* a : {"asciidoctor-pdf", "--safe-mode", "server", "-B", "/src", "-o", "-", "-"}) run.command.arg(a);
    run.container_name = name;
    run.runtime = container->runtime.path;
  } else {
    return Error::message(std::get<ExportUnavailable>(tool).why);
  }
  auto tool_lines = [&status](const std::string& line) { status(Message::as_is(line)); };
  if (Status ran = run_export_tool(std::move(run), std::move(document), out, stop, tool_lines); !ran)
    return std::move(ran).error();
  // The PDF is reported only after a successful run; on failure the caller gets the error and no
  // file.
  return std::vector<MadeFile>{{out, std::nullopt}};
}

}  // namespace quendral
