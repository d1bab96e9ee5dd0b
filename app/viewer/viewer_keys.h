#pragma once
// What each key does in the built-in viewer: moving, searching, going to a
// line, wrapping and line numbers, and leaving for the editor, the user's
// pager or the file a shown text was made from. The viewer's screen acts on
// the answer.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "core/config/action.h"
#include "core/config/key_chord.h"

namespace quendral {

struct Viewer;

struct ViewerKeyAnswer {
  enum class Kind { Stay, Close, Edit, Pager, ViewOther };
  Kind kind = Kind::Stay;
  std::filesystem::path path;   // Edit, Pager, ViewOther
  Action action = Action::Edit;  // Edit: `edit` or `edit_here`
};

// `action`: what the key map gives the key. Ends a running search and
// clears the notice first (Esc then does only that).
ViewerKeyAnswer handle_viewer_key(Viewer& viewer, const KeyChord& key, std::optional<Action> action);

// The mouse wheel: moves the top line by `lines` as Down and Up move it (by
// rows with lines wrapped, within the lines counted so far, within the
// file's end while that shows before the lines are counted). Like a key it
// ends a running search and clears the notice; an open prompt stays open.
void wheel_viewer(Viewer& viewer, std::ptrdiff_t lines);

}  // namespace quendral
