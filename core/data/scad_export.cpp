/*
 * Runs openscad for one conversion step and, for a picture, turns its output into an SVG. An
 * export is a single run, whereas a picture first tries a binary STL and falls back to OpenSCAD's
 * own SVG when the tool reports a flat model. The tool writes to the context's out_folder and the
 * results are read back from work_folder, so both must lead to the same directory.
 */
#include "core/data/scad_export.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>

#include "core/data/model_picture.h"
#include "core/data/png_writer.h"
#include "core/platform/child_process.h"
#include "core/platform/host_command.h"
#include "core/tools/conversion_result.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kModelFileCap = 209715200;
constexpr std::size_t kHelpOutputLimit = 262144;

// Recognises a flat model by OpenSCAD's own wording, which is looked for in errors that carry the
// tool's text as it stands. Other errors pass through unchanged.
bool says_flat(const Error& error) {
  if (!error.msg().is_as_is()) return false;
  const std::string* text = error.msg().arg("text");
  return text && text->find("not a 3D object") != std::string::npos;
}

// Call it after says_flat() has returned true: the "text" argument is dereferenced without a test.
Error flat_model_error(const Error& tool) {
  return Error::message("scad.flat_said", {message_arg("flat", Message("scad.flat")), {"tool", *tool.msg().arg("text")}});
}

Status export_model_file(const ToolContext& context, bool backend, const std::string& file,
                         const std::string& format) {
  std::vector<std::string> args{"-o", context.out_folder + "/" + file, "--export-format", format};
  // A version that doesn't know this option would refuse to run, hence the flag.
  if (backend) args.emplace_back("--backend=manifold");
  args.push_back(context.input);
  Result<std::vector<std::uint8_t>> ran = context.runner.run("openscad", std::move(args));
  if (!ran) return std::move(ran).error();
  return {};
}

Status draw_model(const ToolContext& context, bool backend, const std::string& out_name,
                  const fs::path& work_folder) {
  const fs::path output = work_folder / out_name;
  Status exported = export_model_file(context, backend, "model.stl", "binstl");
  if (!exported) {
    if (!says_flat(exported.error())) return exported;
    // The second run names no format, so the .svg ending decides it.
    Result<std::vector<std::uint8_t>> ran =
        context.runner.run("openscad", {"-o", context.out_folder + "/model.svg", context.input});
    if (!ran) return std::move(ran).error();
    Result<std::string> svg = read_model_output(work_folder / "model.svg");
    if (!svg) return std::move(svg).error();
    return write_new_file(output, *svg);
  }
  Result<std::string> stl = read_model_output(work_folder / "model.stl");
  if (!stl) return std::move(stl).error();
  const std::vector<ModelTriangle> triangles = read_stl_triangles(*stl);
  // A readable STL may still hold no triangles, and there would be nothing to draw.
  if (triangles.empty()) return Error::message("scad.empty");
  Result<std::vector<std::uint8_t>> picture = render_model_picture(triangles);
  if (!picture) return std::move(picture).error();
  Result<std::string> png = encode_png_rgba(kModelPictureWidth, kModelPictureHeight, *picture);
  if (!png) return std::move(png).error();
  return write_new_file(output, wrap_png_in_svg(*png, kModelPictureWidth, kModelPictureHeight));
}

}  // namespace

bool openscad_knows_backend(const fs::path& program) {
  static std::once_flag once;
  static bool knows = false;
  // The first caller's program settles the answer for the process, and a later call with another
  // path gets the same one. Callers arriving meanwhile wait. If the run fails, the answer stays
  // false.
  std::call_once(once, [&program] {
    ProcessCommand command = host_command(program.string());
    command.arg("--help");
    Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), 10, kHelpOutputLimit);
    if (!ran) return;
    // Both streams are searched, as the help may be printed on either.
    knows = ran->out.find("--backend") != std::string::npos || ran->err.find("--backend") != std::string::npos;
  });
  return knows;
}

Result<std::string> read_model_output(const fs::path& path) {
  Result<ConversionResult> made = check_conversion_result(path);
  if (!made) return std::move(made).error();
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (made->size > kModelFileCap) return Error::message("scad.too_large");
  std::string bytes(made->size, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Reads through the descriptor that the check opened, not the path again, so the bytes belong
    // to the file that was checked.
    const ssize_t got = ::read(made->file.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno, path.string());
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // If the file ended early, the unread zero bytes are cut off.
  bytes.resize(done);
  return bytes;
}

Status run_openscad_step(const ConversionOp& op, const ToolContext& context, const ConverterChoice& choice,
                         const std::string& out_name, const fs::path& work_folder) {
  // Stays true for a tool that isn't local; an installed one is asked through its help.
  bool backend = true;
  if (const auto* local = std::get_if<LocalTool>(&choice.how)) backend = openscad_knows_backend(local->program);
  if (op.kind == ConversionOpKind::Model) return draw_model(context, backend, out_name, work_folder);
  Status exported =
      export_model_file(context, backend, out_name, op.kind == ConversionOpKind::Stl ? "binstl" : "3mf");
  // An export has no flat fallback, unlike the picture, so the tool's message is wrapped in one
  // that explains the cause.
  if (!exported && says_flat(exported.error())) return flat_model_error(exported.error());
  return exported;
}

}  // namespace quendral
