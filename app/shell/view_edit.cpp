#include "app/shell/view_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "app/shell/app.h"
#include "core/base/error.h"
#include "core/base/utf8.h"
#include "core/config/key_display.h"
#include "core/i18n/render.h"
#include "core/index/index_file_report.h"
#include "core/i18n/tr.h"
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

// What the built-in views need before they take the screen: a file that
// can be opened for reading. The views load it themselves.
Status readable_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::os(errno);
  struct stat st {};
  int err = ::fstat(fd, &st) == 0 ? (S_ISDIR(st.st_mode) ? EISDIR : 0) : errno;
  ::close(fd);
  if (err) return Error::os(err);
  return {};
}

std::string failure_text(const fs::path& path, const Error& error) {
  return to_valid_utf8(path.native()) + ": " + render(error);
}

// Shows the dialog the viewer was opened from again, or nothing.
void go_back(App& app, std::unique_ptr<Modal> back) {
  if (back)
    app.modal = std::move(*back);
  else
    app.modal.reset();
}

// The built-in viewer on the file as it stands; when it cannot be opened
// the status line says why.
void open_viewer(App& app, const fs::path& path, std::unique_ptr<Modal> back) {
  if (Status opened = readable_file(path); !opened) {
    app.status_line = failure_text(path, opened.error());
    go_back(app, std::move(back));
    return;
  }
  app.modal = Modal(modal::Viewer{std::move(back)});
}

}  // namespace

std::optional<std::string> configured_editor(const App& app) {
  if (auto editor = app.config.configured_editor()) return editor;
  if (auto visual = env_text("VISUAL")) return visual;
  return env_text("EDITOR");
}

std::string pager_from_env() { return env_text("PAGER").value_or("less"); }

void run_program_on_file(App& app, std::string_view program, const fs::path& path) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::string command = std::string(program) + " " + shell_quote(to_valid_utf8(path.native()));
  app.terminal_request = ShellRequest{std::move(command), std::move(folder), false, false};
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

void view_file_command(App& app, const fs::path& path, std::unique_ptr<Modal> back) {
  // The key hints the viewer shows, once it draws them.
  [[maybe_unused]] auto edit_key = display_key_of_action(app.config.keys, Action::Edit);
  [[maybe_unused]] auto view_key = display_key_of_action(app.config.keys, Action::View);
  // The name index and the search store mean nothing as bytes: a report
  // about them is viewed in their place.
  if (auto report = index_file_report(path)) {
    auto written = disk_report_text(path, *report, [](const Message& m) { return render(m); });
    if (!written) {
      app.status_line = render(written.error());
      go_back(app, std::move(back));
      return;
    }
    open_viewer(app, *written, std::move(back));
    return;
  }
  open_viewer(app, path, std::move(back));
}

void open_builtin_editor(App& app, const fs::path& path, std::optional<std::uint64_t> line) {
  (void)line;  // the editor places its cursor once it keeps its lines
  if (Status opened = readable_file(path); !opened) {
    app.status_line = failure_text(path, opened.error());
    app.modal.reset();
    return;
  }
  app.modal = Modal(modal::Editor{});
}

void edit_file_command(App& app, Action action, const fs::path& path) {
  if (action == Action::View) {
    if (auto viewer = app.config.configured_viewer())
      run_program_on_file(app, *viewer, path);
    else
      view_file_command(app, path);
    return;
  }
  auto editor = configured_editor(app);
  if (editor && action == Action::Edit) {
    if (auto missing = find_command_program(*editor)) {
      app.status_line = tr("edit.not_found", {{"name", *missing}});
      return;
    }
    run_program_on_file(app, *editor, path);
    return;
  }
  open_builtin_editor(app, path);
}

}  // namespace quendral
