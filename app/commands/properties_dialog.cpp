/*
 * Turns the facts that the properties job read into the text of a dialog and opens it.
 * show_properties_result receives the job's event and chooses between the error's details, the
 * text for several items and the text for one. Both texts are built as a list of label and value
 * rows, in the order they appear on screen, and laid out at the end by aligned_rows, which needs
 * all labels before it can place the first value. Advice about flags and disk images is added
 * below the finished rows.
 */
#include "app/commands/properties_dialog.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "app/commands/details_dialog.h"
#include "app/dialogs/message.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/term/width.h"
#include "app/ui/text_fit.h"
#include "core/archive/disk_image_hint.h"
#include "core/base/utf8.h"
#include "core/config/key_display.h"
#include "core/i18n/render.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "core/text/local_time.h"

namespace quendral {

namespace {

struct PropertyRow {
  std::string label;
  std::string value;
};

// At least four digits: decimal 420 gives "0644" and 2541 gives "4755". A 32-bit number has at
// most eleven octal digits, so the buffer always holds it.
std::string octal_mode(std::uint32_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

void add_zfs_rows(std::vector<PropertyRow>& rows, const ZfsDatasetFacts& z, const KeyTable& keys) {
  rows.push_back({tr("props.dataset"), z.dataset});
  rows.push_back({tr("props.mountpoint"), z.mountpoint});
  rows.push_back({tr("props.compression"),
                  tr("props.compression_value", {{"compression", z.compression}, {"ratio", z.ratio}})});
  rows.push_back({tr("props.space"), tr("props.space_value", {{"used", format_size(z.used)},
                                                               {"free", format_size(z.available)},
                                                               {"referenced", format_size(z.referenced)}})});
  // Zero stands for no limit. With both at zero the row is left out; with one set, the other is
  // shown as none.
  if (z.quota != 0 || z.refquota != 0) {
    auto size_or_none = [](std::uint64_t v) { return v == 0 ? tr("props.none") : format_size(v); };
    rows.push_back({tr("props.quota"), tr("props.quota_value", {{"quota", size_or_none(z.quota)},
                                                                 {"refquota", size_or_none(z.refquota)}})});
  }
  // Tests whether the number is known, not whether it is above zero: a known count of 0 still gets
  // its row. The key's text is empty when the action has no key.
  if (z.snapshots)
    rows.push_back({tr("props.snapshots"),
                    tr("props.snapshots_value", {{"n", std::to_string(*z.snapshots)},
                                                 {"key", display_key_of_action(keys, Action::Snapshots).value_or("")}})});
}

void add_fact_rows(std::vector<PropertyRow>& rows, const std::optional<std::vector<FactRow>>& facts) {
  if (!facts) return;
  for (const auto& f : *facts) rows.push_back({render(f.label), render(f.value)});
}

// The columns of the dialog's text: the message dialog's inner width on an
// 80-column screen, which the hint lines are wrapped to as well.
constexpr std::size_t kTextWidth = 74;

// A value broken into lines of at most `width` columns: after a space or a
// "/" where the value has one within the line (a path breaks between its
// folders), between characters where it has none.
std::vector<std::string> value_lines(std::string_view value, std::size_t width) {
  // Builds one line at a time and remembers the last place it may end. With width 5, "ab cd ef"
  // becomes "ab cd" and "ef": the space after "cd" overflows but is still added, and is stripped
  // when "e" forces the break.
  std::vector<std::string> lines;
  std::string line;
  std::size_t line_width = 0;
  std::size_t cut = 0, cut_width = 0;  // where the line may end, and its width there
  for (std::size_t pos = 0; pos < value.size();) {
    const std::size_t from = pos;
    const char32_t c = term::decode_utf8(value, pos);
    // A negative width, as for characters that cannot be printed, counts as zero, or the cast
    // would make it a huge number.
    const std::size_t w = static_cast<std::size_t>(std::max(term::char_width(c), 0));
    if (line_width + w > width && !line.empty() && c != U' ') {
      // Without a space or "/" in the line, it ends right before the character that does not fit.
      if (cut == 0) cut = line.size(), cut_width = line_width;
      std::string head = line.substr(0, cut);
      while (!head.empty() && head.back() == ' ') head.pop_back();
      lines.push_back(std::move(head));
      // What stood after the cut begins the next line, so its width is what remains; the cut is
      // reset because it counted from the start of the old line.
      line.erase(0, cut);
      line_width -= cut_width;
      cut = cut_width = 0;
      // The carried part may still be too wide together with the next character. With width 5,
      // "/abcd" followed by a character of two columns breaks after "/", and "abcd" plus 2 makes
      // 6, so "abcd" becomes a line of its own.
      if (line_width + w > width && !line.empty()) {
        lines.push_back(std::move(line));
        line.clear();
        line_width = 0;
      }
    }
    if (line.empty() && c == U' ' && !lines.empty()) continue;  // no line starts with the space it broke at
    line.append(value.substr(from, pos - from));
    line_width += w;
    if (c == U' ' || c == U'/') cut = line.size(), cut_width = line_width;
  }
  // An empty value still gives one empty line, so the result is never empty.
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

// The rows as the dialog shows them: the labels padded to the widest, and
// a value too long for its line carried on under the column it starts in.
std::string aligned_rows(const std::vector<PropertyRow>& rows) {
  std::size_t widest = 0;
  for (const auto& r : rows) widest = std::max(widest, term::display_width(r.label));
  // One column separates the widest label from the values. With a widest label of 11, column is 12
  // and values have 62 columns; from a column of 55 on, room is npos and nothing is broken.
  const std::size_t column = widest + 1;
  // A label so wide that its values would have too little room leaves
  // their long lines as they are.
  const std::size_t room = column + 20 <= kTextWidth ? kTextWidth - column : std::string::npos;
  std::string text;
  for (const auto& r : rows) {
    if (!text.empty()) text += '\n';
    text += r.label;
    // Padding is counted in columns on the screen, not in bytes, so labels with accented or wide
    // letters line up too.
    text.append(column - term::display_width(r.label), ' ');
    const std::vector<std::string> lines = value_lines(r.value, room);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text += '\n' + std::string(column, ' ');
      text += lines[i];
    }
  }
  return text;
}

std::size_t item_count(const SelectionProperties& p) { return p.files + p.folders + p.links + p.missing; }

}  // namespace

std::string selection_properties_text(const SelectionProperties& p) {
  std::vector<PropertyRow> rows;
  rows.push_back({tr("dialogs.location"), to_valid_utf8(p.folder.native())});
  // Kinds that do not occur are left out, and the comma is added only once something stands before
  // it.
  std::string kinds;
  auto add_kind = [&](const char* kind, std::size_t n) {
    if (n == 0) return;
    if (!kinds.empty()) kinds += ", ";
    kinds += tr_plural(std::string("props.count.") + kind, n, {{"n", std::to_string(n)}});
  };
  add_kind("file", p.files);
  add_kind("folder", p.folders);
  add_kind("symlink", p.links);
  add_kind("missing", p.missing);
  rows.push_back({tr("dialogs.type"), kinds});
  // file_count belongs to the size and is a different number from files, which counts for the type
  // row and the title.
  rows.push_back({tr("dialogs.size"), format_size(p.size) + " " +
                                          tr_plural("dialogs.in_files", p.file_count, {{"n", std::to_string(p.file_count)}})});
  return aligned_rows(rows);
}

std::string selection_properties_title(const SelectionProperties& p) {
  const std::size_t n = item_count(p);
  return tr_plural("items", n, {{"n", std::to_string(n)}});
}

std::string properties_text(const ItemProperties& p, const KeyTable& keys, bool disk_images_open) {
  std::vector<PropertyRow> rows;
  rows.push_back({tr("dialogs.location"), to_valid_utf8(p.path.parent_path().native())});
  // The kind is part of a translation key, so a new kind needs its own text under "dialogs.kind.";
  // "folder" is also compared with by name below.
  std::string kind = tr("dialogs.kind." + p.kind);
  if (p.link_target) kind += " -> " + to_valid_utf8(*p.link_target);
  rows.push_back({tr("dialogs.type"), kind});

  std::string size;
  // A read problem takes the place of the size. A size that is merely absent is shown as zero.
  if (p.read_problem) {
    size = tr("dialogs.unreadable", {{"why", render(*p.read_problem)}});
  } else {
    size = format_size(p.size.value_or(0));
    if (p.kind == "folder") size += " " + tr_plural("dialogs.in_files", p.file_count, {{"n", std::to_string(p.file_count)}});
  }
  rows.push_back({tr("dialogs.size"), size});
  if (p.modified) rows.push_back({tr("dialogs.modified"), format_local_time(*p.modified)});
  // Owner and permissions appear together or not at all; the names are optional and go before the
  // numbers.
  if (p.mode && p.uid && p.gid) {
    std::string ids = tr("dialogs.owner_ids", {{"uid", std::to_string(*p.uid)}, {"gid", std::to_string(*p.gid)}});
    if (p.owner_names) ids = *p.owner_names + " · " + ids;
    rows.push_back({tr("dialogs.owner"), ids});
    rows.push_back({tr("dialogs.permissions"), octal_mode(*p.mode)});
  }
  if (p.zfs) add_zfs_rows(rows, *p.zfs, keys);
  if (p.package) rows.push_back({tr("props.package"), tr("props.package_tui", {{"name", *p.package}})});
  // Known flags with none set still get a row saying so; the row is missing only when the flags
  // are not known.
  if (p.flags) {
    std::string names;
    for (const auto& n : p.flags->set) names += (names.empty() ? "" : ", ") + n;
    rows.push_back({tr("props.flags"), names.empty() ? tr("props.flags_none") : names});
  }
  add_fact_rows(rows, p.fact_rows);

  // The rows are laid out before the advice is added, so its long sentences have no effect on the
  // column of the values.
  std::string text = aligned_rows(rows);
  if (p.flags) {
    if (p.flags->system_flags) text += "\n\n" + tr("props.flags_system");
    if (p.flags->may_change && p.flags->offered != 0) text += "\n" + tr("props.flags_change_tui");
  }
  if (p.disk_image) {
    auto key = [&](Action a) { return display_key_of_action(keys, a).value_or(""); };
    const std::string hint = render(disk_image_next_steps(disk_images_open, key(Action::Open), key(Action::Settings),
                                                          key(Action::ActionMenu)));
    // This line end and the one before the first hint line together leave a blank line under the
    // rows.
    text += '\n';
    for (const std::string& line : wrap_to_width(hint, kTextWidth)) text += "\n" + line;
  }
  return text;
}

std::string properties_title(const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  return to_valid_utf8(name.empty() ? path.native() : name.native());
}

void show_properties_result(App& app, PropertiesEvent event) {
  auto& status = app.input().status_line;
  // Only the job's own waiting text is cleared; another message that has replaced it meanwhile
  // stays.
  if (status && *status == tr("app.reading_properties")) status.reset();
  Screens& screens = app.screens();
  if (auto* failure = std::get_if<PropertiesFailure>(&event)) {
    open_job_dialog(screens.modal, screens.pending, show_details_dialog(tr("action.properties"), failure->error));
    return;
  }
  if (const auto* several = std::get_if<SelectionProperties>(&event)) {
    open_job_dialog(screens.modal, screens.pending,
                    message_dialog(selection_properties_title(*several), selection_properties_text(*several)));
    return;
  }
  // std::get throws for any other alternative, so a new kind of event needs its own branch above,
  // with its return.
  const auto& p = std::get<ItemProperties>(event);
  open_job_dialog(screens.modal, screens.pending,
                  message_dialog(properties_title(p.path), properties_text(p, app.looks().config.keys,
                                                                    app.looks().config.archive.disk_images)));
}

}  // namespace quendral
