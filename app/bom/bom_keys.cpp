/*
 * Turns key presses into changes of the bill view. BomScreen::key passes a chord to bom_view_keys,
 * which deals with search, filters and switches itself and leaves the movement keys to tree_keys
 * or sunburst_keys. These work on the BomView alone; whatever needs the App comes back as an
 * Outcome that BomScreen::key carries out. After a change to filters, expanded nodes or the
 * comparison, build_bom_view_tree has to run before the rows are used again.
 */
#include <algorithm>

#include "app/bom/bom_screen.h"
#include "app/bom/bom_work.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "app/shell/view_edit.h"
#include "core/base/utf8.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/fs/relative_path.h"

namespace quendral {
namespace {

using namespace bom;
using K = ChordKey::Kind;

// Digit n picks the nth entry, so this order must stay the same as kTallyOrder in the drawing,
// which prints the digits.
constexpr PolicyStatus kRatingKeys[] = {PolicyStatus::Broken,     PolicyStatus::Disallowed, PolicyStatus::Deprecated,
                                        PolicyStatus::Unknown,    PolicyStatus::Acceptable, PolicyStatus::Safe,
                                        PolicyStatus::NotRated};

// What a key asks of the screen beyond the view itself; file in KeyResult is filled in for
// ShowFile only.
enum class Outcome { Stay, Close, ShowSource, ShowFile, CompareWithOther, Regroup };

struct KeyResult {
  Outcome outcome = Outcome::Stay;
  std::filesystem::path file;
};

// Falls back to row 0 when the cursor's node is no longer among the rows, for instance after a
// filter has hidden it.
std::size_t cursor_row(const BomView& view) {
  for (std::size_t i = 0; i < view.rows.size(); ++i)
    if (view.rows[i].kind == view.cursor.kind && view.rows[i].node == view.cursor.node) return i;
  return 0;
}

// Opens every ancestor before the rebuild, as a node below a closed one would get no row for the
// cursor to stand on.
void show_node_in_tree(BomView& view, std::uint32_t node) {
  for (auto up = view.assessed.tree.parents[node]; up; up = view.assessed.tree.parents[*up]) view.expanded.insert(*up);
  view.cursor = {RowKind::Node, node};
  view.details_scroll = 0;
  build_bom_view_tree(view);
}

// Both switches depend on a comparison, so they are cleared with it; changes_only left on would go
// on filtering with no key to turn it off but 0.
void stop_comparing(BomView& view) {
  view.comparison.reset();
  view.changes_only = false;
  view.show_removed = false;
  build_bom_view_tree(view);
}

// Where the file a node names lies next to the bill, if it does: only a
// path below the bill's folder, never through "..".
std::optional<std::filesystem::path> next_to_bom(const BomView& view, const std::string& relative) {
  const std::filesystem::path folder = view.path.parent_path();
  // A bill path without a folder part gives no place to look from.
  if (folder.empty()) return std::nullopt;
  return join_relative_path_safely(folder, relative);
}

// The children with a weight above 0, in tree order, which are the ones the keys can step to.
std::vector<std::uint32_t> sunburst_children(const BomView& view, const std::vector<double>& weights, std::uint32_t node) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t c : view.assessed.tree.children[node])
    if (weights[c] > 0) out.push_back(c);
  return out;
}

// Moves two things: the cursor, which is the node in focus, and view.zoom, the node the picture is
// centred on.
KeyResult sunburst_keys(BomView& view, const KeyChord& key) {
  const BomTree& tree = view.assessed.tree;
  // The weights are masked only when filtered nodes are hidden; when they are merely dimmed, the
  // keys can still reach them.
  const bool masked = view.hide && (filter_active(view) || view.changes_only);
  const std::vector<double> weights = sunburst_weights(tree, masked ? &view.visible : nullptr);
  const std::uint32_t f = view.cursor.node;
  auto focus = [&](std::uint32_t node) { view.cursor = {RowKind::Node, node}; };
  switch (key.key.kind) {
    case K::Enter:
      // A node without weighted children cannot be zoomed into, as there would be nothing to show
      // around it.
      if (!sunburst_children(view, weights, f).empty()) {
        view.zoom = f;
        view.details_scroll = 0;
      }
      break;
    case K::Backspace:
      if (auto up = tree.parents[view.zoom]) {
        // The focus goes to the old centre before zoom moves to its parent; the other way round it
        // would land on the parent.
        focus(view.zoom);
        view.zoom = *up;
      }
      view.details_scroll = 0;
      break;
    case K::Up:
      // When the cursor stands on the centre, the zoom climbs along with it, so that the focus
      // does not leave the picture.
      if (f == view.zoom && tree.parents[view.zoom]) view.zoom = *tree.parents[view.zoom];
      if (auto up = tree.parents[f]) focus(*up);
      view.details_scroll = 0;
      break;
    case K::Down: {
      auto children = sunburst_children(view, weights, f);
      if (!children.empty()) focus(children.front());
      view.details_scroll = 0;
      break;
    }
    case K::Left:
    case K::Right: {
      if (auto up = tree.parents[f]) {
        auto siblings = sunburst_children(view, weights, *up);
        auto at = std::find(siblings.begin(), siblings.end(), f);
        // A node whose own weight is 0 is not among its siblings here, and the cursor then stays
        // put.
        if (at != siblings.end()) {
          const std::size_t m = siblings.size(), j = static_cast<std::size_t>(at - siblings.begin());
          // Wraps round at both ends. Adding m first keeps the unsigned index from going below 0:
          // with 3 siblings, Left from 0 gives (0 + 3 - 1) % 3 = 2.
          focus(siblings[key.key.kind == K::Right ? (j + 1) % m : (j + m - 1) % m]);
        }
      }
      view.details_scroll = 0;
      break;
    }
    default: break;
  }
  return {};
}

// Needs at least one row, since the row under the cursor is read before the key is looked at.
KeyResult tree_keys(BomView& view, const KeyChord& key) {
  const std::size_t n = view.rows.size();
  const std::size_t i = cursor_row(view);
  auto go = [&](std::ptrdiff_t to) {
    // Holds the target inside the list, so PageUp from row 4 asks for -11 and lands on row 0.
    to = std::clamp<std::ptrdiff_t>(to, 0, static_cast<std::ptrdiff_t>(n) - 1);
    view.cursor = {view.rows[static_cast<std::size_t>(to)].kind, view.rows[static_cast<std::size_t>(to)].node};
    view.details_scroll = 0;
  };
  const auto at = static_cast<std::ptrdiff_t>(i);
  const BomViewRow row = view.rows[i];
  const auto& children = view.assessed.tree.children;
  switch (key.key.kind) {
    case K::Up: go(at - 1); break;
    case K::Down: go(at + 1); break;
    case K::PageUp: go(at - 15); break;
    case K::PageDown: go(at + 15); break;
    case K::Home: go(0); break;
    case K::End: go(static_cast<std::ptrdiff_t>(n) - 1); break;
    case K::Right:
      if (row.kind != RowKind::Node || children[row.node].empty()) break;
      // The first press of Right opens a closed node and leaves the cursor there; the next one
      // steps to the row below.
      if (is_node_open(view, row.node)) {
        go(at + 1);
      } else {
        view.expanded.insert(row.node);
        build_bom_view_tree(view);
      }
      break;
    case K::Left:
      // Left goes from a More row to the node it belongs to, closes an open node, and otherwise
      // climbs to the parent. Node 0 is not closed this way.
      if (row.kind == RowKind::More) {
        view.cursor = {RowKind::Node, row.node};
      } else if (row.node != 0 && is_node_open(view, row.node)) {
        view.expanded.erase(row.node);
        build_bom_view_tree(view);
      } else if (auto up = view.assessed.tree.parents[row.node]) {
        view.cursor = {RowKind::Node, *up};
      }
      break;
    case K::Enter: {
      if (row.kind == RowKind::More) {
        // A node without an entry starts from kMaxChildrenShown, so the first press shows twice
        // that many children and the second three times.
        auto [slot, fresh] = view.shown_counts.try_emplace(row.node, kMaxChildrenShown);
        slot->second += kMaxChildrenShown;
        build_bom_view_tree(view);
        break;
      }
      const BomItem& item = view_node(view, row.node);
      // Enter opens the first occurrence that lies below the bill's folder, then tries the group's
      // path, and only without either opens or closes the node.
      for (const Occurrence& o : item.occurrences)
        if (auto file = next_to_bom(view, o.location)) return {Outcome::ShowFile, *file};
      if (item.group_path)
        if (auto file = next_to_bom(view, *item.group_path)) return {Outcome::ShowFile, *file};
      if (!children[row.node].empty()) {
        // erase returns 0 when the node was not in the set, which means it was closed and is now
        // to be opened.
        if (!view.expanded.erase(row.node)) view.expanded.insert(row.node);
        build_bom_view_tree(view);
      }
      break;
    }
    default: break;
  }
  return {};
}

// A typed character as the view reads it: a letter in upper case under Shift.
char32_t typed(const KeyChord& key) {
  char32_t c = key.key.code;
  // Commands are matched in lower case, so outside the search a letter typed with Shift does
  // nothing.
  if (key.shift && c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  return c;
}

KeyResult bom_view_keys(BomView& view, const KeyChord& key, bool is_quit) {
  const bool plain_char = key.key.kind == K::Char && !key.ctrl && !key.alt;
  // The search takes every key first, so that digits, command letters and even the quit key can be
  // typed into it. The tree is rebuilt after each one, which filters while typing.
  if (view.editing_search) {
    if (plain_char) append_utf8(view.filters.search, typed(key));
    else if (key.key.kind == K::Backspace) pop_last_character(view.filters.search);
    else if (key.key.kind == K::Enter || key.key.kind == K::Esc || key.key.kind == K::Tab || key.key.kind == K::Down)
      view.editing_search = false;
    build_bom_view_tree(view);
    return {};
  }
  if (key.key.kind == K::Esc || is_quit) return {Outcome::Close, {}};
  if (key.key.kind == K::Tab) {
    view.sunburst = !view.sunburst;
    // The sunburst may have led the cursor below closed nodes, so they are opened on the way back
    // to the tree.
    if (!view.sunburst) show_node_in_tree(view, view.cursor.node);
    return {};
  }
  if (key.key.kind == K::F && key.key.code == 3) return {Outcome::ShowSource, {}};
  if (key.key.kind == K::Char) {
    // Characters with Ctrl or Alt stop here and neither run a command nor reach the movement keys.
    if (!plain_char) return {};
    const char32_t c = typed(key);
    if (c >= U'1' && c <= U'7') {
      const PolicyStatus status = kRatingKeys[c - U'1'];
      // Toggles the rating: pressing 3 takes index 2, Deprecated, out of the set if it was there
      // and puts it in otherwise.
      if (!view.filters.ratings.erase(status)) view.filters.ratings.insert(status);
      build_bom_view_tree(view);
    } else if (c == U's') {
      return {Outcome::ShowSource, {}};
    } else if (c == U'/') {
      view.editing_search = true;
    } else if (c == U'0') {
      // Resetting filters clears the ratings and the search text together; the kind and the
      // changes switch are kept outside it and need their own reset.
      view.filters = {};
      view.kind_filter = 0;
      view.changes_only = false;
      build_bom_view_tree(view);
    } else if (c == U'k') {
      view.kind_filter = (view.kind_filter + 1) % kKindFilterCount;
      build_bom_view_tree(view);
    } else if (c == U'h') {
      view.hide = !view.hide;
      build_bom_view_tree(view);
    } else if (c == U'm') {
      return {Outcome::Regroup, {}};
    } else if (c == U'c') {
      // A failure message is held as a comparison too, so c clears it just as it ends a real one.
      if (!view.comparison) return {Outcome::CompareWithOther, {}};
      stop_comparing(view);
    } else if (c == U'n') {
      if (view.comparison) {
        view.changes_only = !view.changes_only;
        build_bom_view_tree(view);
      }
    } else if (c == U'r') {
      if (view.comparison) view.show_removed = !view.show_removed;
    } else if (c == U'd') {
      // The sum is an int, so it cannot wrap before min holds it at the 16-bit limit.
      view.details_scroll = static_cast<std::uint16_t>(std::min(view.details_scroll + 3, 0xffff));
    } else if (c == U'u') {
      // Stops at 0: from 5 it goes to 2, and from 2 to 0.
      view.details_scroll = static_cast<std::uint16_t>(view.details_scroll > 3 ? view.details_scroll - 3 : 0);
    }
    return {};
  }
  return view.sunburst ? sunburst_keys(view, key) : tree_keys(view, key);
}

// Compares part by part, so doubled slashes make no difference. The disk is not asked, so two
// links to one file count as different.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The grouping after `mode` among those the bill offers, wrapping round.
GroupingMode next_grouping(const BomDocument& document, GroupingMode mode) {
  const auto modes = available_grouping_modes(document);
  auto at = std::find(modes.begin(), modes.end(), mode);
  // A mode that is not offered counts as the first one, hence index 1. The list must not be empty,
  // because of the modulo; with three modes the last steps to (2 + 1) % 3 = 0.
  return at == modes.end() ? modes[1 % modes.size()] : modes[(static_cast<std::size_t>(at - modes.begin()) + 1) % modes.size()];
}

// The m key steps on from the grouping last asked for, so that every press
// counts while the view is grouped anew.
void group_anew(App& app, modal::BomScreen& screen) {
  const GroupingMode asked = asked_grouping(screen);
  const GroupingMode next = next_grouping(screen.view.assessed.document, asked);
  // With a single grouping on offer the next one equals the one asked for, and no work is started.
  if (next != asked) start_bom_regroup(app, screen, next);
}

void compare_with_other(App& app, modal::BomScreen& screen) {
  // c again before the comparison came: it is let go, as c stops one shown.
  if (drop_coming_comparison(screen)) return;
  BomView& view = screen.view;
  const PanelEntry* entry = app.panels().other_panel().current();
  // Only a file in the other panel that is not this bill itself can be compared.
  if (entry && !entry->is_dir && !entry->is_parent_row() && !same_path(entry->path(), view.path)) {
    start_bom_compare(app, screen, entry->path());
    return;
  }
  // The message is stored as the comparison's outcome, so it appears in the comparison line.
  view.comparison = BomComparison{std::string(), std::nullopt, Message("tui.bom.no_other")};
  build_bom_view_tree(view);
}

}  // namespace

// Carries out what the view's keys asked for and tells the caller whether the screen stays, leaves
// or goes behind.
KeyAnswer modal::BomScreen::key(App& app, const KeyChord& chord) {
  const auto bound = app.looks().key_map.find(chord);
  // Quit is looked up in the key map, so it follows the user's own binding.
  const bool is_quit = bound != app.looks().key_map.end() && bound->second == Action::Quit;
  KeyResult result = bom_view_keys(view, chord, is_quit);
  switch (result.outcome) {
    case Outcome::Stay: return KeyAnswer::Stay;
    case Outcome::Close: return KeyAnswer::Leave;
    case Outcome::ShowFile:
      show_item_in_panel(app, result.file);
      return KeyAnswer::Leave;
    case Outcome::CompareWithOther:
      compare_with_other(app, *this);
      return KeyAnswer::Stay;
    case Outcome::Regroup:
      group_anew(app, *this);
      return KeyAnswer::Stay;
    case Outcome::ShowSource:
      // A viewer set in the config is only written into the command line with the bill's path, and
      // the screen stays. Without one, the file is opened by view_file_command and this screen
      // goes behind it.
      if (auto viewer = app.looks().config.viewer) {
        prefill_command_line(app, *viewer, view.path);
        return KeyAnswer::Stay;
      }
      view_file_command(app, view.path);
      return KeyAnswer::Behind;
  }
  return KeyAnswer::Stay;
}

KeyAnswer modal::BomScreen::close(App& app) {
  // The quit key and Esc close the view, unless a search is being typed.
  if (!view.editing_search) return KeyAnswer::Leave;
  // During a search the close request is passed on as Esc, which ends the typing and keeps the
  // view open.
  KeyChord esc{ChordKey::named(K::Esc)};
  return key(app, esc);
}

}  // namespace quendral
