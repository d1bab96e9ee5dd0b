/*
 * Picks one way of running OCRmyPDF for the whole job, then takes the PDFs through the same steps
 * one after another. A PDF's path is checked and its target name probed, OCRmyPDF writes into a
 * work folder made for that PDF, and the checked result is then placed beside the PDF under a free
 * name. The name is looked up afresh when it is needed and is not reserved in between, so the
 * final one may differ from the probed one. A failed PDF becomes an outcome in the list and the
 * loop goes on.
 */
#include "core/tools/searchable_pdf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "core/base/utf8.h"
#include "core/tools/copy_stem.h"
#include "core/fs/cache_work_dir.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"
#include "core/tools/container_images.h"
#include "core/tools/container_run.h"
#include "core/tools/conversion_result.h"
#include "core/tools/export_job.h"
#include "core/tools/image_pull_progress.h"
#include "core/tools/free_name_placing.h"
#include "core/tools/install_line_memo.h"
#include "core/tools/tool_runs.h"
#include "core/tools/tool_temp_folder.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// One spelling serves as the tool name for its mode, the program to find, the key in
// `config.images` and the key of the install line.
constexpr std::string_view kOcrTool = "ocrmypdf";

bool name_taken(const fs::path& p) {
  struct stat st {};
  // lstat does not follow links, so a dangling symlink counts as taken, just as O_EXCL refuses it.
  // A failed lstat reads as free; in a missing folder it is the probe's open that then reports the
  // error.
  return ::lstat(p.c_str(), &st) == 0;
}


// Whether a copy can be made beside the PDF at all: its free name created
// and removed again, before OCRmyPDF spends minutes on it.
Status probe_copy_target(const fs::path& pdf) {
  const fs::path candidate = searchable_copy_name(pdf);
  // O_EXCL makes the open fail if the name was taken after the lookup, so the unlink below removes
  // only a file created here.
  const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Error::os(errno, candidate.string());
  ::close(fd);
  ::unlink(candidate.c_str());
  return {};
}

ToolCommand ocr_command(const OcrTool& tool, const fs::path& pdf, const fs::path& work, const std::string& languages) {
  ToolCommand run;
  if (const auto* local = std::get_if<ExportLocal>(&tool)) {
    run.command = low_priority_command(local->program.string());
    for (const std::string& a : {std::string("--skip-text"), std::string("-l"), languages, pdf.string(),
                                 (work / "out.pdf").string()})
      run.command.arg(a);
    return run;
  }
  // std::get throws for ExportUnavailable, so the caller must have turned that case away first.
  const auto& container = std::get<ExportContainer>(tool);
  const std::string name = container_name_for("ocr");
  // The container sees other paths than the host: /home/a/scan.pdf is read as /src/scan.pdf, and
  // /out/out.pdf is the file found afterwards as out.pdf in `work`.
  run.command = container_run_command(container.runtime.name, container.runtime.path, name, pdf.parent_path(), "/src",
                                      work);
  for (const char* a : {"-w", "/src"}) run.command.arg(a);
  // Order matters: options for the runtime, such as -w, come before the image, and what follows
  // the image goes to the program inside.
  run.command.arg(container.image);
  for (const std::string& a : {std::string("--skip-text"), std::string("-l"), languages,
                               "/src/" + pdf.filename().string(), std::string("/out/out.pdf")})
    run.command.arg(a);
  run.container_name = name;
  run.runtime = container.runtime.path;
  return run;
}

Result<fs::path> searchable_one(const fs::path& pdf, const OcrTool& tool, const fs::path& work, const StopFlag& stop,
                                const SearchableSinks& sinks) {
  const bool in_container = std::holds_alternative<ExportContainer>(tool);
  if (const auto* container = std::get_if<ExportContainer>(&tool))
    if (Status pulled = pull_image_showing_progress(container->runtime.path, container->image, stop, sinks.status);
        !pulled)
      return stop.requested() ? Error::message("searchable.stopped") : std::move(pulled).error();
  // Without a `languages` sink the text is read as English.
  const std::string languages = sinks.languages ? sinks.languages(in_container) : std::string("eng");
  auto tool_lines = [&sinks](const std::string& line) { sinks.status(Message::as_is(line)); };
  ToolCommand command = ocr_command(tool, pdf, work, languages);
  // An installed OCRmyPDF keeps its temporary files in the work folder,
  // which is removed with them after the PDF, stopped or not. In a
  // container they stay in the container, which goes with its run.
  if (!in_container)
    if (Status kept = keep_tool_temp_files_in(command.command, work / "tmp"); !kept) return std::move(kept).error();
  if (Status ran = run_export_tool(std::move(command), std::nullopt, std::nullopt, stop, tool_lines); !ran)
    return stop.requested() ? Error::message("searchable.stopped") : std::move(ran).error();
  Result<ConversionResult> made = check_conversion_result(work / "out.pdf");
  if (!made) return std::move(made).error();
  // The name goes in as a function, not as a fixed path, because the one found by the probe may
  // have been taken during the long OCR run.
  Result<fs::path> placed = place_under_free_name(made->file.get(), [&] { return searchable_copy_name(pdf); }, stop);
  if (!placed && placed.error().is_stopped()) return Error::message("searchable.stopped");
  return placed;
}

}  // namespace

Message ocrmypdf_needed_message(std::string_view mode, const PreviewConfig& config, bool has_image) {
  std::vector<Message> parts;
  parts.emplace_back("searchable.needs");
  if (std::optional<std::string> line = cached_preview_tool_lookup(kOcrTool))
    parts.emplace_back("searchable.install_line", std::vector<MessageArg>{{"line", *line}});
  else
    parts.emplace_back("searchable.install_site");
  // The first reason that fits wins. When choose_ocr_tool asks, the last branch means that
  // containers are allowed and an image is set, but no runtime was found.
  if (mode == "local") parts.emplace_back("searchable.prefer_local");
  else if (config.container == "off") parts.emplace_back("searchable.containers_off");
  else if (!has_image) parts.emplace_back("convert.no_image", std::vector<MessageArg>{{"tool", std::string(kOcrTool)}});
  else parts.push_back(no_runtime_message());
  return joined_sentences(std::move(parts));
}

OcrTool choose_ocr_tool(const PreviewConfig& config) {
  const std::string mode = tool_mode(config, kOcrTool);
  const std::optional<fs::path> program = find_program(std::string(kOcrTool));
  std::string image;
  // An image that is not configured stays empty, which rules the container out below even when a
  // runtime exists.
  if (auto entry = config.images.find(std::string(kOcrTool)); entry != config.images.end()) image = entry->second;
  std::optional<ContainerRuntime> runtime = find_container_runtime(config.container);
  const bool container_possible = runtime && !image.empty();
  auto unavailable = [&]() -> OcrTool {
    return ExportUnavailable{ocrmypdf_needed_message(mode, config, !image.empty())};
  };
  if (mode == "local") return program ? OcrTool(ExportLocal{*program}) : unavailable();
  // No falling back here: with mode "container" and no image, an installed ocrmypdf is still not
  // used.
  if (mode == "container") return container_possible ? OcrTool(ExportContainer{*runtime, image}) : unavailable();
  if (program) return ExportLocal{*program};
  return container_possible ? OcrTool(ExportContainer{*runtime, image}) : unavailable();
}

fs::path searchable_copy_name(const fs::path& pdf) {
  const fs::path folder = pdf.has_parent_path() ? pdf.parent_path() : fs::path(".");
  const std::string stem = copy_stem(pdf);
  fs::path candidate = folder / (stem + ".searchable.pdf");
  // Numbering starts at 2 and ends at 999999. If even that name is taken it is returned all the
  // same, and the probe's exclusive open then fails.
  for (unsigned n = 2; name_taken(candidate) && n < 1000000; ++n)
    candidate = folder / (stem + ".searchable " + std::to_string(n) + ".pdf");
  return candidate;
}

std::vector<Result<fs::path>> make_pdfs_searchable(const PreviewConfig& config, const std::vector<fs::path>& pdfs,
                                                   const StopFlag& stop, const SearchableSinks& sinks) {
  const OcrTool tool = choose_ocr_tool(config);
  // One outcome stands for the whole list here, so the result can be shorter than `pdfs` without a
  // stop.
  if (const auto* off = std::get_if<ExportUnavailable>(&tool)) return {Error::message(off->why)};
  std::vector<Result<fs::path>> outcomes;
  for (std::size_t i = 0; i < pdfs.size(); ++i) {
    if (stop.requested()) break;
    if (sinks.started) sinks.started(i);
    const fs::path& pdf = pdfs[i];
    // A bare "scan.pdf" has no parent path, and the container run needs a folder to show as /src.
    if (!pdf.has_parent_path()) {
      outcomes.emplace_back(Error::message("err.no_folder"));
      continue;
    }
    if (!pdf.has_filename()) {
      outcomes.emplace_back(Error::message("err.no_file_name"));
      continue;
    }
    if (Status probed = probe_copy_target(pdf); !probed) {
      outcomes.emplace_back(std::move(probed).error());
      continue;
    }
    Result<fs::path> work = new_cache_work_dir("ocr");
    if (!work) {
      outcomes.emplace_back(std::move(work).error());
      continue;
    }
    // The copy must have been placed by the time this returns, since the whole work folder goes
    // next. An error in that removal does not change the outcome.
    outcomes.push_back(searchable_one(pdf, tool, *work, stop, sinks));
    std::error_code ignored;
    fs::remove_all(*work, ignored);
  }
  return outcomes;
}

}  // namespace quendral
