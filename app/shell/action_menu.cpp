/*
 * Decides which actions suit the current selection, in what order they are listed, and how actions
 * and items are worded. offered_actions walks the groups in menu order and keeps the actions that
 * `offered` accepts for the given SelectionFacts; it touches neither the panels nor the disk. The
 * text helpers replace control characters and undecodable bytes, so that file names can be shown
 * in a terminal.
 */
#include "app/shell/action_menu.h"

#include <array>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/modal.h"
#include "app/shell/panel_selection.h"
#include "app/term/width.h"
#include "core/config/key_display.h"
#include "core/fs/file_kinds.h"
#include "core/fs/undo_list.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "app/shell/action_label.h"
#include "core/base/path_prefix.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/session.h"

namespace quendral {

namespace {

using G = ActionGroup;

// Indexed by the numeric value of Action, so the entries must stay in the order of that enum. An
// action inserted in the middle needs its group at the same position, or every later action moves
// into its neighbour's group. Too many entries fail to compile, but too few do not: the rest are
// filled with the zero value.
constexpr std::array<G, kActionCount> kGroups = {
    G::Moving,   G::Moving,   G::Moving,   G::Moving,   G::Moving,   G::Moving,   G::Moving,    // open … home
    G::Moving,   G::Moving,   G::Moving,   G::Moving,   G::Moving,   G::Moving,                 // end … edit_path
    G::Panels,   G::Panels,   G::Panels,   G::Panels,   G::Panels,   G::Panels,                 // switch_panel … toggle_panels
    G::Panels,   G::Panels,   G::Panels,   G::Panels,   G::Panels,   G::Panels,                 // new_tab … toggle_sidebar
    G::Panels,   G::Panels,   G::Panels,   G::Panels,   G::Panels,   G::Panels,                 // sort_name … columns
    G::Panels,   G::Panels,                                                                      // space_view, compare_folders
    G::Marking,  G::Marking,  G::Marking,  G::Marking,  G::Marking,                             // mark … invert_marks
    G::App,                                                                                      // action_menu
    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,                  // copy … new_folder
    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,                  // clip_copy … compare_files
    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,     // batch_rename … package
    G::Archives, G::Archives, G::Archives,                                                       // extract, pack, disk_images
    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,     // searchable_pdf … export_kicad
    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,    G::Files,     // make_checksums … scan_viruses
    G::Search,   G::Search,   G::Search,   G::Search,   G::Search,   G::Search,                 // search … long_files
    G::Git,      G::Git,      G::Git,      G::Git,      G::Git,      G::Git,      G::Git,       // history … new_branch
    G::Git,      G::Git,                                                                        // git_tool, git_config
    G::Viewing,  G::Viewing,  G::Viewing,  G::Viewing,  G::Viewing,  G::Viewing,                // view … copy_path
    G::App,                                                                                      // user_menu
    G::Viewing,  G::Viewing,                                                                    // notes, chess
    G::App,      G::App,      G::App,      G::App,      G::App,      G::App,                    // help … quit
};

bool is_in(PlaceClass place, std::initializer_list<PlaceClass> places) {
  for (auto p : places)
    if (p == place) return true;
  return false;
}

// A pure test on the facts. An action without a case is not offered, so a new one stays out of the
// list until it gets a rule here.
bool offered(Action a, const SelectionFacts& f) {
  using A = Action;
  // Files and folders together; zero means the facts cover no item, which some actions below
  // require or accept.
  const std::uint64_t n = f.files + f.folders;
  const bool one = n == 1, cursor = f.cursor_only, plain = f.place == PlaceClass::Plain;
  // Places whose contents can be changed: ordinary folders and archives. Actions limited to
  // `plain` are not offered inside archives.
  const bool here = is_in(f.place, {PlaceClass::Plain, PlaceClass::Archive});
  switch (a) {
    // A file listed in the history cannot be opened this way, but a folder there can.
    case A::Open: return one && cursor && !(f.files == 1 && f.place == PlaceClass::History);
    case A::SameDir:
    case A::SwapPanels:
    case A::TogglePanels: return n == 0;
    case A::SpaceView: return plain;
    case A::CompareFolders: return f.place != PlaceClass::Branches;
    case A::Copy: return n >= 1 && f.place != PlaceClass::Branches;
    case A::Move:
    case A::Delete: return n >= 1 && here;
    case A::NewFolder: return here;
    case A::Rename: return one && cursor && here;
    case A::Properties: return one && plain && cursor;
    case A::CompareFiles:
      // Either the single file under the cursor, or exactly two marked items that are both files.
      // Two marks on a file and a folder give `files` 1 and fail.
      return (plain || f.place == PlaceClass::Snapshot) &&
             ((one && f.files == 1 && cursor) || (f.marked == 2 && f.files == 2));
    case A::Replace: return plain;
    case A::Attrs:
    case A::MakeChecksums:
    case A::ScanViruses: return plain && n >= 1;
    case A::Snapshots:
      // In an ordinary folder this takes no item or one folder under the cursor; in a snapshot the
      // selection does not matter. Both need ZFS.
      return f.on_zfs && ((plain && (n == 0 || (f.folders == 1 && cursor))) || f.place == PlaceClass::Snapshot);
    case A::Package: return plain && one && f.outside_user_places && cursor && f.files == 1;
    case A::SearchablePdf: return plain && f.pdfs >= 1;
    case A::ConvertMedia: return plain && f.media >= 1;
    case A::EditPictures: return plain && f.pictures >= 1;
    case A::ConvertGeodata: return plain && f.geodata >= 1;
    case A::ExportModel: return plain && f.scad >= 1;
    case A::ConvertEbook: return plain && f.ebooks >= 1;
    case A::ExportKicad: return plain && f.kicad >= 1;
    case A::VerifyChecksums: return one && cursor && f.checksum_lists == 1 && (plain || f.place == PlaceClass::Snapshot);
    case A::SplitFile: return one && f.files == 1 && cursor && plain;
    case A::JoinParts: return plain && f.split_parts == 1 && one && cursor;
    case A::AdocPdf: return plain && f.asciidoc >= 1;
    case A::DrawioExport: return plain && f.drawio >= 1;
    case A::Extract: return plain && f.archives >= 1;
    case A::Pack: return plain && n >= 1;
    case A::DiskImages: return plain && f.closed_disk_images >= 1;
    case A::Search:
    case A::SearchText:
    case A::Ask: return true;
    // Folders are accepted only with `whisper` set, while a recording counts by itself.
    case A::Transcribe: return plain && (f.recordings >= 1 || (f.whisper && f.folders >= 1));
    case A::LongFiles: return one && f.folders == 1 && cursor && plain;
    case A::History: return plain && f.in_working_copy && (n == 0 || (one && cursor));
    case A::HistoryAll:
    case A::HistoryUpstream:
      // Unlike plain History, these two stay available within the history listing, where they do
      // not depend on the selection.
      return f.place == PlaceClass::History || (plain && f.in_working_copy && (n == 0 || (one && cursor)));
    case A::Branches:
    case A::Worktrees:
    case A::GitTool:
    case A::GitConfig: return plain && f.in_working_copy;
    case A::SwitchBranch: return one && f.place == PlaceClass::Branches && cursor;
    case A::NewBranch: return f.place == PlaceClass::Branches;
    case A::View: return one && cursor && f.files == 1;
    case A::Edit:
    case A::EditHere: return one && f.files == 1 && cursor && plain;
    case A::PreviewWith: return plain && f.convertible == 1 && one && cursor;
    case A::CopyPath: return one && plain && cursor;
    case A::Chess: return one && cursor && f.readable == 1 && here;
    case A::Features:
    case A::Settings: return true;
    default: return false;
  }
}

// Bytes that are not UTF-8 become U+FFFD.
std::string lossy_utf8(std::string_view text) {
  std::string out;
  // The loop has no step of its own: decode_utf8 advances `pos`, and has to do so on bad bytes too
  // for the loop to end.
  for (std::size_t pos = 0; pos < text.size();) append_utf8(out, term::decode_utf8(text, pos));
  return out;
}

}  // namespace

ActionGroup action_group(Action action) { return kGroups[static_cast<std::size_t>(action)]; }


// For Undo the label names what would be undone, taken from the newest entry at the back of the
// list. An empty list or an entry without a description falls back to the ordinary label.
std::string action_menu_label(const App& app, Action action) {
  if (action == Action::Undo && !app.session().undo_list.empty()) {
    std::string what = render(describe_undo_entry(app.session().undo_list.back()));
    if (!what.empty()) return tr("undo.menu", {{"what", what}});
  }
  return action_label(action);
}

std::vector<Action> offered_actions(const SelectionFacts& facts) {
  // The groups appear in this order, and within a group the order of all_actions() holds. Marking
  // is not listed, so its actions never come out of here; a new group has to be added to be seen.
  static constexpr std::array<G, 8> kMenuOrder = {G::Moving, G::App,      G::Viewing, G::Files,
                                                  G::Archives, G::Search, G::Git,     G::Panels};
  std::vector<Action> out;
  for (G group : kMenuOrder)
    for (Action a : all_actions())
      if (action_group(a) == group && !is_desktop_only(a) && offered(a, facts)) out.push_back(a);
  return out;
}

// One path is quoted by name; any other number, zero included, becomes a count.
std::string items_label(const std::vector<std::filesystem::path>& paths) {
  if (paths.size() == 1) {
    std::filesystem::path name = paths.front().filename();
    // A path ending in a slash has an empty filename, so the name is taken one level up: "a/b/"
    // gives "b".
    if (name.empty()) name = paths.front().parent_path().filename();
    // Decoding comes first: a stray byte such as 0x9b turns into U+FFFD, whereas printable_text
    // would let it pass, as it recognises that control only in its two-byte form.
    return "\"" + printable_text(lossy_utf8(name.native())) + "\"";
  }
  return tr_plural("items", paths.size());
}

// Replaces each control character with one "?", so text cannot carry escape sequences to the
// terminal: ESC followed by "[31m" becomes "?[31m". Tabs and line breaks are replaced too. The
// result is never longer than the input, so the reserved size is enough.
std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) {
      out += '?';
      // U+0080 to U+009F are controls as well, encoded as 0xc2 and a byte from 0x80 to 0x9f. The
      // pair gives a single "?", and 0xc2 0xa0, the no-break space, is kept.
      ++i;
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += '?';
      i += 2;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  return out;
}

std::string replace_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays, also at the end of the text,
    // where the bounds check keeps the look-ahead inside it.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace quendral
