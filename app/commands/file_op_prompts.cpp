#include "app/commands/file_op_prompts.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/commands/file_operation_start.h"
#include "app/commands/items_label.h"
#include "app/commands/panel_moves.h"
#include "app/dialogs/prompt.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/fs/expand_tilde.h"
#include "core/i18n/tr.h"
#include "core/text/control_pictures.h"
#include "core/places/archive_suffixes.h"
#include "core/places/pack_formats.h"
#include "core/places/place_refusals.h"
#include "core/places/place_registry.h"
#include "core/platform/state_file.h"
#include "core/text/white_space.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

bool refused_here(App& app) {
  if (auto key = place_refusal_key(app.panels().active_panel().path)) {
    app.input().status_line = tr(*key);
    return true;
  }
  return false;
}

std::string other_folder_text(const App& app) { return to_valid_utf8(app.panels().other_panel().path.native()); }

// The typed text without white space at its ends, broken sequences mended.
std::string trimmed(std::string_view text) { return to_valid_utf8(trim_white_space(text)); }

// A typed path: trimmed; "~" leads to the home folder; relative paths are
// joined to `base`. None for a blank text.
std::optional<fs::path> resolve_typed_path(const fs::path& base, std::string_view text) {
  if (trimmed(text).empty()) return std::nullopt;
  return expand_tilde(base, text);
}

// The folder the answer names: the offered folder itself when its text was
// left as it was (its name may hold bytes the text cannot), else the text.
std::optional<fs::path> typed_or_offered(const fs::path& active, const std::string& text, const fs::path& offered) {
  if (!offered.empty() && text == to_valid_utf8(offered.native())) return offered;
  return resolve_typed_path(active, text);
}

// The name the cursor goes to after moving or renaming one item into the
// active folder: its bytes, as the panel lists them.
std::optional<std::string> name_to_select(const App& app, std::size_t item_count, const fs::path& target) {
  if (item_count != 1) return std::nullopt;
  if (target.parent_path() != app.panels().active_panel().path) return std::nullopt;
  return target.filename().native();
}

// The prompt for the target of a copy, move or extract: the other panel's
// folder offered.
modal::Prompt target_prompt(const App& app, std::string title, modal::Prompt::Answer on_enter) {
  return modal::Prompt{std::move(title), tr("dialog.to"), other_folder_text(app), std::move(on_enter)};
}

void copy_or_move(App& app, bool move) {
  auto items = selected_paths(app.panels().active_panel());
  if (items.empty()) return;
  std::string title = tr(move ? "dialog.move" : "dialog.copy", {{"what", items_label(items)}});
  // `offered`: the folder the field is filled with. A name that is not
  // UTF-8 shows with U+FFFD in the field, so the field's text, left as it
  // was, stands for this path and not for the text.
  const fs::path offered = app.panels().other_panel().path;
  modal::Prompt prompt = target_prompt(app, std::move(title), [items, offered, move](App& app, const std::string& text) {
    auto target = typed_or_offered(app.panels().active_panel().path, text, offered);
    if (!target) return;
    std::optional<std::string> select = move ? name_to_select(app, items.size(), *target) : std::nullopt;
    start_file_operation_with_room_check(app, move ? FileJobKind::Move : FileJobKind::Copy, items, *target,
                                         std::nullopt, std::move(select));
  });
  prompt.verb = tr(move ? "verb.move" : "verb.copy");
  prompt.shows_warning = true;
  prompt.feature = move ? "move_and_rename" : "copy";
  open_modal_prompt(app, std::move(prompt));
}

void answer_rename(App& app, const fs::path& item, const std::string& text) {
  // The real name, whose bytes need not be UTF-8, and the name as the field
  // showed it.
  const std::string old_name = item.filename().native();
  std::string shown = control_pictures(old_name);
  // An Enter on the name as shown renames nothing, also when the real name
  // has white space at its ends that trimming the field would lose.
  if (text == shown) return;
  std::string typed = trimmed(text);
  if (typed.empty() || typed == shown) return;
  std::string new_name = rebuild_renamed(old_name, shown, typed);
  if (new_name == old_name) return;
  auto target = resolve_typed_path(app.panels().active_panel().path, new_name);
  if (!target) return;
  auto select = name_to_select(app, 1, *target);
  start_file_operation(app, FileJobKind::Rename, {item}, *target, std::nullopt, std::move(select));
}

void answer_new_folder(App& app, const std::string& text) {
  auto target = resolve_typed_path(app.panels().active_panel().path, text);
  if (!target) return;
  std::optional<std::string> select;
  fs::path rel = target->lexically_normal().lexically_relative(app.panels().active_panel().path.lexically_normal());
  if (!rel.empty() && *rel.begin() != ".." && *rel.begin() != ".") select = to_valid_utf8(rel.begin()->native());
  start_file_operation(app, FileJobKind::Create, {*target}, {}, std::nullopt, std::move(select));
}

std::string remembered_pack_ending() {
  std::string ending;
  {
    std::lock_guard hold(state_change_lock());
    ending = read_app_state().pack_ending;
  }
  return pack_format_of_name(ending) != nullptr ? ending : ".zip";
}

// The ending of the format the name ends in becomes the one the next pack
// prompt proposes.
void remember_pack_ending(std::string_view name) {
  const PackFormat* format = pack_format_of_name(name);
  if (format == nullptr) return;
  std::lock_guard hold(state_change_lock());
  AppState state = read_app_state();
  if (state.pack_ending == format->endings.front()) return;
  state.pack_ending = std::string(format->endings.front());
  (void)write_app_state(state);
}

// Zip and 7z take a password: it is asked for (twice) before packing.
bool pack_takes_password(std::string_view name) {
  const std::string lower = ascii_lower(name);
  for (std::string_view ending : {".zip", ".jar", ".apk", ".nupkg", ".whl", ".vsix", ".7z", ".7z.001"})
    if (lower.ends_with(ending)) return true;
  return false;
}

// Tab in the pack prompt: the name takes the ending of the next format (the
// previous one with Shift), and the status line says what the format is.
void turn_pack_format(App& app, std::string& field, bool back) {
  field = next_pack_ending(field, back);
  if (const PackFormat* format = pack_format_of_name(field)) {
    const std::string format_key = std::string("archive.format_") + std::string(format->id);  // one key per format
    app.input().status_line = tr(format_key);
  } else {
    app.input().status_line.reset();
  }
}

// The password prompts of a pack into a zip or 7z: the title names the items.
modal::Prompt pack_password_prompt(const std::vector<fs::path>& items, std::string label,
                                   modal::Prompt::Answer on_enter) {
  modal::Prompt prompt{tr("archive.pack_title", {{"what", items_label(items)}}), std::move(label), "",
                       std::move(on_enter)};
  prompt.verb = tr("verb.pack");
  prompt.masked = true;
  prompt.feature = "pack_and_extract";
  return prompt;
}

// The password typed again: the same one packs with it, another one says
// they differ.
void answer_pack_password_again(App& app, const std::vector<fs::path>& items, const fs::path& archive,
                                const std::string& first, const std::string& text) {
  if (text != first) {
    app.input().status_line = tr("archive.pack_mismatch");
    return;
  }
  start_file_operation_with_room_check(app, FileJobKind::Pack, items, archive, first, std::nullopt);
}

// The password: none packs at once, one is asked for again.
void answer_pack_password(App& app, const std::vector<fs::path>& items, const fs::path& archive,
                          const std::string& text) {
  if (text.empty()) {
    start_file_operation_with_room_check(app, FileJobKind::Pack, items, archive, std::nullopt, std::nullopt);
    return;
  }
  open_modal_prompt(app, pack_password_prompt(items, tr("archive.pack_confirm"),
                                              [items, archive, first = text](App& app, const std::string& again) {
                                                answer_pack_password_again(app, items, archive, first, again);
                                              }));
}

// The archive the answer names. `offered` is the name the field was
// filled with, less its ending: while the field still begins with it as
// shown (its ending turned with Tab or typed anew), its own bytes stand
// there, which the text may not hold, and the rest is taken as typed.
std::optional<fs::path> typed_archive(const fs::path& active, const std::string& name, const fs::path& offered) {
  const std::string shown = to_valid_utf8(offered.native());
  if (!offered.empty() && shown != offered.native() && name.starts_with(shown))
    return fs::path(offered.native() + name.substr(shown.size()));
  return resolve_typed_path(active, name);
}

void answer_pack_into(App& app, const std::vector<fs::path>& items, const std::string& text, const fs::path& offered) {
  const std::string name = trimmed(text);
  if (name.empty()) return;
  auto target = typed_archive(app.panels().active_panel().path, name, offered);
  if (!target) return;
  // An archive is packed into a folder on disk, never inside another
  // archive: say so before anything is written.
  if (auto inside = split_at_archive(target->parent_path())) {
    app.input().status_line =
        tr("archive.pack_inside_archive", {{"archive", display_file_name(inside->path.archive)}});
    return;
  }
  remember_pack_ending(name);
  if (!pack_takes_password(name)) {
    start_file_operation_with_room_check(app, FileJobKind::Pack, items, *target, std::nullopt, std::nullopt);
    return;
  }
  open_modal_prompt(app, pack_password_prompt(items, tr("archive.pack_password"),
                                              [items, archive = *target](App& app, const std::string& password) {
                                                answer_pack_password(app, items, archive, password);
                                              }));
}

}  // namespace

std::string pack_stem(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

bool is_extractable_archive(const fs::path& path) { return archive_file(path).has_value(); }

std::string next_pack_ending(std::string_view name, bool back) { return pack_target_name(name, back); }

std::string rebuild_renamed(const std::string& old_name, const std::string& shown, const std::string& typed) {
  // The old name's characters as their bytes: a broken sequence is one of
  // them, shown as U+FFFD.
  std::vector<std::string_view> o;
  for (std::size_t at = 0; at < old_name.size();) {
    const std::size_t n = utf8_character_bytes(old_name, at);
    o.push_back(std::string_view(old_name).substr(at, n));
    at += n;
  }
  std::u32string s = to_code_points(shown), t = to_code_points(typed);
  std::size_t p = 0;
  while (p < s.size() && p < t.size() && s[p] == t[p]) ++p;
  std::size_t shorter = std::min(s.size(), t.size());
  std::size_t suffix = 0;
  while (suffix < shorter - p && s[s.size() - 1 - suffix] == t[t.size() - 1 - suffix]) ++suffix;
  // The shown name has one character per character of the old name (a
  // picture for a control character, U+FFFD for a broken sequence), so
  // positions counted in it are positions in the old name; what the user
  // left alone keeps its bytes.
  p = std::min(p, o.size());
  suffix = std::min(suffix, o.size() - p);
  std::string out;
  for (std::size_t i = 0; i < p; ++i) out += o[i];
  out += from_code_points(t.substr(p, t.size() - p - suffix));
  for (std::size_t i = o.size() - suffix; i < o.size(); ++i) out += o[i];
  return out;
}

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
  modal::Prompt prompt{tr("dialog.rename", {{"what", items_label({item})}}), tr("app.name_label"),
                       control_pictures(to_valid_utf8(e->name)),
                       [item](App& app, const std::string& text) { answer_rename(app, item, text); }};
  prompt.verb = tr("verb.rename");
  prompt.feature = "move_and_rename";
  open_modal_prompt(app, std::move(prompt));
}

void new_folder_command(App& app) {
  if (refused_here(app)) return;
  modal::Prompt prompt{tr("dialog.new_folder"), tr("tui.mkdir_label"), "", answer_new_folder};
  prompt.verb = tr("verb.create");
  prompt.feature = "new_folder";
  open_modal_prompt(app, std::move(prompt));
}

void pack_command(App& app) {
  auto items = selected_paths(app.panels().active_panel());
  if (items.empty()) return;
  // The archive is named with the bytes of the item's name (or the
  // folder's), UTF-8 or not.
  std::string base;
  if (items.size() == 1) {
    base = pack_stem(file_name_bytes(items.front()));
  } else {
    const fs::path& folder = app.panels().active_panel().path;
    base = folder.has_filename() ? file_name_bytes(folder) : std::string();
    if (base.empty() || base == "/") base = "archive";
  }
  const fs::path offered = app.panels().other_panel().path / base;
  // The ending last used is kept with the saved state; a fresh start packs zip.
  const std::string target = offered.native() + remembered_pack_ending();
  // The title is made before the items move into the prompt: the order in
  // which a call's arguments are made is not fixed.
  std::string title = tr("archive.pack_title", {{"what", items_label(items)}});
  modal::Prompt prompt{std::move(title), tr("tui.pack_into"), to_valid_utf8(target),
                       [items = std::move(items), offered](App& app, const std::string& text) {
                         answer_pack_into(app, items, text, offered);
                       }};
  prompt.on_tab = turn_pack_format;
  prompt.verb = tr("verb.pack");
  prompt.shows_warning = true;
  prompt.feature = "pack_and_extract";
  open_modal_prompt(app, std::move(prompt));
}

void extract_command(App& app) {
  std::vector<fs::path> archives;
  for (auto& p : selected_paths(app.panels().active_panel()))
    if (is_extractable_archive(p)) archives.push_back(p);
  if (archives.empty()) {
    app.input().status_line = tr("app.not_archive");
    return;
  }
  std::string title = tr("app.extract", {{"what", items_label(archives)}});
  // The offered folder is taken as it is when its text was left so, as for
  // a copy.
  const fs::path offered = app.panels().other_panel().path;
  modal::Prompt prompt = target_prompt(app, std::move(title), [archives, offered](App& app, const std::string& text) {
    if (auto target = typed_or_offered(app.panels().active_panel().path, text, offered))
      start_file_operation(app, FileJobKind::Extract, archives, *target, std::nullopt, std::nullopt);
  });
  prompt.verb = tr("verb.extract");
  prompt.feature = "pack_and_extract";
  open_modal_prompt(app, std::move(prompt));
}

}  // namespace quendral
