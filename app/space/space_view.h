#pragma once
// The Space view: a folder measured on the space pool and shown as a
// treemap coloured by file family, beside its By type list and its largest
// files. Its keys zoom, move from tile to tile, light up one extension, go
// to a file in the panel, or view, edit or delete a file and come back to
// the same map, made smaller by what was deleted without measuring again.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/modal.h"
#include "core/config/action.h"
#include "core/space/space_queries.h"
#include "core/space/space_tree.h"
#include "core/space/treemap_layout.h"

namespace quendral {

// The side lists of a tree's root, made on the job's thread with the tree:
// the first frame after a large measurement only lays out the map.
struct SpaceRootLists {
  std::vector<TypeRow> types;
  std::vector<SpaceIndex> largest;
};

// One measurement as the view and its job share it: the counters the
// worker threads add to, and the result the job's end leaves (on the run
// loop's thread).
struct SpaceRun {
  SpaceProgress progress;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // Set when the job has ended: its tree, or none when it was stopped.
  std::optional<std::optional<SpaceTree>> result;
  std::optional<SpaceRootLists> root_lists;  // with a tree: its root's lists
};


// What the map and the side lists show, kept until the map's size or the
// zoomed folder changes.
struct SpaceLayout {
  std::vector<SpaceCell> cells;
  std::vector<TypeRow> types;
  std::vector<SpaceIndex> largest;
  std::uint16_t map_width = 0;
  std::uint16_t map_rows = 0;
  SpaceIndex zoom = 0;
};

enum class SpaceFocus : std::uint8_t { Map = 0, Types = 1, Largest = 2 };

inline constexpr std::uint8_t kNoCell = 255;

namespace modal {

struct SpaceView : ModalScreen {
  mutable std::shared_ptr<SpaceRun> run;  // the running measurement, none when none runs
  std::shared_ptr<SpaceRun> last;  // the counters of the last one
  std::string folder;
  std::string key_view, key_edit, key_delete, key_refresh;
  // What the drawing keeps current: it takes over a finished measurement
  // and lays the map out for the size it is drawn at.
  mutable std::optional<SpaceTree> tree;
  mutable std::optional<std::string> highlight;
  mutable std::optional<SpaceLayout> layout;
  mutable std::optional<SpaceRootLists> root_lists;  // the root's, until first used
  mutable SpaceIndex selected_node = 0;
  mutable std::uint8_t selected_kind = kNoCell;
  mutable std::size_t type_cursor = 0, largest_cursor = 0;
  mutable SpaceIndex zoom = 0;
  SpaceFocus focus = SpaceFocus::Map;
  SpaceFocus shown_list = SpaceFocus::Types;
  // Why a command run on a file opened nothing (the editor's "Not text",
  // a file gone since the measurement): the status line stands hidden
  // behind the view, so the view's own status row says it, until the next
  // key.
  std::optional<std::string> note;

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("space"); }
  bool take_note(const std::string& text) override {
    note = text;
    return true;
  }

  // Takes over the result of a measurement that has ended.
  void take_result() const;
  // The layout for a map of that size, made anew when it is not the one kept.
  const SpaceLayout& layout_for(std::uint16_t map_width, std::uint16_t map_rows) const;
  // Back after a command ran on `path`: a file that is gone leaves the tree.
  void come_back(const std::string& path);
};

}  // namespace modal

// What a key does to the view, for the command layer.
struct SpaceCommand {
  enum class Kind : std::uint8_t { Stay, Close, GoTo, Run, Measure };  // Measure: stay, measuring anew
  Kind kind = Kind::Stay;
  std::string path;
  Action action = Action::View;
};

SpaceCommand space_view_command(modal::SpaceView& view, const KeyChord& key, std::optional<Action> action);

// The file the view, edit and delete keys act on: the Largest files row
// under the cursor when that list has the focus, else the selected file.
std::optional<std::string> selected_path(const modal::SpaceView& view);

void zoom_in(modal::SpaceView& view);
void zoom_out(modal::SpaceView& view);
void move_selection(modal::SpaceView& view, int dx, int dy);
// `value` limited to 0..max.
std::size_t clamp_index(long long value, std::size_t max);

}  // namespace quendral
