/*
 * Turns the text of a confirmed prompt into the action that its purpose value stands for.
 * apply_dialog_answer picks the branch; typed paths are resolved against a panel's folder, and the
 * work then goes to a file job, a panel or the status line. Nothing is kept here between prompts:
 * packing with a password runs through up to three of them, and the items, the archive and the
 * first password travel inside the purpose of the next one. Renaming works on the name as shown,
 * with pictures for control characters, and maps the edit back onto the real name.
 */
#include "app/commands/prompt_answers.h"

#include "app/shell/open_item.h"

#include <mutex>
#include <system_error>
#include <variant>

#include "app/commands/branch_commands.h"
#include "app/commands/checksum_menus.h"
#include "app/commands/file_operation_start.h"
#include "app/commands/items_label.h"
#include "app/commands/panel_moves.h"
#include "app/commands/view_or_edit.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/fs/expand_tilde.h"
#include "core/fs/file_flags.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/places/pack_formats.h"
#include "core/platform/state_file.h"
#include "core/places/place_registry.h"
#include "core/text/unicode_case.h"
#include "core/text/white_space.h"
#include "app/dialogs/prompt.h"

namespace quendral {

namespace fs = std::filesystem;
namespace pp = modal::purpose;

namespace {

// The typed text without white space at its ends, broken sequences mended.
std::string trimmed(std::string_view text) { return to_valid_utf8(trim_white_space(text)); }

// Lower case the same in every language, so that a typed "*.INI" marks
// "setup.ini" also where the language maps "I" to a dotless i.
std::u32string lower_points(const std::string& text) { return to_code_points(lower_case(text)); }

// The name the cursor goes to after moving or renaming one item into the active folder.
std::optional<std::string> name_to_select(const App& app, std::size_t item_count, const fs::path& target) {
  if (item_count != 1) return std::nullopt;
  // Only the path texts are compared, so a target in a subfolder or in another folder gives no
  // name and the cursor is not sent to a row that this listing lacks.
  if (target.parent_path() != app.panels().active_panel().path) return std::nullopt;
  return to_valid_utf8(target.filename().native());
}

void answer_rename(App& app, const fs::path& item, const std::string& text) {
  std::string old_name = to_valid_utf8(item.filename().native());
  std::string shown = control_pictures(old_name);
  // An Enter on the name as shown renames nothing, also when the real name
  // has white space at its ends that trimming the field would lose.
  if (text == shown) return;
  // Trimming comes after the exact comparison above, and the second comparison catches a name that
  // differs from the shown one only by white space typed around it.
  std::string typed = trimmed(text);
  if (typed.empty() || typed == shown) return;
  // From here on the real name counts: control characters that the user left alone at either end
  // are put back, and an edit that leads to the same name starts no job.
  std::string new_name = rebuild_renamed(old_name, shown, typed);
  if (new_name == old_name) return;
  // The new name is resolved like any typed path, so one with a folder in it leads out of the
  // active folder; name_to_select then gives nothing to select.
  auto target = resolve_typed_path(app.panels().active_panel().path, new_name);
  if (!target) return;
  auto select = name_to_select(app, 1, *target);
  start_file_operation(app, FileJobKind::Rename, {item}, *target, std::nullopt, std::move(select));
}

void answer_new_folder(App& app, const std::string& text) {
  auto target = resolve_typed_path(app.panels().active_panel().path, text);
  if (!target) return;
  std::optional<std::string> select;
  // Only the first part of the new path is a row of the active panel: "a/b" typed in /home/u
  // creates /home/u/a/b and selects "a". A path that starts with ".." lies outside the panel, and
  // "." is the panel's folder itself, so neither selects anything. Both sides are normalized
  // first, so that "x/../a" yields "a".
  fs::path rel = target->lexically_normal().lexically_relative(app.panels().active_panel().path.lexically_normal());
  if (!rel.empty() && *rel.begin() != ".." && *rel.begin() != ".") select = to_valid_utf8(rel.begin()->native());
  start_file_operation(app, FileJobKind::Create, {*target}, {}, std::nullopt, std::move(select));
}

void answer_go_to(App& app, unsigned side, const std::string& text) {
  // The base is the folder of the side that the prompt was opened for, which need not be the
  // active panel.
  auto target = resolve_typed_path(app.panels()[side].path, text);
  if (!target) return;
  go_to_folder(app, side, std::move(*target), [](const fs::path& checked) {
    return tr("status.not_dir", {{"dir", to_valid_utf8(checked.native())}});
  });
}

// Space, semicolon and comma separate patterns, so "*.ini; *.txt" gives two and the empty piece
// between ";" and the space is dropped. A name is hit when one pattern matches it. Text with
// separators alone gives no pattern and leaves the marks as they were. A space in a name can be
// matched with "?" or "*", since it cannot be typed within a pattern.
void answer_mark_group(App& app, bool mark, const std::string& text) {
  std::u32string lowered = lower_points(text);
  std::vector<std::u32string> patterns;
  std::u32string piece;
  for (char32_t c : lowered) {
    if (c == U' ' || c == U';' || c == U',') {
      if (!piece.empty()) patterns.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) patterns.push_back(piece);
  Panel& panel = app.panels().active_panel();
  for (const PanelEntry& e : panel.entries) {
    // Folders and the ".." row keep their state, whatever the pattern, both when marking and when
    // unmarking.
    if (e.is_dir || e.is_parent_row()) continue;
    std::u32string name = lower_points(to_valid_utf8(e.name));
    bool hit = false;
    for (const auto& p : patterns)
      if (glob_matches(p, name)) {
        hit = true;
        break;
      }
    if (!hit) continue;
    if (mark)
      panel.marks.insert(e.path());
    else
      panel.marks.erase(e.path());
  }
  // The loop changes the set of marks directly, so the total size must be counted anew once it is
  // done.
  recount_marked_size(panel);
}

// The names are split at commas and spaces. Blank text gives an empty list, which is still applied
// and, on success, reported with the text for no flags. On failure the status line carries the
// error in place of the list.
void answer_flags(App& app, const fs::path& item, const std::string& text) {
  std::vector<std::string> names;
  std::string piece;
  for (char c : text) {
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
  app.input().status_line = tr("flags.set", {{"name", name}, {"flags", names.empty() ? tr("props.flags_none") : joined}});
}

}  // namespace

// None tells the callers that there is no target, and they return without starting a job.
std::optional<fs::path> resolve_typed_path(const fs::path& base, std::string_view text) {
  if (trimmed(text).empty()) return std::nullopt;
  return expand_tilde(base, text);
}

std::string control_pictures(std::string_view name) {
  std::u32string cps = to_code_points(name);
  // Each character is replaced by exactly one, so the length in characters stays the same, which
  // rebuild_renamed depends on. A tab, 0x09, becomes U+2409; DEL needs its own case because the
  // same sum would give U+247F.
  for (char32_t& c : cps) {
    if (c < 0x20)
      c = 0x2400 + c;
    else if (c == 0x7F)
      c = 0x2421;
  }
  return from_code_points(cps);
}

// Keeps the longest common start and end of the shown and typed names from the old name, and takes
// only the middle from the typed one. With a tab as the second character of "a?b.txt" (shown as
// its picture) and "b" changed to "c", p is 2 and suffix is 4: the result is "a" and the real tab,
// then "c", then ".txt".
std::string rebuild_renamed(const std::string& old_name, const std::string& shown, const std::string& typed) {
  std::u32string o = to_code_points(old_name), s = to_code_points(shown), t = to_code_points(typed);
  std::size_t p = 0;
  while (p < s.size() && p < t.size() && s[p] == t[p]) ++p;
  // The common end may not reach into the common start. For "aa" shortened to "a", p is 1 and
  // shorter is 1, so suffix stays 0; a suffix of 1 would take the length t.size() - p - suffix
  // below zero, and it is unsigned.
  std::size_t shorter = std::min(s.size(), t.size());
  std::size_t suffix = 0;
  while (suffix < shorter - p && s[s.size() - 1 - suffix] == t[t.size() - 1 - suffix]) ++suffix;
  // The shown name has one picture per control character of the old name,
  // so positions counted in it are positions in the old name.
  std::u32string out = o.substr(0, p);
  out += t.substr(p, t.size() - p - suffix);
  out += o.substr(o.size() - suffix);
  return from_code_points(out);
}

// Walks both texts once and goes back only to the newest star, so no recursion is needed. For
// "*.ini" and "a.b.ini" the first "." matches, "b" fails against "i", and the star takes in more
// of the name until ".ini" fits at the end.
bool glob_matches(std::u32string_view pattern, std::u32string_view name) {
  std::size_t p = 0, n = 0, star = std::u32string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      // The star first stands for no characters at all; star and mark record where to resume if
      // that turns out too short.
      star = p++;
      mark = n;
    } else if (star != std::u32string_view::npos) {
      // The newest star takes one more character, and the pattern after it is tried again from
      // there. mark grows each time, so the loop ends.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  // The name is used up here; a pattern with anything but stars left over asks for more characters
  // than the name has.
  return p == pattern.size();
}

namespace {

// The folder the answer names: the offered folder itself when its text was
// left as it was (its name may hold bytes the text cannot), else the text.
std::optional<fs::path> typed_or_offered(const fs::path& active, const std::string& text, const fs::path& offered) {
  // An empty offered folder means there was no offer, and the text is then resolved like any
  // other.
  if (!offered.empty() && text == to_valid_utf8(offered.native())) return offered;
  return resolve_typed_path(active, text);
}

}  // namespace

namespace {

// The ending of the format the name ends in becomes the one the next pack
// prompt proposes.
void remember_pack_ending(std::string_view name) {
  const PackFormat* format = pack_format_of_name(name);
  if (format == nullptr) return;
  // The lock spans reading, changing and writing, because the whole state is written back and a
  // change made in between would be lost.
  std::lock_guard hold(state_change_lock());
  AppState state = read_app_state();
  // The format's first ending stands for all of its endings; the file is not written when that one
  // is already stored.
  if (state.pack_ending == format->endings.front()) return;
  state.pack_ending = std::string(format->endings.front());
  (void)write_app_state(state);
}

// Zip and 7z take a password: it is asked for (twice) before packing.
bool pack_takes_password(std::string_view name) {
  // Lower-casing lets "Backup.ZIP" count as a zip. The first part of a split archive needs its own
  // entry, as "x.7z.001" does not end in ".7z".
  const std::string lower = ascii_lower(name);
  for (std::string_view ending : {".zip", ".jar", ".apk", ".nupkg", ".whl", ".vsix", ".7z", ".7z.001"})
    if (lower.ends_with(ending)) return true;
  return false;
}

void answer_pack_into(App& app, std::vector<fs::path> items, const fs::path& active, const std::string& text) {
  const std::string name = trimmed(text);
  if (name.empty()) return;
  auto target = resolve_typed_path(active, name);
  if (!target) return;
  // The ending is remembered before a password is asked for, so it stays even when the next prompt
  // is cancelled.
  remember_pack_ending(name);
  if (!pack_takes_password(name)) {
    start_file_operation_with_room_check(app, FileJobKind::Pack, std::move(items), *target, std::nullopt,
                                         std::nullopt);
    return;
  }
  // The title is made first, because items is moved into the purpose in the next statement.
  std::string title = tr("archive.pack_title", {{"what", items_label(items)}});
  open_modal_prompt(app, std::move(title), tr("archive.pack_password"), "",
                    pp::PackPassword{std::move(items), std::move(*target)});
}

}  // namespace

// The purpose is taken by value so that the branches can move items and paths out of it. The text
// arrives untrimmed: each branch decides on that itself, and for passwords white space counts.
void apply_dialog_answer(App& app, modal::PromptPurpose purpose, const std::string& text) {
  const fs::path active = app.panels().active_panel().path;
  if (auto* copy = std::get_if<pp::CopyTo>(&purpose)) {
    if (auto target = typed_or_offered(active, text, copy->offered))
      start_file_operation_with_room_check(app, FileJobKind::Copy, std::move(copy->items), *target, std::nullopt, std::nullopt);
  } else if (auto* move = std::get_if<pp::MoveTo>(&purpose)) {
    if (auto target = typed_or_offered(active, text, move->offered)) {
      // The number of items must be read before they are moved into the job below.
      auto select = name_to_select(app, move->items.size(), *target);
      start_file_operation_with_room_check(app, FileJobKind::Move, std::move(move->items), *target, std::nullopt,
                                           std::move(select));
    }
  } else if (auto* extract = std::get_if<pp::ExtractTo>(&purpose)) {
    if (auto target = resolve_typed_path(active, text))
      start_file_operation(app, FileJobKind::Extract, std::move(extract->items), *target, std::nullopt,
                           std::nullopt);
  } else if (auto* pack = std::get_if<pp::PackInto>(&purpose)) {
    answer_pack_into(app, std::move(pack->items), active, text);
  } else if (auto* first = std::get_if<pp::PackPassword>(&purpose)) {
    // An empty first password means packing without one, so no confirmation is asked for.
    if (text.empty()) {
      start_file_operation_with_room_check(app, FileJobKind::Pack, std::move(first->items), first->archive,
                                           std::nullopt, std::nullopt);
    } else {
      std::string title = tr("archive.pack_title", {{"what", items_label(first->items)}});
      open_modal_prompt(app, std::move(title), tr("archive.pack_confirm"), "",
                        pp::PackConfirm{std::move(first->items), std::move(first->archive), text});
    }
  } else if (auto* confirm = std::get_if<pp::PackConfirm>(&purpose)) {
    // The two entries must agree exactly; otherwise no job starts, the items are dropped with the
    // purpose and only the status line tells of it.
    if (text == confirm->first_password) {
      start_file_operation_with_room_check(app, FileJobKind::Pack, std::move(confirm->items), confirm->archive,
                                           std::move(confirm->first_password), std::nullopt);
    } else {
      app.input().status_line = tr("archive.pack_mismatch");
    }
  } else if (auto* again = std::get_if<pp::OperationPassword>(&purpose)) {
    if (text.empty()) return;
    // Starts the job of the stored kind with the same items and target, this time with the
    // password.
    start_file_operation(app, static_cast<FileJobKind>(again->job_kind), std::move(again->items), again->target,
                         text, std::nullopt);
  } else if (auto* rename = std::get_if<pp::Rename>(&purpose)) {
    answer_rename(app, rename->item, text);
  } else if (std::holds_alternative<pp::NewFolder>(purpose)) {
    answer_new_folder(app, text);
  } else if (auto* branch = std::get_if<pp::NewBranch>(&purpose)) {
    answer_new_branch(app, std::move(branch->work_tree), std::move(branch->from), text);
  } else if (auto* go = std::get_if<pp::GoTo>(&purpose)) {
    answer_go_to(app, go->side, text);
  } else if (auto* group = std::get_if<pp::MarkGroup>(&purpose)) {
    answer_mark_group(app, group->mark, text);
  } else if (auto* flags = std::get_if<pp::Flags>(&purpose)) {
    answer_flags(app, flags->item, text);
  } else if (auto* size = std::get_if<pp::PartSize>(&purpose)) {
    answer_part_size(app, std::move(size->file), text);
  } else if (auto* locked = std::get_if<pp::ArchivePassword>(&purpose)) {
    open_locked_archive(app, locked->side, locked->path, text);
  } else if (auto* member = std::get_if<pp::MemberPassword>(&purpose)) {
    if (text.empty()) return;
    // The password belongs to the innermost archive the member lies in.
    if (auto place = split_at_archive(member->path)) {
      const PlaceProvider& archives = *place->provider;
      // Cutting off the last part leaves the path of what holds the member: "x/inner.zip/f.txt"
      // becomes "x/inner.zip". A member without a slash lies directly in the outer archive, and
      // the path becomes empty.
      const std::size_t slash = place->path.member.rfind('/');
      place->path.member = slash == std::string::npos ? std::string() : place->path.member.substr(0, slash);
      auto inner = archives.resolve_nested_archive_path(place->path, true);
      // view_archive_member is not handed the password, so it has to be stored with the provider
      // first. Without a nested archive it is stored for the outer one.
      archives.remember_archive_password(inner ? inner->archive : place->path.archive, text);
    }
    view_archive_member(app, member->path);
  }
  // The media answers come with their
  // commands; until then their prompts close without effect.
}

}  // namespace quendral
