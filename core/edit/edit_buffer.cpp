/*
 * Holds a text as lines without their line breaks and changes it through two primitives, insert_at
 * and delete_range. Neither records anything: the editing methods describe their work in a
 * TextEdit for the undo list, and undo and redo run the primitives again from the stored edits.
 * Beside the text stand the cursor, an optional anchor that makes a selection, a remembered column
 * for vertical moves, and a typing flag that decides which edits share an undo step. other_end_ is
 * either empty or holds one flag per line, and both primitives keep it in step with lines_.
 */
#include "core/edit/edit_buffer.h"

#include <algorithm>

#include "core/base/utf8.h"
#include "core/text/folded_search.h"
#include "core/text/letter_class.h"

namespace quendral {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the character at `at` (1 for a byte that starts none).
std::size_t char_length(std::string_view line, std::size_t at) {
  const std::size_t length = decode_utf8_at(line, at).length;
  return length == 0 ? 1 : length;
}

// The character at `at`; a byte that starts none stands for itself.
char32_t code_point_at(std::string_view line, std::size_t at) {
  const Utf8Sequence character = decode_utf8_at(line, at);
  return character.length == 0 ? static_cast<unsigned char>(line[at]) : character.code_point;
}

bool is_word_character(char32_t c) { return c == U'_' || is_alphabetic(c) || is_numeric(c); }

// The byte length of the leading run of spaces and tabs.
std::size_t indentation_end(std::string_view line) {
  std::size_t end = 0;
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  return end;
}

}  // namespace

// The plainest walk, with one column for each character. A walk has to return an end past `at`, or
// the loops over a line would not finish.
LineStep code_point_step(std::string_view line, std::size_t at, std::size_t column) {
  return {at + char_length(line, at), column + 1};
}

TextPosition end_of_inserted(TextPosition at, std::string_view text) {
  const std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (breaks == 0) return {at.line, at.offset + text.size()};
  return {at.line + breaks, text.size() - text.rfind('\n') - 1};
}

// A text that ends in a line break gets a last empty line, and an empty text gets one empty line.
// So lines_ always has an element, which move_lines and go_to_line rely on.
EditBuffer::EditBuffer(std::string_view text, const std::vector<std::size_t>& other_ends, LineWalk walk)
    : walk_(walk) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines_.emplace_back(text.substr(start));
      break;
    }
    lines_.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::size_t tabs = 0, spaces = 0;
  for (const std::string& line : lines_) {
    if (line.starts_with('\t')) ++tabs;
    else if (line.starts_with("  ")) ++spaces;
  }
  indent_unit_ = tabs > spaces ? "\t" : "    ";
  // Stays empty when no line has the other end, which spares the edits the upkeep of flags. Line
  // numbers past the text are ignored.
  if (!other_ends.empty()) {
    other_end_.assign(lines_.size(), false);
    for (std::size_t line : other_ends)
      if (line < lines_.size()) other_end_[line] = true;
  }
}

std::string EditBuffer::text() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines_[i];
  }
  return out;
}

std::string EditBuffer::text_with_line_ends(std::string_view main_end, std::string_view other_end) const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // The break before line i belongs to line i - 1, so the last line's flag is not written out.
    if (i > 0) out += !other_end_.empty() && other_end_[i - 1] ? other_end : main_end;
    out += lines_[i];
  }
  return out;
}

std::optional<std::pair<TextPosition, TextPosition>> EditBuffer::selection() const {
  // An anchor at the cursor is no selection. The pair is ordered, which text_between and
  // delete_range need.
  if (!anchor_ || *anchor_ == cursor_) return std::nullopt;
  return std::pair{std::min(*anchor_, cursor_), std::max(*anchor_, cursor_)};
}

std::optional<std::size_t> EditBuffer::take_first_changed_line() { return std::exchange(first_changed_, std::nullopt); }

std::size_t EditBuffer::column_of(TextPosition at) const {
  const std::string& line = lines_[at.line];
  std::size_t column = 0;
  for (std::size_t i = 0; i < at.offset && i < line.size();) {
    const LineStep step = walk_(line, i, column);
    i = step.end;
    column = step.column;
  }
  return column;
}

// Also sets the column that later vertical moves aim for; move_lines sets cursor_ directly so as
// not to lose it.
void EditBuffer::place_cursor(TextPosition at) {
  cursor_ = at;
  remembered_column_ = column_of(at);
}

// Has to run before the cursor changes, since the anchor is put where the cursor still is. Ending
// the typing makes the next typed character start its own undo step.
void EditBuffer::before_move(bool extend) {
  typing_ = false;
  if (extend) {
    if (!anchor_) anchor_ = cursor_;
  } else {
    anchor_.reset();
  }
}

// Needs `at` above 0. In "aé" with `at` 3, the look back goes from byte 2 to the "a" at 0; walking
// forward gives the starts 0 and 1, and 1 is returned.
std::size_t EditBuffer::start_before(std::string_view line, std::size_t at) const {
  // From a boundary before `at` the walk goes forward: an ASCII byte
  // begins a character of its own, and no character is longer than the
  // look back.
  constexpr std::size_t kLookBack = 256;
  std::size_t from = at - 1;
  while (from > 0 && at - from < kLookBack && static_cast<unsigned char>(line[from]) >= 0x80) --from;
  while (from > 0 && is_continuation(line[from])) --from;
  std::size_t start = from;
  for (std::size_t i = from; i < at;) {
    start = i;
    i = walk_(line, i, 0).end;
  }
  return start;
}

// At the start of the text the position comes back unchanged, which delete_backward takes as
// nothing to delete. position_after does the same at the end for delete_forward.
TextPosition EditBuffer::position_before(TextPosition at) const {
  if (at.offset > 0) return {at.line, start_before(lines_[at.line], at.offset)};
  if (at.line == 0) return at;
  return {at.line - 1, lines_[at.line - 1].size()};
}

TextPosition EditBuffer::position_after(TextPosition at) const {
  const std::string& line = lines_[at.line];
  if (at.offset < line.size()) return {at.line, walk_(line, at.offset, 0).end};
  if (at.line + 1 >= lines_.size()) return at;
  return {at.line + 1, 0};
}

std::string EditBuffer::text_between(TextPosition start, TextPosition end) const {
  if (start.line == end.line) return lines_[start.line].substr(start.offset, end.offset - start.offset);
  std::string out = lines_[start.line].substr(start.offset);
  for (std::size_t l = start.line + 1; l < end.line; ++l) {
    out += '\n';
    out += lines_[l];
  }
  out += '\n';
  out += lines_[end.line].substr(0, end.offset);
  return out;
}

void EditBuffer::touch(std::size_t line) {
  if (!first_changed_ || line < *first_changed_) first_changed_ = line;
}

// Returns the end of the inserted text. "x", a line break and "y" put between "ab" and "cd" leave
// "abx" and "ycd", and offset 1 of the second line is returned. The text must not point into
// lines_, because the line is cut before the text is read.
TextPosition EditBuffer::insert_at(TextPosition at, std::string_view text, const std::vector<bool>& ends) {
  touch(at.line);
  std::string& line = lines_[at.line];
  std::string tail = line.substr(at.offset);
  const bool split_at_end = tail.empty();
  line.resize(at.offset);
  std::size_t piece_start = 0;
  std::size_t index = at.line;
  std::size_t newline = text.find('\n');
  line.append(text.substr(0, newline));
  std::vector<std::string> added;
  while (newline != std::string_view::npos) {
    piece_start = newline + 1;
    newline = text.find('\n', piece_start);
    added.emplace_back(text.substr(piece_start, newline == std::string_view::npos ? std::string_view::npos
                                                                                  : newline - piece_start));
  }
  // May move the strings in memory, so `line` is not used from here on.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index + 1), std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
  if (!other_end_.empty() && !added.empty()) {
    const auto first = other_end_.begin() + static_cast<std::ptrdiff_t>(index);
    const bool own = *first;
    other_end_.insert(first + 1, added.size(), false);
    // Flags saved by a deletion number one per line touched, so they fit exactly and are put back
    // as they were.
    if (ends.size() == added.size() + 1) {
      std::copy(ends.begin(), ends.end(), other_end_.begin() + static_cast<std::ptrdiff_t>(index));
    } else if (!split_at_end) {
      // The old line's break now follows the last piece, so its flag moves there and the new
      // breaks take the main end. When the split is at the line's end, the flag stays with the
      // first piece instead. delete_range joins lines by the same rule, so undoing an insertion
      // restores the flag.
      other_end_[index] = false;
      other_end_[index + added.size()] = own;
    }
  }
  index += added.size();
  // Taken before the tail is added, so that it marks the end of the inserted text.
  const TextPosition end{index, lines_[index].size()};
  lines_[index] += tail;
  return end;
}

// Needs start not after end. `ends` receives the flags of the lines from start to end for a later
// insert_at; it is left untouched when the range lies in one line or there are no flags.
std::string EditBuffer::delete_range(TextPosition start, TextPosition end, std::vector<bool>* ends) {
  touch(start.line);
  std::string removed = text_between(start, end);
  std::string tail = lines_[end.line].substr(end.offset);
  if (!other_end_.empty() && end.line > start.line) {
    const auto first = other_end_.begin() + static_cast<std::ptrdiff_t>(start.line);
    const auto last = other_end_.begin() + static_cast<std::ptrdiff_t>(end.line);
    if (ends) ends->assign(first, last + 1);
    // The joined line ends as the second did, or as the first when nothing
    // of the second is left on it.
    *first = tail.empty() ? bool(*first) : bool(*last);
    other_end_.erase(first + 1, last + 1);
  }
  lines_[start.line].resize(start.offset);
  lines_[start.line] += tail;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(start.line + 1),
               lines_.begin() + static_cast<std::ptrdiff_t>(end.line + 1));
  return removed;
}

// A new edit makes the undone ones unusable, so redo_ is cleared. unsaved_ counts edits, not
// groups; undo_edit and redo_edit therefore change it by the group's size.
void EditBuffer::record_edit(TextEdit edit, bool join) {
  redo_.clear();
  ++unsaved_;
  if (join && !undo_.empty())
    undo_.back().push_back(std::move(edit));
  else
    undo_.push_back(EditGroup{std::move(edit)});
}

bool EditBuffer::delete_selection() {
  const auto range = selection();
  anchor_.reset();
  if (!range) return false;
  std::vector<bool> ends;
  std::string removed = delete_range(range->first, range->second, &ends);
  record_edit(TextEdit{std::move(removed), range->first, cursor_, TextEdit::Kind::Deleted, std::move(ends)}, false);
  typing_ = false;
  cursor_ = range->first;
  return true;
}

void EditBuffer::move_left(bool extend) {
  before_move(extend);
  place_cursor(position_before(cursor_));
}

void EditBuffer::move_right(bool extend) {
  before_move(extend);
  place_cursor(position_after(cursor_));
}

// Passes over non-word characters, then over one word. In "foo, bar" it goes back from 8 to 5, and
// from 5 to 0. It stops at the line's edge and crosses to the neighbouring line only when it could
// not move within this one.
void EditBuffer::move_word(bool forward, bool extend) {
  before_move(extend);
  const std::string& line = lines_[cursor_.line];
  const TextPosition from = cursor_;
  std::size_t at = cursor_.offset;
  // The character ahead in the direction, or none at the line's edge.
  auto ahead = [&]() -> std::optional<char32_t> {
    if (forward) return at < line.size() ? std::optional(code_point_at(line, at)) : std::nullopt;
    return at > 0 ? std::optional(code_point_at(line, start_before(line, at))) : std::nullopt;
  };
  auto step = [&] { at = forward ? walk_(line, at, 0).end : start_before(line, at); };
  for (auto c = ahead(); c && !is_word_character(*c); c = ahead()) step();
  for (auto c = ahead(); c && is_word_character(*c); c = ahead()) step();
  TextPosition to{cursor_.line, at};
  if (to == from) to = forward ? position_after(from) : position_before(from);
  place_cursor(to);
}

// Stops before a step that would pass the remembered column. With column 10 remembered and one
// column per character, a line of 3 characters puts the cursor at its end, and a longer line after
// it brings back column 10.
void EditBuffer::move_lines(std::ptrdiff_t delta, bool extend) {
  before_move(extend);
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(lines_.size()) - 1;
  const std::size_t target = static_cast<std::size_t>(
      std::clamp(static_cast<std::ptrdiff_t>(cursor_.line) + delta, std::ptrdiff_t{0}, last));
  const std::string& line = lines_[target];
  std::size_t offset = 0;
  for (std::size_t column = 0; offset < line.size();) {
    const LineStep step = walk_(line, offset, column);
    if (step.column > remembered_column_) break;
    offset = step.end;
    column = step.column;
  }
  cursor_ = {target, offset};
}

// Goes to the end of the indentation, or to offset 0 if already there: with four leading spaces,
// from 5 to 4, then to 0, then to 4 again.
void EditBuffer::move_to_line_start(bool extend) {
  before_move(extend);
  const std::size_t indent = indentation_end(lines_[cursor_.line]);
  place_cursor({cursor_.line, cursor_.offset == indent ? 0 : indent});
}

void EditBuffer::move_to_line_end(bool extend) {
  before_move(extend);
  place_cursor({cursor_.line, lines_[cursor_.line].size()});
}

void EditBuffer::move_to_document_edge(bool to_end, bool extend) {
  before_move(extend);
  place_cursor(to_end ? TextPosition{lines_.size() - 1, lines_.back().size()} : TextPosition{});
}

// Text that replaces a selection joins the deletion's undo step, so one undo brings the old text
// back. Typed characters join too, until a space, tab, line break, move or longer text: "ab cd"
// typed takes three undos, for "cd", the space and "ab".
void EditBuffer::insert_text(std::string_view text) {
  const bool replaced = delete_selection();
  if (text.empty()) {
    if (replaced) remembered_column_ = column_of(cursor_);
    return;
  }
  const TextPosition at = cursor_;
  cursor_ = insert_at(at, text);
  const bool typing = char_length(text, 0) == text.size() && text != " " && text != "\t" && text != "\n";
  record_edit(TextEdit{std::string(text), at, at, TextEdit::Kind::Inserted, {}}, replaced || (typing && typing_));
  typing_ = typing;
  remembered_column_ = column_of(cursor_);
}

void EditBuffer::insert_newline_keep_indent() {
  const std::string& line = lines_[cursor_.line];
  // Limited to the part before the cursor: at offset 2 of four spaces, two are copied and the
  // other two move down with the rest, so the new line has four again.
  const std::size_t indent = std::min(indentation_end(line), cursor_.offset);
  insert_text("\n" + line.substr(0, indent));
}

void EditBuffer::delete_forward() {
  if (delete_selection()) return;
  const TextPosition end = position_after(cursor_);
  if (end == cursor_) return;
  std::vector<bool> ends;
  std::string removed = delete_range(cursor_, end, &ends);
  record_edit(TextEdit{std::move(removed), cursor_, cursor_, TextEdit::Kind::Deleted, std::move(ends)}, false);
  typing_ = false;
  place_cursor(cursor_);
}

void EditBuffer::delete_backward() {
  if (delete_selection()) return;
  const TextPosition start = position_before(cursor_);
  if (start == cursor_) return;
  std::vector<bool> ends;
  std::string removed = delete_range(start, cursor_, &ends);
  record_edit(TextEdit{std::move(removed), start, cursor_, TextEdit::Kind::Deleted, std::move(ends)}, false);
  typing_ = false;
  place_cursor(start);
}

std::optional<std::string> EditBuffer::cut_selection() {
  const auto range = selection();
  if (!range) return std::nullopt;
  std::string text = text_between(range->first, range->second);
  delete_selection();
  return text;
}

std::optional<std::string> EditBuffer::selected_text() const {
  const auto range = selection();
  if (!range) return std::nullopt;
  return text_between(range->first, range->second);
}

// Each position in a group holds for the text as the edits before it left it, so they are taken
// back last to first, and the cursor ends at the first edit's cursor_before. record_edit is not
// used, as it would clear redo_.
bool EditBuffer::undo_edit() {
  if (undo_.empty()) return false;
  EditGroup group = std::move(undo_.back());
  undo_.pop_back();
  for (auto edit = group.rbegin(); edit != group.rend(); ++edit) {
    if (edit->kind == TextEdit::Kind::Inserted)
      delete_range(edit->at, end_of_inserted(edit->at, edit->text));
    else
      insert_at(edit->at, edit->text, edit->other_ends);
    cursor_ = edit->cursor_before;
  }
  // Goes below zero when undo passes behind the last save.
  unsaved_ -= static_cast<std::int64_t>(group.size());
  redo_.push_back(std::move(group));
  anchor_.reset();
  typing_ = false;
  remembered_column_ = column_of(cursor_);
  return true;
}

// Repeats the group in its first order. Insertions from insert_text carry no flags, so insert_at
// works them out again; those of replace_all_in_editor bring their own.
bool EditBuffer::redo_edit() {
  if (redo_.empty()) return false;
  EditGroup group = std::move(redo_.back());
  redo_.pop_back();
  for (const TextEdit& edit : group) {
    if (edit.kind == TextEdit::Kind::Inserted) {
      cursor_ = insert_at(edit.at, edit.text, edit.other_ends);
    } else {
      delete_range(edit.at, end_of_inserted(edit.at, edit.text));
      cursor_ = edit.at;
    }
  }
  unsaved_ += static_cast<std::int64_t>(group.size());
  undo_.push_back(std::move(group));
  anchor_.reset();
  typing_ = false;
  remembered_column_ = column_of(cursor_);
  return true;
}

std::vector<std::pair<TextPosition, TextPosition>> EditBuffer::matches_in_line(std::size_t line,
                                                                               std::string_view lowered) const {
  std::vector<std::pair<TextPosition, TextPosition>> out;
  for (auto [begin, end] : folded_matches(lines_[line], lowered)) out.push_back({{line, begin}, {line, end}});
  return out;
}

bool EditBuffer::select_next_match(std::string_view search_text) {
  if (search_text.empty()) return false;
  const std::string lowered = lower_case_by_character(search_text);
  // Begins at the later end of the selection, so that a repeated call goes on to the next match.
  const TextPosition start = anchor_ ? std::max(*anchor_, cursor_) : cursor_;
  const std::size_t n = lines_.size();
  for (std::size_t h = 0; h <= n; ++h) {
    const std::size_t line = (start.line + h) % n;
    for (const auto& [begin, end] : matches_in_line(line, lowered)) {
      const bool counts = h == 0   ? begin.offset >= start.offset
                          : h == n ? begin.offset < start.offset
                                   : true;
      if (!counts) continue;
      anchor_ = begin;
      typing_ = false;
      place_cursor(end);
      return true;
    }
  }
  return false;
}

std::size_t EditBuffer::replace_all_in_editor(std::string_view search_text, std::string_view replacement) {
  if (search_text.empty()) return 0;
  const std::string lowered = lower_case_by_character(search_text);
  std::vector<std::pair<TextPosition, TextPosition>> matches;
  for (std::size_t line = 0; line < lines_.size(); ++line) {
    auto found = matches_in_line(line, lowered);
    matches.insert(matches.end(), found.begin(), found.end());
  }
  if (matches.empty()) return 0;
  redo_.clear();
  const TextPosition before = cursor_;
  // The lines from the first match to the last are rebuilt in one pass and
  // put back in one splice (a replacement holding a line break would
  // otherwise move every later line once per match), and undo keeps them as
  // they were and as they became rather than an edit per match.
  const TextPosition from{matches.front().first.line, 0};
  const std::size_t last_line = matches.back().second.line;
  const TextPosition to{last_line, lines_[last_line].size()};
  std::string new_text;
  // Each line keeps its own end; a line break of the replacement ends in
  // the main one.
  std::vector<bool> new_ends;
  const std::size_t replacement_breaks =
      static_cast<std::size_t>(std::count(replacement.begin(), replacement.end(), '\n'));
  std::size_t next = 0;
  for (std::size_t line = from.line; line <= last_line; ++line) {
    const std::string& text = lines_[line];
    std::size_t kept_from = 0;
    for (; next < matches.size() && matches[next].first.line == line; ++next) {
      // Needs the matches in ascending order and without overlap, or the length would wrap round.
      new_text.append(text, kept_from, matches[next].first.offset - kept_from);
      new_text += replacement;
      if (!other_end_.empty()) new_ends.insert(new_ends.end(), replacement_breaks, false);
      kept_from = matches[next].second.offset;
    }
    new_text.append(text, kept_from);
    // Makes one flag per rebuilt line, the number insert_at looks for to take them over. Two lines
    // that each get a replacement with one break become four lines with four flags.
    if (!other_end_.empty()) new_ends.push_back(other_end_[line]);
    if (line != last_line) new_text += '\n';
  }
  std::vector<bool> old_ends;
  std::string old_text = delete_range(from, to, &old_ends);
  insert_at(from, new_text, new_ends);
  EditGroup group;
  group.push_back(TextEdit{std::move(old_text), from, before, TextEdit::Kind::Deleted, std::move(old_ends)});
  group.push_back(TextEdit{std::move(new_text), from, before, TextEdit::Kind::Inserted, std::move(new_ends)});
  unsaved_ += static_cast<std::int64_t>(group.size());
  undo_.push_back(std::move(group));
  anchor_.reset();
  typing_ = false;
  // Offset 0, because the old offset need not fit the rebuilt line.
  place_cursor({std::min(before.line, lines_.size() - 1), 0});
  return matches.size();
}

void EditBuffer::select_all() {
  anchor_ = TextPosition{};
  move_to_document_edge(true, true);
}

// Lines count from 1; 0 goes to the first line and a number past the end to the last.
void EditBuffer::go_to_line(std::uint64_t n) {
  const std::uint64_t wanted = n == 0 ? 0 : n - 1;
  cursor_ = {static_cast<std::size_t>(std::min<std::uint64_t>(wanted, lines_.size() - 1)), 0};
  remembered_column_ = 0;
  anchor_.reset();
  typing_ = false;
}

void EditBuffer::mark_saved() {
  unsaved_ = 0;
  // The next typed character then starts its own undo step; joined to those before the save, one
  // undo would take them all away and pass over the saved text.
  typing_ = false;
}

}  // namespace quendral
