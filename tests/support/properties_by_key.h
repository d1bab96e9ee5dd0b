#pragma once
// Test helpers: the Properties dialog opened with Alt+Enter, as the program
// binds it, on one item of a panel, and the lines of its text.

#include <filesystem>
#include <memory>
#include <string>

#include "app/commands/key_entry.h"
#include "app/dialogs/message.h"
#include "app/program/program_hooks.h"
#include "app/shell/app.h"
#include "app/shell/app_services.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "core/config/config.h"
#include "core/config/key_map.h"

namespace quendral::testing {

// The line of `text` that begins with `label` and a space; empty for none.
inline std::string line_starting(const std::string& text, const std::string& label) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.starts_with(label + " ")) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

// A program with `config` whose jobs run on the calling thread, its active
// panel in `folder` holding "..", and `name` under the cursor when given.
inline std::unique_ptr<App> properties_app(const std::filesystem::path& folder, const std::string& name = {},
                                           Config config = default_config()) {
  Result<KeyMap> keys = build_key_map(config.keys);
  if (!keys) return nullptr;
  auto app = std::make_unique<App>(Looks(std::move(config), std::move(keys).value()), program_app_services());
  app->jobs().set_launcher([](std::function<void()> body) { body(); });
  Panel& panel = app->panels().active_panel();
  panel.path = folder;
  panel.entries.push_back(PanelEntry{.name = "..", .is_dir = true, .place = folder.parent_path().string()});
  if (!name.empty()) {
    panel.entries.push_back(PanelEntry{.name = name, .place = (folder / name).string()});
    panel.cursor = 1;
  }
  return app;
}

// Alt+Enter, and the two turns of the job pump that bring its dialog.
inline void press_alt_enter(App& app) {
  handle_key_event(app, KeyChord{ChordKey::named(ChordKey::Kind::Enter), false, true, false});
  app.jobs().pump(app);
  app.jobs().pump(app);
}

// Alt+Enter on `name` in `folder`, in a program with `config`: the text of
// the properties dialog that opens (empty when none opens).
inline std::string properties_by_key(const std::filesystem::path& folder, const std::string& name,
                                     Config config = default_config()) {
  std::unique_ptr<App> app = properties_app(folder, name, std::move(config));
  if (!app) return {};
  press_alt_enter(*app);
  if (!app->screens().modal) return {};
  const auto* dialog = app->screens().modal->as<modal::Message>();
  return dialog ? dialog->text : std::string();
}

}  // namespace quendral::testing
