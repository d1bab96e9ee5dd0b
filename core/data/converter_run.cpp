/*
 * Runs one conversion inside a work folder and returns the path of the file it made there.
 * run_converter first sees to the container image, then sends ffmpeg and ImageMagick down one
 * path, as a single command, and GDAL, OpenSCAD and KiCad down another, where a ToolContext tells
 * the step how to run its programs. Both paths write to "out." plus the target, which is checked
 * at the end. The caller must already have dealt with an UnavailableTool choice, as neither path
 * handles it.
 */
#include "core/data/converter_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "core/base/utf8.h"
#include "core/data/converter_args.h"
#include "core/data/converter_files.h"
#include "core/data/geodata_conversion.h"
#include "core/data/kicad_export.h"
#include "core/data/magick_policy.h"
#include "core/data/scad_export.h"
#include "core/fs/file_kinds.h"
#include "core/pictures/media_probe.h"
#include "core/platform/host_command.h"
#include "core/tools/container_run.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The tool's own words of a failure, when it said any.
std::string tool_words(const Error& error) {
  // Only a message passed on as it is holds a tool's words; for any other error the empty text
  // makes cannot_decode answer no.
  if (error.msg().is_as_is())
    if (const std::string* text = error.msg().arg("text")) return *text;
  return {};
}

// Both forms are looked for because ImageMagick names this failure by its tag as well as in words.
bool cannot_decode(const std::string& words) {
  return words.find("NoDecodeDelegate") != std::string::npos ||
         words.find("no decode delegate") != std::string::npos;
}

Result<fs::path> absolute_input(const fs::path& input) {
  std::error_code ec;
  fs::path absolute = fs::absolute(input, ec);
  if (ec) return Error::os(ec.value(), input.string());
  return absolute;
}

// Links the input into the work folder under `name`, or copies it there.
Status bring_input(const fs::path& input, const fs::path& work_folder, const std::string& name) {
  // A hard link takes no time or space but works only within one file system, hence the copy as
  // second choice. A linked name shares its contents with the user's file, so nothing may write to
  // it.
  const fs::path inside = work_folder / name;
  if (::link(input.c_str(), inside.c_str()) == 0) return {};
  std::error_code ec;
  fs::copy_file(input, inside, ec);
  if (ec) return path_error_text(input, ec.value());
  return {};
}

// Gives none for an installed program, which needs no image.
std::optional<ToolImage> image_of(const ConverterChoice& choice) {
  if (const auto* container = std::get_if<ContainerTool>(&choice.how))
    return ToolImage{container->runtime.path, container->image};
  return std::nullopt;
}

Result<fs::path> run_program_converter(const ConverterChoice& choice, const ConversionOp& op, const fs::path& input,
                                       const fs::path& work_folder, const std::string& out_name,
                                       const WorkLength& total_seconds, const StopFlag& stop,
                                       const ToolEventSink& on_event) {
  const std::string in_name = container_input_name(input.native());
  const bool magick = choice.tool == ConvertTool::ImageMagick;
  ProcessCommand command;
  std::optional<RunningContainer> container;
  if (const auto* c = std::get_if<ContainerTool>(&choice.how)) {
    const std::string name = container_name_for("media");
    const std::string container_input = "/src/" + in_name;
    command = container_run_command(c->runtime.name, c->runtime.path, name, input, container_input, work_folder);
    if (magick) {
      // The policy has to be in place before magick starts, and the environment variable must name
      // the folder as magick sees it: the mount "/policy" here, the real path when it runs
      // installed.
      Result<fs::path> policy = write_magick_policy();
      if (!policy) return std::move(policy).error();
      command.arg("--mount").arg(bind_mount_arg(*policy, "/policy", true));
      command.arg("-e").arg("MAGICK_CONFIGURE_PATH=/policy").arg("-w").arg("/out");
      // Podman and docker take what follows the image as arguments of the program, so the mounts,
      // the environment and the entry point must all come before it.
      command.arg("--entrypoint").arg("magick").arg(c->image);
      for (std::string& a : converter_args(choice.tool, op, container_input, "/out/" + out_name, input))
        command.arg(std::move(a));
    } else {
      // The "file:" in front of the names makes ffmpeg take the rest as a path, even with a colon
      // in it, and matches the protocol whitelist in converter_args.
      command.arg("--entrypoint").arg("/ffmpeg").arg(c->image);
      for (std::string& a :
           converter_args(choice.tool, op, "file:" + container_input, "file:/out/" + out_name, input))
        command.arg(std::move(a));
    }
    container = RunningContainer{c->runtime.path, name};
  } else {
    // std::get throws when the choice holds no LocalTool, so UnavailableTool must not get this
    // far.
    const fs::path& program = std::get<LocalTool>(choice.how).program;
    command = low_priority_command(program.string());
    if (magick) {
      // magick reads meaning into file names, such as a format before a colon, so it is given the
      // input under a name of its own in the work folder.
      if (Status brought = bring_input(input, work_folder, in_name); !brought) return std::move(brought).error();
      // Both names handed to magick are relative and resolve only from this folder.
      command.cwd = work_folder;
      Result<fs::path> policy = write_magick_policy();
      if (!policy) return std::move(policy).error();
      command.set_env("MAGICK_CONFIGURE_PATH", policy->string());
      // ImageMagick sees only the two plain names in its own folder.
      for (std::string& a : converter_args(choice.tool, op, in_name, out_name, input)) command.arg(std::move(a));
    } else {
      Result<fs::path> absolute = absolute_input(input);
      if (!absolute) return std::move(absolute).error();
      for (std::string& a : converter_args(choice.tool, op, "file:" + absolute->string(),
                                           "file:" + (work_folder / out_name).string(), input))
        command.arg(std::move(a));
    }
  }
  Result<std::vector<std::uint8_t>> ran =
      run_tool_with_timeout(std::move(command), container, stop, std::nullopt, total_seconds, on_event, 0);
  // A missing decoder gets a message that names the file's ending and quotes the tool; other
  // failures are passed on unchanged.
  if (!ran) {
    const std::string words = tool_words(ran.error());
    if (magick && cannot_decode(words))
      return Error::message("media.cannot_read_said",
                            {message_arg("why", Message("media.cannot_read",
                                                        {{"ending", file_extension_lowercase(input.native())}})),
                             {"tool", words}});
    return std::move(ran).error();
  }
  return work_folder / out_name;
}

// The steps that run their programs through a ToolRunner: the input's
// folder (or the file alone) mounted read-only, the work folder writable.
Result<fs::path> run_runner_converter(const ConverterChoice& choice, const ConversionOp& op, const fs::path& input,
                                      const fs::path& work_folder, const std::string& out_name, const StopFlag& stop,
                                      const ToolEventSink& on_event) {
  Result<fs::path> absolute = absolute_input(input);
  if (!absolute) return std::move(absolute).error();
  const fs::path folder = absolute->parent_path();
  if (folder.empty()) return Error::message("err.no_folder");
  // A path that ends in a slash, such as "/data/maps/", has a parent but no file name.
  if (!absolute->has_filename()) return Error::message("err.no_file_name");
  const std::string ext = file_extension_lowercase(absolute->native());
  // These formats lean on files beside them: a shapefile on its .dbf and .shx, an OpenSCAD model
  // on what it includes, a KiCad file on its project. Other inputs are mounted alone, so the
  // container sees nothing else of the folder.
  const bool whole_folder = ext == "shp" || ext == "scad" || ext == "kicad_sch" || ext == "kicad_pcb";
  // The name as it is on disk: a container that sees the whole folder finds
  // the file only under its own bytes, UTF-8 or not.
  const std::string file_name = absolute->filename().native();

  ToolContext context;
  context.work_folder = work_folder;
  context.runner.stop = stop;
  context.runner.progress = on_event;
  context.runner.output_folder = work_folder;
  if (const auto* c = std::get_if<ContainerTool>(&choice.how)) {
    context.runner.placement = ContainerPlacement{c->runtime, c->image};
    if (whole_folder) {
      context.input = "/src/" + file_name;
      context.runner.mount = FolderMount{folder};
    } else {
      // A file mounted alone may have any name inside the container, so it gets a plain one. The
      // mount and context.input must agree on it.
      context.input = "/src/" + container_file_name(file_name);
      context.runner.mount = FileMount{*absolute, context.input};
    }
    context.out_folder = "/out";
  } else {
    // An installed program works on the real paths, so nothing is renamed here.
    context.runner.placement = InstalledPlacement{};
    context.runner.mount = FolderMount{folder};
    context.input = absolute->string();
    context.out_folder = work_folder.string();
  }
  if (choice.tool == ConvertTool::Gdal) context.runner.environment = gdal_environment();

  // Wrapped in a lambda so that the outcomes of the different steps meet in one check.
  // run_converter sends ffmpeg and ImageMagick elsewhere, so the default is not reached from
  // there.
  Status step = [&]() -> Status {
    switch (choice.tool) {
      case ConvertTool::OpenScad: return run_openscad_step(op, context, choice, out_name, work_folder);
      case ConvertTool::Kicad: return run_kicad_step(op, context, *absolute, out_name);
      case ConvertTool::Gdal: return convert_geodata(op, *absolute, out_name, context);
      default: return Error::message("tui.not_yet", {{"action", std::string(conversion_op_name(op.kind))}});
    }
  }();
  if (!step) return std::move(step).error();
  return work_folder / out_name;
}

}  // namespace

// Gives a name of ASCII letters, digits, "-", "." and "_". "map.gpx" comes back unchanged; "my
// map.gpx" becomes "fmy_map.gpx", and "-a.gpx" becomes "f-a.gpx" so that no tool takes it for an
// option. The "f" goes in front, which leaves the extension at the end. Different names can give
// the same result, so it suits only a file mounted by itself.
std::string container_file_name(const std::string& file_name) {
  // Read as text first, so that each byte that is not UTF-8 is one character.
  const std::string text = to_valid_utf8(file_name);
  std::string safe;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    // The first byte of a UTF-8 character tells its length, so "ü" with its two bytes becomes one
    // "_". Stepping by that length relies on the text having been made valid above.
    if (c >= 0xF0) length = 4;
    else if (c >= 0xE0) length = 3;
    else if (c >= 0xC0) length = 2;
    const bool kept = length == 1 && (std::isalnum(c) || c == '-' || c == '.' || c == '_');
    safe += kept ? static_cast<char>(c) : '_';
    i += length;
  }
  if (safe == file_name && (safe.empty() || safe.front() != '-')) return safe;
  return "f" + safe;
}

Result<fs::path> run_converter(const ConverterChoice& choice, const ConversionOp& op, const fs::path& input,
                               const fs::path& work_folder, const std::string& target,
                               const WorkLength& total_seconds, const StopFlag& stop,
                               const ToolEventSink& on_event) {
  // Comes before any work on the input, so a failure to get the image ends the conversion with
  // nothing started.
  if (std::optional<Error> missing = ensure_tool_image(image_of(choice), stop, on_event)) return std::move(*missing);
  // The target can have two parts: "svg.zip" gives "out.svg.zip".
  const std::string out_name = "out." + target;
  Result<fs::path> made =
      choice.tool == ConvertTool::Ffmpeg || choice.tool == ConvertTool::ImageMagick
          ? run_program_converter(choice, op, input, work_folder, out_name, total_seconds, stop, on_event)
          : run_runner_converter(choice, op, input, work_folder, out_name, stop, on_event);
  if (!made) return made;
  struct stat st {};
  // A tool can report success and still leave nothing, so only a regular file under the expected
  // name counts as a result.
  if (::stat(made->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Error::message("convert.no_result");
  return made;
}

}  // namespace quendral
