/*
 * Builds the message dialog that shows configuration mistakes and, on Enter, opens the
 * configuration file in the external editor at the given line.
 */
#include "app/commands/config_problems.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "app/commands/external_editor.h"
#include "app/dialogs/message.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "core/i18n/tr.h"
#include "core/platform/program_folders.h"

namespace quendral {

Modal config_problems_dialog(std::string text, std::uint64_t line) {
  modal::Message m;
  m.title = tr("config.refused_title");
  m.text = std::move(text);
  std::string verb = tr("config.open_at", {{"line", std::to_string(line)}});
  m.hints = tr("dialog.keys", {{"verb", verb}, {"cancel", tr("common.close")}});
  m.feature = "configuration";
  // Only the line number is captured. The path is looked up when Enter is pressed, and if there is
  // none the status line says so instead of an editor starting.
  m.on_enter = [line](App& app) {
    if (std::optional<std::filesystem::path> config = config_file_path())
      launch_external_editor(app, *config, line);
    else
      app.input().status_line = tr("err.no_config_folder");
  };
  return Modal(std::move(m));
}

}  // namespace quendral
