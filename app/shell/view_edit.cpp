#include "app/shell/view_edit.h"

#include <cstdlib>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/modal.h"
#include "app/shell/panels.h"
#include "core/base/utf8.h"
#include "core/i18n/tr.h"
#include "core/places/place_registry.h"
#include "core/platform/find_program.h"
#include "core/text/quoting.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// An environment variable that is set, valid UTF-8 and not empty.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> configured_editor(const App& app) {
  if (auto editor = app.looks().config.configured_editor()) return editor;
  if (auto visual = env_text("VISUAL")) return visual;
  return env_text("EDITOR");
}

std::string pager_from_env() { return env_text("PAGER").value_or("less"); }

void run_program_on_file(App& app, std::string_view program, const fs::path& path) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // The path's own bytes, UTF-8 or not: the program opens that very file.
  std::string command = std::string(program) + " " + shell_quote(path.native());
  app.input().terminal_request = ShellRequest{std::move(command), std::move(folder), false, false, {}, {}};
}

std::optional<std::string> find_command_program(std::string_view command) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  std::size_t start = command.find_first_not_of(kBlank);
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t end = command.find_first_of(kBlank, start);
  std::string word(command.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  if (word.find('/') != std::string::npos) {
    std::error_code ec;
    if (fs::exists(fs::path(word), ec)) return std::nullopt;
    return word;
  }
  if (find_program(word)) return std::nullopt;
  return word;
}

void prefill_command_line(App& app, std::string_view program, const fs::path& path) {
  InputLine& input = app.input();
  input.command_line = std::string(program) + " " + shell_quote(to_valid_utf8(path.native()));
  // It runs in the panel's folder, as a typed line does. A panel in a place
  // that is no folder on the disk (an archive, a history) cannot start it:
  // it runs in the file's folder then, which for a copy taken out of such a
  // place is on the disk; for a file that lies in one itself, in the
  // nearest folder on the disk above it or above the panel.
  const fs::path& panel_folder = app.panels().active_panel().path;
  std::optional<fs::path> folder;
  if (is_on_disk(panel_folder)) folder = panel_folder;
  if (!folder) folder = nearest_folder_on_disk(path.parent_path());
  if (!folder) folder = nearest_folder_on_disk(panel_folder);
  input.filled_command = FilledCommand{input.command_line, folder.value_or(fs::path()), panel_folder};
}

Hook<void(App&, const fs::path&, std::unique_ptr<Modal>, const fs::path&)> view_file_hook("shell.view_file");
Hook<void(App&, const fs::path&, std::optional<std::uint64_t>)> open_editor_hook("shell.open_editor");
Hook<void(App&, const fs::path&, const fs::path&, std::string)> view_converted_text_hook(
    "shell.view_converted_text");

void open_builtin_editor(App& app, const fs::path& path, std::optional<std::uint64_t> line) {
  if (auto open = open_editor_hook.get()) open(app, path, line);
}

void view_converted_text(App& app, const fs::path& text_path, const fs::path& source_path, std::string label) {
  if (auto view = view_converted_text_hook.get()) view(app, text_path, source_path, std::move(label));
}

void view_file_command(App& app, const fs::path& path, std::unique_ptr<Modal> back) {
  if (auto view = view_file_hook.get()) view(app, path, std::move(back), fs::path());
}

void view_copy_command(App& app, const fs::path& copy, const fs::path& origin) {
  if (auto view = view_file_hook.get()) view(app, copy, nullptr, origin);
}

void edit_file_command(App& app, Action action, const fs::path& path) {
  if (action == Action::View) {
    view_file_command(app, path);
    return;
  }
  auto editor = configured_editor(app);
  if (editor && action == Action::Edit) {
    if (auto missing = find_command_program(*editor)) {
      app.input().status_line = tr("edit.not_found", {{"name", *missing}});
      return;
    }
    run_program_on_file(app, *editor, path);
    return;
  }
  open_builtin_editor(app, path);
}

}  // namespace quendral
