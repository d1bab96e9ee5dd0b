#include "app/program/entry.h"
#include "app/program/error_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "app/shell/command_line_check.h"
#include "app/shell/job_threads.h"
#include "app/shell/one_shot_commands.h"
#include "app/program/program_hooks.h"
#include "app/program/terminal_program.h"
#include "app/shell/usage_text.h"
#include "core/engine/running_engines.h"
#include "core/fs/expand_tilde.h"
#include "core/config/config_loader.h"
#include "core/config/running_settings.h"
#include "core/platform/http_get_process.h"
#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

// The fixed answers of help and version come before anything else is set up:
// no catalog, no configuration, no folders.
std::optional<int> answer_at_once(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  std::string text;
  if (args[0] == "-h" || args[0] == "--help") {
    text = usage_text();
  } else if (args[0] == "-V" || args[0] == "--version") {
    text = version_line();
  } else {
    return std::nullopt;
  }
  text += '\n';
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  return written ? 0 : 1;
}

void print_command_line_error(const CommandLineError& error) {
  for (const auto& line : error)
    print_error_line((line.prefixed ? "quendral: " : "") + render(line.message));
}

}  // namespace

std::optional<std::string> take_settings_start(std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string_view first = args[0];
  if (first != "--settings" && !first.starts_with("--settings=")) return std::nullopt;
  std::string_view value = first.substr(std::string_view("--settings").size());
  while (value.starts_with('=')) value.remove_prefix(1);
  std::optional<std::string> start{std::string(value)};
  args.erase(args.begin());
  return start;
}

int program_main(int argc, char** argv) {
  install_program_hooks();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::optional<std::string> settings_start = take_settings_start(args);
  if (auto status = answer_at_once(args)) return *status;

  if (!args.empty() && args[0] == "--index-helper") {
    // The helper's threads read the settings it runs with.
    Result<Config> config = load_config();
    program_running_settings()->follow(config.ok() ? *config : default_config());
    return run_one_shot_command(OneShotCommand::IndexHelper, args);
  }
  // The update check's request, made in a child of the program: an option
  // for the program's own use, not shown in the usage text.
  if (!args.empty() && args[0] == kHttpGetOption) return http_get_process_main(args);

  // config.toml is read here for its language; a file that cannot be read,
  // and its problems, are dealt with by the terminal program, which takes
  // this reading over.
  Result<Config> config = load_config();
  set_language(resolve_language(config.ok() ? config->language : std::string()));
  if (config.ok()) program_running_settings()->follow(*config);

  if (auto error = check_command_line(args, current_folder(), expand_tilde)) {
    print_command_line_error(*error);
    return 2;
  }

  if (!args.empty())
    if (auto command = one_shot_command_of(args[0])) return run_one_shot_command(*command, args);

  const int status = run_terminal_program(args, std::move(config), settings_start);
  // The board views went with the App and told their engines' jobs to stop:
  // each ends its engine within a third of a second ("quit", then the kill).
  // An engine still running after that (its job never got so far, or
  // nothing stops it, as the settings' engine test) is killed, so that none
  // outlives the program; its job then ends at once.
  end_running_engines(std::chrono::milliseconds(500));
  // A folder still being listed (a relisting after the last copy), and an
  // engine's job that says how its engine ended, read the places and
  // tables that the end of the program takes down.
  (void)wait_for_awaited_bodies(std::chrono::seconds(5));
  return status;
}

}  // namespace quendral
