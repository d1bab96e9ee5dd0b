/*
 * Drives the compare screen: key() and close() pass keys to handle_compare_key(), which moves the
 * cursor, searches, copies, saves or starts the compare anew, and draw() hands the view to the
 * pane. The outcome lives in the job's slot and is looked into under the slot's lock, which is
 * released before a restart replaces the job. Copied changes stay in memory as modified sides
 * until save_compare_sides() writes them, so closing and comparing again both check for them
 * first. The cursor and the first row shown count rows of the layout in force, and switching the
 * layout with a key sets both to zero.
 */
#include "app/compare/compare_view.h"

#include <algorithm>
#include <mutex>
#include <variant>

#include "app/compare/compare_jobs.h"
#include "app/compare/compare_pane.h"
#include "app/shell/app.h"
#include "app/shell/file_compare_job.h"
#include "app/shell/folder_sizes.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_info_jobs.h"
#include "app/shell/panel_listing.h"
#include "app/shell/screens.h"
#include "core/base/utf8.h"
#include "core/compare/merged_side.h"
#include "core/config/key_chord.h"
#include "core/fs/text_save.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/text/saved_text.h"

namespace quendral {
namespace {

using K = ChordKey::Kind;

// The outcome under the slot's lock, or none yet.
template <class T>
T* outcome_as(FileCompareView& view) {
  // The caller holds the lock, and the pointer is good only while it does. Null means either no
  // outcome yet or an outcome of another kind, so callers that must tell these apart look at the
  // slot themselves.
  std::optional<CompareOutcome>& outcome = view.job.slot().outcome;
  return outcome ? std::get_if<T>(&*outcome) : nullptr;
}

// Shift is not looked at, so a chord with Shift matches as well; Alt has to be exactly as asked.
bool is_named(const KeyChord& key, K kind, bool alt = false) {
  return key.key.kind == kind && key.alt == alt && !key.ctrl;
}
bool is_ctrl(const KeyChord& key, char32_t c) {
  return key.key.kind == K::Char && key.ctrl && !key.alt && key.key.code == c;
}

// The character of a key typed without Ctrl and Alt, upper case for an
// ASCII letter typed with Shift.
std::optional<char32_t> letter_of(const KeyChord& key) {
  if (key.key.kind != K::Char || key.ctrl || key.alt) return std::nullopt;
  char32_t c = key.key.code;
  // A chord that carries "n" with Shift and one that carries "N" both give "N", so the key handler
  // compares with one form.
  if (key.shift && c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  return c;
}

// Puts the cursor a third of the way down the body, so that some rows before the change stay in
// sight. With a height of 30, row 100 gives top 90, while row 5 gives top 0, as the subtraction
// would wrap below zero.
void go_to_row(FileCompareView& view, std::uint64_t row) {
  view.cursor = row;
  const std::uint64_t third = view.height / 3;
  view.top = row > third ? row - third : 0;
}

// A text compare is answered at once from its row table. A byte compare has to read the files, so
// it hands the search to a job and returns with the cursor unmoved.
void find_change(App& app, FileCompareView& view, bool backward) {
  const std::string not_found = tr(backward ? "compare.no_earlier" : "compare.no_later");
  std::unique_lock lock(view.job.slot().lock);
  if (const TextCompare* text = outcome_as<TextCompare>(view)) {
    if (std::optional<std::uint64_t> row = find_change_row(*text, view.layout(), view.cursor, backward))
      go_to_row(view, *row);
    else
      view.status = not_found;
    return;
  }
  if (const ByteCompare* bytes = outcome_as<ByteCompare>(view)) {
    // One search runs at a time: another request is dropped until the running one has ended or Esc
    // has stopped it.
    if (view.seek) return;
    // The request is filled while the lock is still held, since `bytes` points into the slot and
    // must not be used after the unlock.
    SeekRequest request{bytes->left, bytes->right, bytes->left_size, bytes->right_size, view.cursor, backward};
    lock.unlock();
    start_compare_seek(app, view, std::move(request));
    return;
  }
  view.status = not_found;
}

void copy_change_at_cursor(FileCompareView& view, bool to_left) {
  std::lock_guard lock(view.job.slot().lock);
  TextCompare* text = outcome_as<TextCompare>(view);
  if (!text) return;
  // The row under the cursor is mapped to its hunk through the layout in force, because the same
  // row number can belong to another hunk in the other layout. A row that is not in a change still
  // to be copied ends with a message and leaves the texts as they are.
  const HunkAtRow at = hunk_at_row(*text, view.layout(), view.cursor);
  if (!at.uncopied_change) {
    view.status = tr("compare.not_a_change");
    return;
  }
  if (std::optional<Error> refused = copy_change(*text, at.number, to_left)) view.status = render(*refused);
  else view.status = tr("compare.copied");
}

void undo_copy_at_cursor(FileCompareView& view) {
  std::lock_guard lock(view.job.slot().lock);
  TextCompare* text = outcome_as<TextCompare>(view);
  if (!text) return;
  // Undo goes by the copies made, not by the cursor: the row it returns becomes the cursor, so the
  // user sees what was taken back.
  if (std::optional<std::uint64_t> row = undo_copy(*text, view.layout())) view.cursor = *row;
  else view.status = tr("editor.nothing_to_undo");
}

bool has_copied_changes(FileCompareView& view) {
  std::lock_guard lock(view.job.slot().lock);
  const TextCompare* text = outcome_as<TextCompare>(view);
  return text && (text->left_modified || text->right_modified);
}

// Replaces the job and with it the outcome, including copied changes that were not saved, so
// callers check or save first. The slot's lock must not be held here, as it belongs to the job
// being replaced.
void restart_compare(App& app, FileCompareView& view, CompareOptions options) {
  // The paths are copied out first, since view.job, which they come from, is assigned next.
  const std::filesystem::path left = view.job.work().left, right = view.job.work().right;
  view.job = start_file_compare(app.jobs(), left, right, options, &view.jobs());
  // Set before the clock starts, because the clock redraws the view while this flag holds.
  view.busy->store(true);
  start_compare_clock(app, view);
}

// What closing the view leaves behind: both panels listed again, with
// their information and folder sizes, since a save may have changed them.
void after_close(App& app) {
  relist_panels(app, {0, 1});
  start_panel_info_jobs(app, {0, 1});
  start_folder_sizes(app, 0);
  start_folder_sizes(app, 1);
}

// The display name of a side: its file name, else the whole path, with
// control characters shown as "?".
std::string side_title(const std::filesystem::path& path) {
  std::string name = to_valid_utf8(path.filename().native());
  if (name.empty()) name = to_valid_utf8(path.native());
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    Utf8Sequence s = decode_utf8_at(name, i);
    // A length of zero still advances by one byte, otherwise the loop would not end.
    const std::size_t length = s.length == 0 ? 1 : s.length;
    // Covers the control characters below 0x20 and those from 0x7F to 0x9F, which could disturb
    // the terminal if drawn. A name of "a", an escape character and "b" becomes "a?b".
    if (s.code_point < 0x20 || (s.code_point >= 0x7F && s.code_point <= 0x9F)) out += '?';
    else out.append(name, i, length);
    i += length;
  }
  return out;
}

}  // namespace

// A layout chosen by key wins over the width. Without a choice the row count can change when the
// drawer finds the view wide or narrow, so rows are counted afresh for each move.
CompareLayout FileCompareView::layout() const {
  if (layout_choice) return *layout_choice;
  return wide ? CompareLayout::SideBySide : CompareLayout::OneUnderTheOther;
}

std::uint64_t compare_row_count(const FileCompareView& view) {
  std::lock_guard lock(view.job.slot().lock);
  const std::optional<CompareOutcome>& outcome = view.job.slot().outcome;
  if (!outcome) return 0;
  if (const auto* text = std::get_if<TextCompare>(&*outcome)) return text_row_count(*text, view.layout());
  if (const auto* bytes = std::get_if<ByteCompare>(&*outcome)) {
    const std::uint64_t most = std::max(bytes->left_size, bytes->right_size);
    // Rounds up without adding to the size first, which could overflow. For files of 33 and 16
    // bytes the longer counts: 33 / 16 is 2, and the one byte left over makes 3 rows.
    return most / 16 + (most % 16 != 0 ? 1 : 0);
  }
  return 0;
}

// Stops at the first and last row instead of wrapping: from row 5 a move of -8 gives row 0. With
// no rows the cursor goes to 0.
void move_compare_cursor(FileCompareView& view, std::int64_t delta) {
  const std::uint64_t rows = compare_row_count(view);
  const std::uint64_t last = rows == 0 ? 0 : rows - 1;
  if (delta < 0) {
    const auto back = static_cast<std::uint64_t>(-delta);
    view.cursor = view.cursor > back ? view.cursor - back : 0;
  } else {
    view.cursor = std::min(last, view.cursor + static_cast<std::uint64_t>(delta));
  }
  // Needed for moves back as well: if the cursor stood at 50 and there are now 10 rows, a move of
  // -1 gives 49, which this brings to 9.
  view.cursor = std::min(view.cursor, last);
}

void wheel_compare_view(FileCompareView& view, std::int64_t delta) {
  const std::uint64_t rows = compare_row_count(view);
  const std::uint64_t last = rows == 0 ? 0 : rows - 1;
  const std::uint64_t top = std::min(view.top, last);
  if (delta < 0) {
    const auto back = static_cast<std::uint64_t>(-delta);
    view.top = top > back ? top - back : 0;
  } else {
    view.top = std::min(last, top + static_cast<std::uint64_t>(delta));
  }
  // A height of zero counts as one row, otherwise the subtraction could wrap. With 100 rows, a
  // height of 20 and top and cursor at 0, a delta of 3 shows rows 3 to 22 and moves the cursor to
  // 3.
  const std::uint64_t last_shown = std::min(last, view.top + std::max<std::uint64_t>(view.height, 1) - 1);
  if (view.cursor < view.top) move_compare_cursor(view, static_cast<std::int64_t>(view.top - view.cursor));
  else if (view.cursor > last_shown) move_compare_cursor(view, -static_cast<std::int64_t>(view.cursor - last_shown));
}

void compare_again(App& app, FileCompareView& view, CompareOptions options) {
  if (has_copied_changes(view)) {
    view.status = tr("compare.save_first");
    return;
  }
  restart_compare(app, view, options);
  // Lets the drawer put the cursor on the first change of the new outcome, as other options can
  // give other rows.
  view.placed = false;
  view.cursor = 0;
  view.top = 0;
}

// Works in two passes under one lock: the first checks and builds each modified side, the second
// writes. A false return leaves either a status or a question in the view, except when there is no
// text outcome.
bool save_compare_sides(App& app, FileCompareView& view, bool force) {
  {
    std::lock_guard lock(view.job.slot().lock);
    TextCompare* text = outcome_as<TextCompare>(view);
    if (!text) return false;
    if (!text->left_modified && !text->right_modified) {
      view.status = tr("compare.nothing_to_save");
      return false;
    }
    // The "cannot_save" message is shown as it is; other errors are wrapped in the general "not
    // saved" text.
    auto not_saved = [&](const Error& error) {
      view.status = error.msg().key == "compare.cannot_save" ? render(error)
                                                              : tr("editor.not_saved", {{"error", render(error)}});
      return false;
    };
    // Both texts are built and test-encoded before anything is written.
    struct Built {
      bool left;
      std::string text;
    };
    std::vector<Built> built;
    for (const bool left : {true, false}) {
      if (!(left ? text->left_modified : text->right_modified)) continue;
      const CompareSide& side = left ? text->left_side : text->right_side;
      const std::filesystem::path& path = left ? text->left : text->right;
      // Asks before anything is built or written for this side. A side without a stamp has nothing
      // to compare with and goes on.
      if (!force && side.stamp && changed_on_disk(path, *side.stamp)) {
        view.question = CompareQuestion::AskChanged;
        return false;
      }
      Result<std::string> merged = merged_side_text(*text, left);
      if (!merged) return not_saved(merged.error());
      // The text holds each line's own end already.
      const SavedBytes encoded = encode_saved_text(*merged, side.encoding, false);
      if (encoded.unencodable)
        return not_saved(save_error(SaveError{SaveError::Kind::Unencodable, *encoded.unencodable, std::nullopt}));
      built.push_back(Built{left, std::move(*merged)});
    }
    for (const Built& b : built) {
      const CompareSide& side = b.left ? text->left_side : text->right_side;
      const std::filesystem::path& path = b.left ? text->left : text->right;
      // The stamp is passed again, so a file changed since the first pass can still be reported
      // and lead to the same question. With `force` no stamp is passed.
      const SaveOutcome saved =
          save_merged_side(path, b.text, side.encoding, false, force ? std::nullopt : side.stamp);
      if (!saved.ok()) {
        if (saved.failure().kind == SaveError::Kind::ChangedOnDisk) {
          view.question = CompareQuestion::AskChanged;
          return false;
        }
        return not_saved(save_error(saved.failure()));
      }
      (b.left ? text->left_modified : text->right_modified) = false;
    }
  }
  // Reached only when each modified side was written. The block above has released the lock by
  // now, and the new compare reads the saved files.
  restart_compare(app, view, view.job.work().options);
  // Keeps the cursor where the user was working instead of letting the drawer move it to the first
  // change.
  view.placed = true;
  view.status = tr("compare.saved");
  return true;
}

bool handle_compare_key(App& app, FileCompareView& view, const KeyChord& key, bool quit) {
  const std::optional<char32_t> letter = letter_of(key);
  const bool esc = key.key.kind == K::Esc;
  if (view.question) {
    const CompareQuestion asked = *view.question;
    // Cleared before the answer is acted on, so that saving can raise a question of its own.
    // Answering "y" to AskClose may thus lead to AskChanged, which the check below then leaves in
    // place.
    view.question.reset();
    if (asked == CompareQuestion::AskClose) {
      if (letter == U'n' || letter == U'N') return true;
      if ((letter == U'y' || letter == U'Y') && save_compare_sides(app, view, false)) return true;
    } else if (letter == U'o' || letter == U'O') {
      save_compare_sides(app, view, true);
      return false;
    }
    // Other keys, and a save that failed without a new question, bring the old question back; Esc
    // drops it and the view stays open.
    if (!esc && !view.question) view.question = asked;
    return false;
  }
  // Esc first ends a running search, and a further Esc is needed to close the view.
  if (view.seek && esc) {
    view.seek->stop.request();
    view.seek.reset();
    view.status = tr("compare.stopped");
    return false;
  }
  view.status.reset();
  if (esc || quit) {
    if (!has_copied_changes(view)) return true;
    view.question = CompareQuestion::AskClose;
    return false;
  }
  // Signed, so that it can be negated for PageUp, and at least 1, so that paging moves even when
  // the body has no height.
  const auto page = static_cast<std::int64_t>(std::max<std::uint64_t>(view.height, 1));
  switch (key.key.kind) {
    case K::Home: view.cursor = 0; return false;
    case K::End: {
      const std::uint64_t rows = compare_row_count(view);
      view.cursor = rows == 0 ? 0 : rows - 1;
      return false;
    }
    case K::PageUp: move_compare_cursor(view, -page); return false;
    case K::PageDown: move_compare_cursor(view, page); return false;
    case K::Up: move_compare_cursor(view, -1); return false;
    case K::Down: move_compare_cursor(view, 1); return false;
    case K::Left:
      // With Alt the arrows copy a change instead of scrolling, so they leave the switch for the
      // checks further down.
      if (!key.alt) {
        view.column = view.column > 8 ? view.column - 8 : 0;
        return false;
      }
      break;
    case K::Right:
      if (!key.alt) {
        view.column += 8;
        return false;
      }
      break;
    default: break;
  }
  // The comma runs the action and then returns false, which keeps the view open; the same form
  // serves the commands below.
  if (letter == U'n') return find_change(app, view, false), false;
  if (letter == U'N' || letter == U'p' || letter == U'P') return find_change(app, view, true), false;
  const CompareOptions options = view.job.work().options;
  if (letter == U'v') {
    // Byte rows and pictures do not depend on the layout, so the key does nothing for them.
    if (view.job.kind() == CompareKind::Text || view.job.kind() == CompareKind::Documents) {
      view.layout_choice = view.layout() == CompareLayout::SideBySide ? CompareLayout::OneUnderTheOther
                                                                       : CompareLayout::SideBySide;
      view.cursor = 0;
      view.top = 0;
    }
    return false;
  }
  // Flips one option and passes the other on unchanged, so the two can be combined.
  if (letter == U'c') return compare_again(app, view, {options.ignore_spaces, !options.ignore_case}), false;
  if (letter == U'w') return compare_again(app, view, {!options.ignore_spaces, options.ignore_case}), false;
  if (letter == U'<' || is_named(key, K::Left, true)) return copy_change_at_cursor(view, true), false;
  if (letter == U'>' || is_named(key, K::Right, true)) return copy_change_at_cursor(view, false), false;
  if (is_ctrl(key, U's') || (key.key == ChordKey::f(2) && !key.ctrl && !key.alt && !key.shift))
    return save_compare_sides(app, view, false), false;
  if (is_ctrl(key, U'z')) return undo_copy_at_cursor(view), false;
  return false;
}

KeyAnswer FileCompareView::key(App& app, const KeyChord& chord) {
  if (!handle_compare_key(app, *this, chord, false)) return KeyAnswer::Stay;
  after_close(app);
  return KeyAnswer::Leave;
}

KeyAnswer FileCompareView::close(App& app) {
  // Acts as Esc does, so an open question or a running search is dealt with first and the view
  // stays for that time.
  if (!handle_compare_key(app, *this, KeyChord{ChordKey::named(K::Esc)}, true)) return KeyAnswer::Stay;
  after_close(app);
  return KeyAnswer::Leave;
}

void FileCompareView::wheel(std::ptrdiff_t lines) { wheel_compare_view(*this, lines); }

std::optional<term::Position> FileCompareView::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  draw_compare_view(*this, buffer, area, app.looks().theme);
  return std::nullopt;
}

void open_compare_view(App& app, const std::filesystem::path& left, const std::filesystem::path& right) {
  FileCompareJob job = start_file_compare(app.jobs(), left, right, CompareOptions{});
  app.screens().modal.emplace(FileCompareView(std::move(job), side_title(left), side_title(right)));
  // Taken from the modal slot after the move, as the clock and the syntax job need the view where
  // it will live, not the temporary.
  FileCompareView& view = *app.screens().modal->as<FileCompareView>();
  start_compare_clock(app, view);
  start_compare_syntax_pick(app, view);
}

}  // namespace quendral
