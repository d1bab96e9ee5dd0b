#include "app/attributes/flags_start.h"

#include <string>

#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "core/fs/file_flags.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

std::string joined_by_spaces(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ' ';
    out += name;
  }
  return out;
}

}  // namespace

void flags_command(App& app) {
  const PanelEntry* entry = app.panels().active_panel().current();
  if (!entry || entry->is_parent_row()) return;
  const std::filesystem::path path = entry->path();
  Result<FileFlagView> view = file_flag_names(path);
  if (!view.ok() || view->offered.empty()) {
    app.input().status_line = tr("flags.not_here");
    return;
  }
  if (!view->may_change) {
    app.input().status_line = tr("flags.not_owner", {{"name", entry->name.str()}});
    return;
  }
  std::vector<std::string> offered, set_now;
  for (const UserFlagState& flag : view->offered) {
    offered.push_back(flag.name);
    if (flag.set) set_now.push_back(flag.name);
  }
  open_modal_prompt(app, tr("action.flags"), tr("flags.prompt", {{"names", joined_by_spaces(offered)}}),
                    joined_by_spaces(set_now), modal::purpose::Flags{path});
}

}  // namespace quendral
