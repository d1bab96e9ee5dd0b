/*
 * Edits the user flags of one file through a prompt. flags_command reads the entry under the
 * cursor, checks that its flags can be named and changed, and opens the prompt filled with those
 * now set. The prompt carries a FlagsAnswer with the path, so the answer acts on that file even if
 * the cursor has moved since. answer_flags then splits the text, applies the names as the whole
 * new set and reports in the status line.
 */
#include "app/attributes/flags_start.h"

#include <string>

#include "app/commands/items_label.h"
#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "core/fs/file_flags.h"
#include "core/i18n/render.h"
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

// The flags typed (parted by commas or spaces) are set on the item, the
// others cleared; the status line says which are set now, or why not.
void answer_flags(App& app, const std::filesystem::path& item, const std::string& text) {
  std::vector<std::string> names;
  std::string piece;
  for (char c : text) {
    // A run of separators adds no empty name: in "a, b" the space after the comma finds an empty
    // piece, and the result is "a" and "b".
    if (c == ',' || c == ' ') {
      if (!piece.empty()) names.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) names.push_back(piece);
  std::string name = display_file_name(item);
  Status done = apply_file_flags(item, names);
  if (!done) {
    app.input().status_line = tr("flags.failed", {{"name", name}, {"error", render(done.error())}});
    return;
  }
  std::string joined;
  for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
  // An empty answer is valid: no names means that none stay set, and the line then shows the text
  // for no flags instead of an empty list.
  app.input().status_line = tr("flags.set", {{"name", name}, {"flags", names.empty() ? tr("props.flags_none") : joined}});
}

}  // namespace

void FlagsAnswer::operator()(App& app, const std::string& text) const { answer_flags(app, item, text); }

void flags_command(App& app) {
  const PanelEntry* entry = app.panels().active_panel().current();
  if (!entry || entry->is_parent_row()) return;
  const std::filesystem::path path = entry->path();
  Result<FileFlagView> view = file_flag_names(path);
  // A failed read and a file with no flags to offer get the same message. The failure is tested
  // first because offered is read through the result.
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
  modal::Prompt prompt{tr("action.flags"), tr("flags.prompt", {{"names", joined_by_spaces(offered)}}),
                       joined_by_spaces(set_now), FlagsAnswer{path}};
  prompt.feature = "properties";
  open_modal_prompt(app, std::move(prompt));
}

}  // namespace quendral
