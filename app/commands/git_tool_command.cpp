/*
 * Opens a git tool, or a shell, at the root of the repository around the active panel. The setting
 * decides first: a known tool's label picks that tool, other text is run as a command line, and a
 * blank one takes the first known tool that yields a command, with a shell as the last resort.
 * Terminal programs are not run here but left as a terminal_request in the input state, while
 * desktop tools are started detached.
 */
#include "app/commands/git_tool_command.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/commands/panel_moves.h"
#include "app/commands/job_end_report.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel.h"
#include "app/shell/panels.h"
#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/notices/notices.h"
#include "core/places/place_registry.h"
#include "core/platform/detached_start.h"
#include "core/platform/git_tools.h"
#include "core/platform/host_command.h"
#include "core/platform/platform_facts.h"
#include "core/text/quoting.h"
#include "core/text/white_space.h"
#include "core/vcs/detect_vcs.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// stat follows symbolic links, so a link to a folder counts; a missing or unreadable path gives
// false.
bool is_folder_at(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Termux answers no before the variables are looked at, and a variable that is set but empty
// counts as unset.
bool graphical_session() {
  if (is_termux()) return false;
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

void run_on_terminal(App& app, std::string command, const fs::path& root) {
  app.input().terminal_request = ShellRequest{std::move(command), root, false, false, {}, {}};
}

void open_shell(App& app, const fs::path& root) {
  const char* shell = std::getenv("SHELL");
  // An unset, empty or non-UTF-8 SHELL falls back to sh.
  const std::string program = shell != nullptr && *shell != '\0' && is_valid_utf8(shell) ? shell : "sh";
  run_on_terminal(app, shell_quote(program), root);
  record_git_tool_outcome(GitToolOutcome::OpenedShell);
  app.input().status_line = tr("gittool.shell");
}

// The file name of the command's first word, without its extension.
std::string command_name(std::string_view command) {
  std::string_view first = trim_white_space(command);
  first = first.substr(0, first.find_first_of(" \t\n"));
  std::string name = fs::path(std::string(first)).filename().string();
  // Only the last ending goes, and a leading dot is kept: "/opt/my.tool.sh -x" gives "my.tool",
  // and ".tool" stays whole.
  if (std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

void open_tool(App& app, const GitToolCommand& tool, const fs::path& root) {
  app.input().status_line = tr("gittool.opened", {{"name", tool.label}});
  if (!tool.desktop) {
    std::string command = shell_quote(tool.program);
    for (const std::string& a : tool.arguments) command += " " + shell_quote(a);
    run_on_terminal(app, std::move(command), root);
    return;
  }
  ProcessCommand command = host_command(tool.program);
  for (const std::string& a : tool.arguments) command.arg(a);
  command.cwd = root;
  // The "opened" text is already in the status line, so a failed start has to replace it with the
  // error.
  if (Status started = spawn_detached(std::move(command)); !started) app.input().status_line = render(started.error());
  relist_both_panels(app);
}

}  // namespace

void open_git_tool(App& app) {
  fs::path start = app.panels().active_panel().path;
  // From a history place the search starts at the repository it belongs to, not at the panel's own
  // path.
  if (std::optional<HistoryLocation> at = history_location_of(start)) start = at->repository;
  const std::optional<fs::path> root = vcs::find_vcs_marker_folder(start);
  if (!root) {
    app.input().status_line = tr("gittool.no_repo");
    return;
  }
  const bool server_copy = is_folder_at(*root / ".svn") || is_folder_at(*root / "CVS");
  const std::vector<GitTool> tools = known_git_tools(is_termux() ? "android" : "linux");
  const std::string setting(trim_white_space(app.looks().config.git.tool));
  // Points into `tools`, which must stay unchanged while this is used. Case is ignored for ASCII
  // letters, and a blank setting names nothing.
  const GitTool* named = nullptr;
  for (const GitTool& t : tools)
    if (!setting.empty() && ascii_lower(t.label) == ascii_lower(setting)) named = &t;

  // In a Subversion or CVS copy the known git tools are passed over for a shell; only a command
  // line of the user's own still runs there.
  if (server_copy && (setting.empty() || named)) return open_shell(app, *root);
  if (setting.empty()) {
    const bool windows_allowed = graphical_session();
    for (const GitTool& t : tools) {
      // Without a graphical session the desktop tools are skipped, so the first terminal tool that
      // yields a command wins.
      if (t.desktop && !windows_allowed) continue;
      if (std::optional<GitToolCommand> command = git_tool_command(t, *root)) return open_tool(app, *command, *root);
    }
    return open_shell(app, *root);
  }
  if (named) {
    // A tool asked for by name is not swapped for another: when it yields no command, the status
    // line says so.
    if (std::optional<GitToolCommand> command = git_tool_command(*named, *root)) return open_tool(app, *command, *root);
    app.input().status_line = tr("gittool.not_found", {{"name", named->label}});
    return;
  }
  // The user's own command line, "%d" standing for the repository.
  std::string command = setting;
  const std::string dir = shell_quote(to_valid_utf8(root->native()));
  // The search resumes behind the inserted path, so a "%d" within the path itself is left alone
  // and cannot make the loop endless. In "tool -p %d" the mark is at 8; with a quoted path of 6
  // characters the next search starts at 14.
  for (std::size_t at = command.find("%d"); at != std::string::npos; at = command.find("%d", at + dir.size()))
    command.replace(at, 2, dir);
  app.input().status_line = tr("gittool.opened", {{"name", command_name(setting)}});
  run_on_terminal(app, std::move(command), *root);
}

}  // namespace quendral
