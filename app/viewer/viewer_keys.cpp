/*
 * Turns keys and wheel turns into changes of the Viewer's state, and answers with what its screen
 * has to do beyond that. A key goes first to an open prompt, then, after the check for a shortened
 * file, to the view of the file's end while that shows, and last to the general keys. Keys that
 * leave for the editor, the pager or another file only return a kind and a path. A search left
 * unfinished stays in pending_search, which the next key outside a prompt drops.
 */
#include "app/viewer/viewer_keys.h"

#include <algorithm>

#include "app/commands/dialog_keys.h"
#include "app/commands/line_number_input.h"
#include "app/viewer/viewer.h"
#include "app/viewer/viewer_search.h"
#include "app/viewer/viewer_wrap.h"
#include "core/base/utf8.h"

namespace quendral {
namespace {

using K = ChordKey::Kind;
using Answer = ViewerKeyAnswer;

// A character key without Ctrl and Alt.
std::optional<char32_t> plain_character(const KeyChord& key) {
  // Shift is let through, since capitals such as N are typed with it.
  if (key.key.kind != K::Char || key.ctrl || key.alt) return std::nullopt;
  return typed_character(key);
}

// Moves the top line by `delta`, within the lines known; wrapped lines
// move by rows.
void scroll(Viewer& viewer, std::ptrdiff_t delta) {
  if (viewer.wrap) return scroll_wrapped(viewer, delta);
  const std::size_t count = viewer_line_count(viewer).first;
  const std::ptrdiff_t last = count == 0 ? 0 : static_cast<std::ptrdiff_t>(count) - 1;
  viewer.top = static_cast<std::size_t>(std::clamp(static_cast<std::ptrdiff_t>(viewer.top) + delta, std::ptrdiff_t{0}, last));
}

// Takes every key while a prompt is open, so that n or w is typed instead of obeyed; the answer is
// always Stay. The caller has checked that viewer.prompt is set.
Answer prompt_key(Viewer& viewer, const KeyChord& key) {
  ViewerPrompt& prompt = *viewer.prompt;
  if (auto c = plain_character(key)) {
    append_utf8(prompt.text, *c);
    return {};
  }
  switch (key.key.kind) {
    case K::Backspace: pop_last_character(prompt.text); break;
    case K::Esc: viewer.prompt.reset(); break;
    case K::Enter: {
      // Moved out before the reset, because `prompt` refers into viewer.prompt and must not be
      // used after it.
      ViewerPrompt done = std::move(prompt);
      viewer.prompt.reset();
      leave_viewer_tail(viewer);
      if (done.kind == ViewerPrompt::Kind::Search) {
        start_viewer_search(viewer, std::move(done.text));
      } else if (auto number = typed_line_number(done.text); number && *number > 0) {
        const auto [count, complete] = viewer_line_count(viewer);
        // Past the last line of a file counted whole: its last page, as End.
        if (complete && *number > count) {
          viewer.matched.reset();
          viewer_go_to_end(viewer);
          break;
        }
        // Lines are typed from 1 and kept from 0, so 50 gives top 49. While the file is still
        // being counted, with 30 lines known, 50 stops at 29; with none known the guard keeps
        // count - 1 from wrapping round.
        viewer.top = static_cast<std::size_t>(std::min<std::uint64_t>(*number - 1, count == 0 ? 0 : count - 1));
        viewer.top_row = 0;
        viewer.matched.reset();
      }
      break;
    }
    default: break;
  }
  return {};
}

// A key while the file's end shows before its lines are counted: the
// moves move within it (reading further back as needed); End, the
// switches and the prompts keep it; any other key leaves it for the last
// page of the lines known. True when the key was served here.
bool tail_key(Viewer& viewer, const KeyChord& key) {
  const std::ptrdiff_t page = static_cast<std::ptrdiff_t>(std::max<std::size_t>(viewer.rows, 1));
  std::optional<std::ptrdiff_t> move;
  if (auto c = plain_character(key)) {
    if (*c == U' ') move = page;
    else if (*c != U'/' && *c != U'g' && *c != U'l' && *c != U'w') leave_viewer_tail(viewer);
  } else {
    switch (key.key.kind) {
      case K::Enter:
      case K::Down: move = 1; break;
      case K::Up: move = -1; break;
      case K::PageUp: move = -page; break;
      case K::PageDown: move = page; break;
      case K::End:
      case K::Left:
      case K::Right:
      case K::F: break;
      default: leave_viewer_tail(viewer); break;
    }
  }
  // A key without a move goes on to the general keys in handle_viewer_key, with the file's end
  // kept or left as decided above.
  if (!move) return false;
  // The caller returns right after a served key, before its own clearing, so the search and the
  // notice are ended here.
  viewer.pending_search.reset();
  viewer.notice.reset();
  scroll_viewer_tail(viewer, *move);
  return true;
}

}  // namespace

ViewerKeyAnswer handle_viewer_key(Viewer& viewer, const KeyChord& key, std::optional<Action> action) {
  if (viewer.prompt) return prompt_key(viewer, key);
  // A file cut short since it was read is read again before anything moves.
  reload_viewer_if_shrunk(viewer);
  if (viewer.tail && tail_key(viewer, key)) return {};
  // Noted before the reset below, since Esc closes the viewer only when no search was running.
  const bool was_searching = viewer.pending_search.has_value();
  viewer.pending_search.reset();
  viewer.notice.reset();
  // Moves served by tail_key have returned by now, so they leave a pending End standing.
  viewer.end_pending = false;
  if (key.key.kind == K::Esc) return was_searching ? Answer{} : Answer{Answer::Kind::Close, {}, Action::Edit};
  if (action == Action::Edit || action == Action::EditHere)
    return {Answer::Kind::Edit, viewer.source_path.value_or(viewer.path), *action};
  if (action == Action::View || action == Action::Quit) return {Answer::Kind::Close, {}, Action::Edit};

  const std::ptrdiff_t page = static_cast<std::ptrdiff_t>(std::max<std::size_t>(viewer.rows, 1));
  if (auto c = plain_character(key)) {
    switch (*c) {
      case U' ': scroll(viewer, page); break;
      case U'/': viewer.prompt = ViewerPrompt{ViewerPrompt::Kind::Search, {}}; break;
      case U'n':
      case U'N':
        leave_viewer_tail(viewer);
        search_next_in_viewer(viewer, *c == U'N');
        break;
      case U'g': viewer.prompt = ViewerPrompt{ViewerPrompt::Kind::GoToLine, {}}; break;
      case U'h':
        if (viewer.source_path) return {Answer::Kind::ViewOther, *viewer.source_path, Action::View};
        break;
      case U'l': viewer.line_numbers = !viewer.line_numbers; break;
      case U'p': return {Answer::Kind::Pager, viewer.path, Action::View};
      case U'w':
        // The column counts only in unwrapped lines and top_row only in wrapped ones, so neither
        // is carried over; the top line stays.
        viewer.wrap = !viewer.wrap;
        viewer.column = 0;
        viewer.top_row = 0;
        break;
      default: break;
    }
    return {};
  }
  switch (key.key.kind) {
    case K::Enter:
    case K::Down: scroll(viewer, 1); break;
    case K::Up: scroll(viewer, -1); break;
    case K::PageUp: scroll(viewer, -page); break;
    case K::PageDown: scroll(viewer, page); break;
    case K::Home:
      viewer.top = 0;
      viewer.top_row = 0;
      viewer.column = 0;
      break;
    case K::End: viewer_go_to_end(viewer); break;
    case K::Left:
      // From column 5 this goes to 0, as 5 - 8 would wrap round.
      if (!viewer.wrap) viewer.column = viewer.column > 8 ? viewer.column - 8 : 0;
      break;
    case K::Right:
      if (!viewer.wrap) viewer.column += 8;
      break;
    case K::F:
      if (key.key.code == 7 && !key.ctrl && !key.alt) {
        if (key.shift) {
          // tail_key keeps the file's end for function keys, so this search has to leave it
          // itself.
          leave_viewer_tail(viewer);
          search_next_in_viewer(viewer, true);
        } else {
          viewer.prompt = ViewerPrompt{ViewerPrompt::Kind::Search, {}};
        }
      }
      break;
    default: break;
  }
  return {};
}

void wheel_viewer(Viewer& viewer, std::ptrdiff_t lines) {
  reload_viewer_if_shrunk(viewer);
  viewer.pending_search.reset();
  viewer.notice.reset();
  if (viewer.tail) return scroll_viewer_tail(viewer, lines);
  viewer.end_pending = false;
  scroll(viewer, lines);
}

}  // namespace quendral
