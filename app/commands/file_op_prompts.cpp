#include "app/commands/file_op_prompts.h"

#include <array>
#include <mutex>

#include "app/commands/items_label.h"
#include "app/commands/prompt_answers.h"
#include "app/commands/panel_moves.h"
#include "app/shell/app.h"
#include "core/base/utf8.h"
#include "core/i18n/tr.h"
#include "core/places/archive_suffixes.h"
#include "core/places/pack_formats.h"
#include "core/platform/state_file.h"
#include "core/places/place_refusals.h"
#include "app/dialogs/prompt.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"

namespace quendral {

namespace fs = std::filesystem;
namespace pp = modal::purpose;

namespace {

bool refused_here(App& app) {
  if (auto key = place_refusal_key(app.panels().active_panel().path)) {
    app.input().status_line = tr(*key);
    return true;
  }
  return false;
}

std::string other_folder_text(const App& app) { return to_valid_utf8(app.panels().other_panel().path.native()); }

void copy_or_move(App& app, bool move) {
  auto items = selected_paths(app.panels().active_panel());
  if (items.empty()) return;
  std::string title = tr(move ? "dialog.move" : "dialog.copy", {{"what", items_label(items)}});
  const fs::path other = app.panels().other_panel().path;
  if (move)
    open_modal_prompt(app, std::move(title), tr("dialog.to"), other_folder_text(app), pp::MoveTo{std::move(items), other});
  else
    open_modal_prompt(app, std::move(title), tr("dialog.to"), other_folder_text(app), pp::CopyTo{std::move(items), other});
}

}  // namespace

std::string pack_stem(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

bool is_extractable_archive(std::string_view name) { return offered_for_extraction(name); }

void copy_command(App& app) { copy_or_move(app, false); }

void move_command(App& app) {
  if (refused_here(app)) return;
  copy_or_move(app, true);
}

void rename_command(App& app) {
  if (refused_here(app)) return;
  const PanelEntry* e = app.panels().active_panel().current();
  if (!e || e->is_parent_row()) return;
  fs::path item = e->path();
  open_modal_prompt(app, tr("dialog.rename", {{"what", items_label({item})}}), tr("app.name_label"),
                    control_pictures(to_valid_utf8(e->name)), pp::Rename{item});
}

void new_folder_command(App& app) {
  if (refused_here(app)) return;
  open_modal_prompt(app, tr("dialog.new_folder"), tr("tui.mkdir_label"), "", pp::NewFolder{});
}

namespace {

std::string remembered_pack_ending() {
  std::string ending;
  {
    std::lock_guard hold(state_change_lock());
    ending = read_app_state().pack_ending;
  }
  return pack_format_of_name(ending) != nullptr ? ending : ".zip";
}

}  // namespace

void pack_command(App& app) {
  auto items = selected_paths(app.panels().active_panel());
  if (items.empty()) return;
  std::string base;
  if (items.size() == 1) {
    base = pack_stem(display_file_name(items.front()));
  } else {
    const fs::path& folder = app.panels().active_panel().path;
    base = folder.has_filename() ? display_file_name(folder) : std::string();
    if (base.empty() || base == "/") base = "archive";
  }
  // The ending last used is kept with the saved state; a fresh start packs zip.
  fs::path target = app.panels().other_panel().path / (base + remembered_pack_ending());
  // The title is made before the items move into the prompt: the order in
  // which a call's arguments are made is not fixed.
  std::string title = tr("archive.pack_title", {{"what", items_label(items)}});
  open_modal_prompt(app, std::move(title), tr("tui.pack_into"), to_valid_utf8(target.native()),
                    pp::PackInto{std::move(items)});
}

void extract_command(App& app) {
  std::vector<fs::path> archives;
  for (auto& p : selected_paths(app.panels().active_panel()))
    if (is_extractable_archive(p.filename().native())) archives.push_back(p);
  if (archives.empty()) {
    app.input().status_line = tr("app.not_archive");
    return;
  }
  std::string title = tr("app.extract", {{"what", items_label(archives)}});
  open_modal_prompt(app, std::move(title), tr("dialog.to"), other_folder_text(app), pp::ExtractTo{std::move(archives)});
}

}  // namespace quendral
