/*
 * Turns keys pressed in the Space view into changes of its state or into a command.
 * space_view_command changes focus, cursors, selection and zoom itself, and hands back what needs
 * the rest of the program; while a measurement runs it answers only to closing. SpaceView::key
 * then carries the command out: it measures again, shows an item in the panel, or passes a file to
 * the viewer, the editor or the delete dialog with the view kept to return to. Zooming drops the
 * layout, and the keys that need tiles or lists do nothing until there is one again.
 */
#include <sys/stat.h>

#include <memory>
#include <utility>

#include "app/commands/dialog_keys.h"
#include "app/commands/file_operation_start.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/open_item.h"
#include "app/shell/screens.h"
#include "app/shell/view_edit.h"
#include "app/space/space_job.h"
#include "app/space/space_view.h"
#include "core/config/key_chord.h"

namespace quendral {
namespace {

// Meant to run past the end of a list: clamp_index brings the sum back to the first or last row,
// and adding a cursor to it stays far from overflow.
constexpr long long kListEnds = 1LL << 62;
constexpr long long kListPage = 15;

// Matches node and kind together, because a small-files tile carries the number of its folder,
// which can have a tile too. The pointer leads into the layout and is dead once that is reset.
const SpaceCell* selected_cell(const modal::SpaceView& view) {
  if (!view.layout || view.selected_kind == kNoCell) return nullptr;
  for (const SpaceCell& cell : view.layout->cells)
    if (cell.node == view.selected_node && static_cast<std::uint8_t>(cell.kind) == view.selected_kind) return &cell;
  return nullptr;
}

void clear_selection(modal::SpaceView& view) {
  view.selected_node = 0;
  view.selected_kind = kNoCell;
}

void select(modal::SpaceView& view, const SpaceCell& cell) {
  view.selected_node = cell.node;
  view.selected_kind = static_cast<std::uint8_t>(cell.kind);
}

// Shift is let through, since many keyboards need it to type a '+'.
bool is_plain_char(const KeyChord& key, char32_t c) {
  return key.key.kind == ChordKey::Kind::Char && key.key.code == c && !key.ctrl && !key.alt;
}

std::size_t& focused_cursor(modal::SpaceView& view) {
  return view.focus == SpaceFocus::Types ? view.type_cursor : view.largest_cursor;
}

std::size_t focused_count(const modal::SpaceView& view) {
  if (!view.layout) return 0;
  return view.focus == SpaceFocus::Types ? view.layout->types.size() : view.layout->largest.size();
}

void move_list_cursor(modal::SpaceView& view, long long by) {
  const std::size_t count = focused_count(view);
  std::size_t& cursor = focused_cursor(view);
  // With the cursor at 3 in a list of 10, a page up gives -12 and lands on 0, a page down gives 18
  // and lands on 9.
  cursor = clamp_index(static_cast<long long>(cursor) + by, count == 0 ? 0 : count - 1);
}

void switch_focus(modal::SpaceView& view, bool backwards) {
  static constexpr SpaceFocus kForward[] = {SpaceFocus::Types, SpaceFocus::Largest, SpaceFocus::Map};
  static constexpr SpaceFocus kBackward[] = {SpaceFocus::Largest, SpaceFocus::Map, SpaceFocus::Types};
  // The tables are indexed by the enum's value, so they must follow its order Map, Types, Largest.
  // Tab goes that way round and Shift+Tab the other.
  const auto at = static_cast<std::size_t>(view.focus);
  view.focus = backwards ? kBackward[at] : kForward[at];
  // Going back to the map leaves shown_list at the list focused last.
  if (view.focus != SpaceFocus::Map) view.shown_list = view.focus;
}

SpaceCommand enter(modal::SpaceView& view) {
  if (!view.tree) return {};
  switch (view.focus) {
    case SpaceFocus::Map: {
      const SpaceCell* cell = selected_cell(view);
      if (!cell) return {};
      switch (cell->kind) {
        case CellKind::File: return {SpaceCommand::Kind::GoTo, path_of_node(*view.tree, cell->node)};
        case CellKind::OtherDisk:
          // The path has to be built before the resets: the cell lies in the layout and its node
          // is an index into the tree. The folder becomes the root of the next measurement, hence
          // zoom 0.
          view.folder = path_of_node(*view.tree, cell->node);
          view.tree.reset();
          view.layout.reset();
          view.highlight.reset();
          clear_selection(view);
          view.zoom = 0;
          return {SpaceCommand::Kind::Measure, {}};
        case CellKind::SmallFiles: zoom_in(view); return {};
        case CellKind::Folder: return {};
      }
      return {};
    }
    case SpaceFocus::Types: {
      if (!view.layout || view.layout->types.empty()) {
        view.highlight.reset();
        return {};
      }
      const std::string& extension = view.layout->types[view.type_cursor].extension;
      // Enter on the type already highlighted takes the highlight off again.
      if (view.highlight == extension)
        view.highlight.reset();
      else
        view.highlight = extension;
      return {};
    }
    case SpaceFocus::Largest:
      if (!view.layout || view.layout->largest.empty()) return {};
      return {SpaceCommand::Kind::GoTo, path_of_node(*view.tree, view.layout->largest[view.largest_cursor])};
  }
  return {};
}

}  // namespace

// max is the greatest index allowed, not a count. Negative values are dealt with first, since the
// unsigned cast would make them huge.
std::size_t clamp_index(long long value, std::size_t max) {
  if (value <= 0) return 0;
  return static_cast<unsigned long long>(value) > max ? max : static_cast<std::size_t>(value);
}

// With the Types list focused, the file selected in the map still counts. In the map only File
// tiles give a path, so view, edit and delete do nothing on the other kinds.
std::optional<std::string> selected_path(const modal::SpaceView& view) {
  if (!view.tree) return std::nullopt;
  if (view.focus == SpaceFocus::Largest && view.layout) {
    if (view.layout->largest.empty()) return std::nullopt;
    return path_of_node(*view.tree, view.layout->largest[view.largest_cursor]);
  }
  if (const SpaceCell* cell = selected_cell(view); cell && cell->kind == CellKind::File)
    return path_of_node(*view.tree, cell->node);
  return std::nullopt;
}

void zoom_out(modal::SpaceView& view) {
  if (!view.tree || view.zoom == 0) return;
  // Node 0 is the root, where the check above stops the climb.
  view.zoom = view.tree->nodes[view.zoom].parent;
  view.layout.reset();
  clear_selection(view);
}

// Goes down one level towards the selection, not straight to it. With the zoom on A and a file
// A/B/C/f selected, the walk climbs f, C, B; B's parent is A, so B is shown next. A file directly
// in the zoomed folder gives no target.
void zoom_in(modal::SpaceView& view) {
  if (!view.tree || view.selected_kind == kNoCell) return;
  const SpaceTree& tree = *view.tree;
  const SpaceIndex selected = view.selected_node;  // for small files, the folder they lie in
  if (selected == view.zoom) return;
  std::optional<SpaceIndex> target;
  for (SpaceIndex at = selected;; at = tree.nodes[at].parent) {
    if (tree.nodes[at].parent == view.zoom && at != 0) {
      if (tree.nodes[at].is_folder) target = at;
      break;
    }
    // The root was reached without passing the zoomed folder, so the selection lies elsewhere:
    // jump to it directly if it is a folder.
    if (at == 0) {
      if (tree.nodes[selected].is_folder) target = selected;
      break;
    }
  }
  if (!target || *target == view.zoom) return;
  view.zoom = *target;
  view.layout.reset();
}

// Looks for a neighbour by probing a point half a unit beyond the middle of the selected tile's
// edge, and selects the tile found there. When nothing lies there, the selection stays.
void move_selection(modal::SpaceView& view, int dx, int dy) {
  if (!view.layout) return;
  const std::vector<SpaceCell>& cells = view.layout->cells;
  const SpaceCell* from = selected_cell(view);
  // With no selected tile in this layout, the first arrow only picks a starting tile, whatever its
  // direction.
  if (!from) {
    clear_selection(view);
    for (const SpaceCell& cell : cells)
      if (cell.kind != CellKind::Folder) {
        select(view, cell);
        break;
      }
    return;
  }
  float px = from->x + from->w / 2, py = from->y + from->h / 2;
  // For a tile with x 10 and w 4, going right probes 14.5 and going left 9.5.
  if (dx > 0) px = from->x + from->w + 0.5f;
  if (dx < 0) px = from->x - 0.5f;
  if (dy > 0) py = from->y + from->h + 0.5f;
  if (dy < 0) py = from->y - 0.5f;
  auto contains = [](const SpaceCell& cell, float x, float y) {
    return cell.x <= x && x < cell.x + cell.w && cell.y <= y && y < cell.y + cell.h;
  };
  // A point no tile covers lies on a folder's header row (its tiles fill
  // the rest of its frame). Going up, the header is the top of a folder the
  // selection lies in: look on above it. Any other way, the folder's own
  // tiles lie below its header: take the top one under the point, so that
  // the arrows reach into every folder.
  for (std::size_t step = 0; step <= cells.size(); ++step) {
    // The search runs from the back, so of several folders covering the point the one listed last
    // becomes the frame.
    const SpaceCell* frame = nullptr;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it)
      if (contains(*it, px, py)) {
        if (it->kind != CellKind::Folder) {
          select(view, *it);
          return;
        }
        if (!frame) frame = &*it;
      }
    if (!frame) return;
    if (dy < 0) {
      // The new point is above this frame, so the same folder cannot match again and one step for
      // each cell is enough.
      py = frame->y - 0.5f;
      continue;
    }
    const SpaceCell* below = nullptr;
    for (const SpaceCell& cell : cells)
      if (cell.kind != CellKind::Folder && cell.x <= px && px < cell.x + cell.w && cell.y >= py &&
          cell.y < frame->y + frame->h && (!below || cell.y < below->y))
        below = &cell;
    if (below) select(view, *below);
    return;
  }
}

SpaceCommand space_view_command(modal::SpaceView& view, const KeyChord& key, std::optional<Action> action) {
  using Kind = ChordKey::Kind;
  // Comes before the test of run, so that a result that is already there is taken up before the
  // key is judged.
  view.take_result();
  if (view.run) {
    if (key.key.kind == Kind::Esc || action == Action::Quit) {
      view.run->progress.stop.store(true);
      return {SpaceCommand::Kind::Close, {}};
    }
    return {};
  }
  if (key.key.kind == Kind::Esc) {
    // The first Esc only clears the highlight and the next one closes; the Quit action closes at
    // once.
    if (view.highlight) {
      view.highlight.reset();
      return {};
    }
    return {SpaceCommand::Kind::Close, {}};
  }
  if (action == Action::Quit) return {SpaceCommand::Kind::Close, {}};
  if (key.key.kind == Kind::Tab) {
    switch_focus(view, key.shift);
    return {};
  }
  if (key.key.kind == Kind::Backspace) {
    zoom_out(view);
    return {};
  }
  if (is_plain_char(key, '+') || is_plain_char(key, '=')) {
    if (view.focus == SpaceFocus::Map) zoom_in(view);
    return {};
  }
  if (is_plain_char(key, '-')) {
    zoom_out(view);
    return {};
  }
  // Tested after the fixed keys, so an action bound to Tab, Backspace, '+', '=' or '-' does not
  // get this far.
  if (action == Action::Delete || action == Action::View || action == Action::Edit) {
    if (auto path = selected_path(view)) return {SpaceCommand::Kind::Run, *path, *action};
    return {};
  }
  if (action == Action::Refresh) return {SpaceCommand::Kind::Measure, {}};
  const bool in_map = view.focus == SpaceFocus::Map;
  switch (key.key.kind) {
    case Kind::Enter: return enter(view);
    case Kind::Up: in_map ? move_selection(view, 0, -1) : move_list_cursor(view, -1); break;
    case Kind::Down: in_map ? move_selection(view, 0, 1) : move_list_cursor(view, 1); break;
    case Kind::Left:
      if (in_map) move_selection(view, -1, 0);
      break;
    case Kind::Right:
      if (in_map) move_selection(view, 1, 0);
      break;
    // In the map these keys move nothing: the map has no rows to page through.
    case Kind::Home:
      if (!in_map) move_list_cursor(view, -kListEnds);
      break;
    case Kind::End:
      if (!in_map) move_list_cursor(view, kListEnds - 1);
      break;
    case Kind::PageUp:
      if (!in_map) move_list_cursor(view, -kListPage);
      break;
    case Kind::PageDown:
      if (!in_map) move_list_cursor(view, kListPage);
      break;
    default: break;
  }
  return {};
}

namespace modal {

// Acts as an Esc press, so with a highlight set it clears that and the view stays open.
KeyAnswer SpaceView::close(App& app) {
  (void)app;
  note.reset();
  const SpaceCommand command = space_view_command(*this, KeyChord{ChordKey::named(ChordKey::Kind::Esc)}, std::nullopt);
  return command.kind == SpaceCommand::Kind::Close ? KeyAnswer::Leave : KeyAnswer::Stay;
}

KeyAnswer SpaceView::key(App& app, const KeyChord& key) {
  note.reset();
  SpaceCommand command = space_view_command(*this, key, action_of_key(app, key));
  switch (command.kind) {
    case SpaceCommand::Kind::Stay: return KeyAnswer::Stay;
    case SpaceCommand::Kind::Close: return KeyAnswer::Leave;
    case SpaceCommand::Kind::Measure: start_space_measurement(app, *this); return KeyAnswer::Stay;
    case SpaceCommand::Kind::GoTo: show_item_in_panel(app, command.path); return KeyAnswer::Leave;
    case SpaceCommand::Kind::Run: break;
  }
  // The screen that runs the command on the file has the view to come back
  // to: the viewer takes it back when it closes; edit and delete set it
  // aside until they are done, and a file that is gone then leaves the map.
  if (command.action == Action::View) {
    view_file_command(app, command.path, std::make_unique<Modal>(std::move(*this)));
    return KeyAnswer::Leave;
  }
  if (command.action == Action::Edit) {
    // Kept for comparison, so that words already on the line are not taken for the editor's
    // refusal.
    const std::optional<std::string> said = app.input().status_line;
    edit_file_command(app, Action::Edit, command.path);
    // No editor came and the status line says why ("Not text: …", an
    // editor program that is missing): the map stays, with the reason on
    // its own status row.
    if (!app.screens().modal && app.input().status_line && app.input().status_line != said) {
      take_note(*app.input().status_line);
      app.input().status_line.reset();
      return KeyAnswer::Stay;
    }
  }
  // From here on the view is moved from, so only app and the local command may be used. That is
  // why the editor's refusal, which needs the view itself, is handled above.
  app.screens().set_aside = SetAside{Modal(std::move(*this)), [path = command.path](Modal& back) {
                                       if (auto* view = back.as<SpaceView>()) view->come_back(path);
                                     }};
  if (command.action == Action::Delete) confirm_delete_dialog(app, {std::filesystem::path(command.path)}, false);
  return KeyAnswer::Leave;
}

void SpaceView::come_back(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link whose target is missing still counts as present.
  if (::lstat(path.c_str(), &st) == 0 || !tree) return;
  if (!prune_space_path(*tree, path)) return;
  // The lists, selection and layout were made from the tree before the pruning, so they are
  // dropped together.
  root_lists.reset();
  selected_node = 0;
  selected_kind = kNoCell;
  layout.reset();
}

}  // namespace modal
}  // namespace quendral
