/*
 * Turns the configuration into a command that starts a chess engine, or into a message for the
 * user. A non-blank engine setting decides alone; otherwise the tool mode picks which of two ways
 * is tried, and in what order: a program on this machine or a container image. Both ways give an
 * empty optional on failure, so the choice can fall from one to the other, and the message is
 * built after the allowed ways came up empty.
 */
#include "core/engine/engine_choice.h"

#include <system_error>

#include "core/config/config.h"
#include "core/fs/expand_tilde.h"
#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"
#include "core/platform/tool_packages.h"
#include "core/text/white_space.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

namespace {

// With the error_code overload a path that can't be examined gives false instead of throwing.
bool regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::optional<EngineCommand> installed(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return InstalledEngine{path->string()};
}

}  // namespace

// A name with a leading "~" or either slash is checked as a path, on any platform: "engines/sf" is
// a path, "sf" goes to the program look-up. A path that is no regular file gives nothing, without
// falling back to that look-up.
std::optional<std::filesystem::path> find_stockfish(std::string_view setting) {
  std::string_view name = trim_white_space(setting);
  if (name.empty()) name = "stockfish";
  // front() needs a non-empty name, which the default above ensures for a blank setting.
  if (name.front() == '~' || name.find_first_of("/\\") != std::string_view::npos) {
    const std::filesystem::path path = expand_tilde(std::filesystem::current_path(), name);
    if (regular_file(path)) return path;
    return std::nullopt;
  }
  return find_game_program(name);
}

Message engine_missing_message() {
  if (std::optional<std::string> line = tool_package_names("stockfish"))
    return Message("chess.engine_missing_install", {{"command", *line}});
  return Message("chess.engine_missing");
}

std::optional<EngineCommand> stockfish_image_ready(std::string_view container_setting,
                                                   const std::optional<std::string>& image) {
  const std::optional<ContainerRuntime> runtime = find_container_runtime(container_setting);
  // Without a runtime or an image name no inspect process is started.
  if (!runtime || !image || image->empty()) return std::nullopt;
  ProcessCommand inspect = host_command(runtime->path.string());
  for (const char* arg : {"image", "inspect", "--format", "{{.Id}}"}) inspect.arg(arg);
  inspect.arg(*image);
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(inspect), 30, 65536);
  // The image counts as present when inspect ran, exited with success and printed an id; blank
  // output is taken as absent.
  if (!ran || !ran->success() || trim_white_space(ran->out).empty()) return std::nullopt;
  return ContainerEngine{runtime->path.string(), *image};
}

EngineChoice choose_chess_engine(const Config& config) {
  EngineChoice choice;
  if (!trim_white_space(config.chess.engine).empty()) {
    choice.command = installed(find_stockfish(config.chess.engine));
    // The engine the user named is what is missing, whatever else is there.
    if (!choice.command)
      choice.missing = Message("chess.engine_named_missing", {{"name", std::string(trim_white_space(config.chess.engine))}});
    // Returns even when nothing was found, so a wrong name shows up as a message and isn't hidden
    // by another engine.
    return choice;
  }
  // "container" tries the image first and then the local program; "local" tries just the program;
  // "off" tries neither; any other mode tries the program first, then the image.
  const std::string_view mode = preview_tool_mode(config.preview, "stockfish");
  std::optional<std::string> image;
  // An entry with an empty name counts as no image, which also decides the message below.
  if (auto at = config.preview.images.find("stockfish"); at != config.preview.images.end() && !at->second.empty())
    image = at->second;
  const auto local = [] { return installed(find_stockfish("")); };
  if (mode == "local") choice.command = local();
  else if (mode == "container") {
    choice.command = stockfish_image_ready(config.preview.container, image);
    if (!choice.command) choice.command = local();
  } else if (mode != "off") {
    choice.command = local();
    if (!choice.command) choice.command = stockfish_image_ready(config.preview.container, image);
  }
  if (choice.command) return choice;
  choice.missing = engine_missing_message();
  // In "local" and "off" mode a container isn't allowed, so the plain message stands, as it does
  // without a runtime.
  if (mode == "local" || mode == "off" || !find_container_runtime(config.preview.container)) return choice;
  // With a runtime at hand the container is what is missing: the image the
  // user named, or the naming of one.
  if (image)
    choice.missing = Message("chess.engine_missing_with_image", {message_arg("missing", choice.missing)});
  else
    choice.missing = Message("export.joined", {message_arg("first", choice.missing),
                                               message_arg("rest", Message("convert.no_image", {{"tool", "stockfish"}}))});
  return choice;
}

}  // namespace quendral
