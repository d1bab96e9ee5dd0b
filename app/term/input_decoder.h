#pragma once
// Turns the bytes a terminal sends into events, as they come. The events
// depend only on the bytes, never on how the reads cut them: a sequence is
// kept back until it is complete, and one too long, or a string the
// terminal sends (OSC, DCS, APC …), is consumed whole and dropped.
//
// The decoder keeps back the bytes of a sequence that may still go on. A lone
// Esc cannot be told from the start of a key sequence until some time has
// passed without more bytes: while `pending()` holds, the caller waits for
// more input and, when none comes in time, calls `flush()`, which takes what
// is kept as it stands (an Esc key, then ordinary characters).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/term/event.h"

namespace quendral::term {

// Where the terminal says its cursor stands: row and column, from 1.
struct CursorPosition {
  unsigned row = 0;
  unsigned column = 0;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

class InputDecoder {
 public:
  // Decodes as far as the bytes allow and returns the finished events in order.
  std::vector<Event> feed(std::string_view bytes);
  // The wait for more bytes is over: everything kept back is decoded as it
  // stands. A paste without its end is delivered with what has come so far.
  std::vector<Event> flush();

  // Bytes are kept back waiting for the rest of a sequence, a string or a
  // paste.
  bool pending() const { return !buf_.empty() || paste_ || skip_ != Skip::None; }
  // Inside a bracketed paste that has not ended yet.
  bool in_paste() const { return paste_; }

  // While on, the terminal's answers to a query (the control sequences that
  // name no key and the whole strings: APC, DCS, OSC) are kept, byte for
  // byte, instead of dropped; `take_answers` hands them out. Keys are
  // decoded as always.
  void keep_answers(bool on) { keep_answers_ = on; }
  std::string take_answers() { return std::exchange(answers_, {}); }

  // The answer to a cursor position question (ESC [ row ; column R) has the
  // form of F3 with modifiers. For every question asked, `await_position`
  // once: the next such sequence is then the answer, not a key. It makes
  // no event, and `take_position` hands it out.
  void await_position() { ++positions_awaited_; }
  // The questions still unanswered are given up: such sequences are keys
  // again.
  void stop_awaiting_positions() { positions_awaited_ = 0; }
  bool awaits_position() const { return positions_awaited_ > 0; }
  std::optional<CursorPosition> take_position() { return std::exchange(position_, std::nullopt); }

 private:
  // What is being consumed without a result: the rest of an over-long
  // control sequence, or a string (OSC, DCS, APC) up to its end.
  enum class Skip : unsigned char { None, Control, String };

  std::vector<Event> drain(bool force);
  size_t skip(size_t pos, bool force, std::vector<Event>& events);
  size_t skip_string(size_t pos, bool force, std::vector<Event>& events);

  Skip skip_ = Skip::None;
  char string_intro_ = 0;     // the letter after Esc that began the string
  bool string_empty_ = true;  // nothing of the string has come yet
  std::string buf_;
  bool paste_ = false;
  std::string paste_text_;
  bool keep_answers_ = false;
  std::string answers_;
  unsigned positions_awaited_ = 0;
  std::optional<CursorPosition> position_;
};

// --- A lone Esc --------------------------------------------------------------
//
// Some terminals, and slow links, deliver the Esc of a key sequence apart
// from the rest, so that the reader reports a bare Esc key followed by
// ordinary characters. The run loop then collects the characters that are
// ready at once and parses them as the sequence they were meant to be.

// A key press of Esc without modifiers.
bool is_lone_esc(const Event& event);

// A key sequence whose Esc came apart from the rest: "O" or "[" and what
// followed ("[1;5A" is Ctrl+Up). None when it names no key.
std::optional<KeyEvent> parse_escape_sequence(std::string_view sequence);

// After a lone Esc: reads the events ready at once through `next_ready`
// (none when nothing is ready) while they are plain ASCII characters that
// can make up a key sequence, and gives the events to handle: the parsed
// key alone, or the Esc and every collected event as they came.
std::vector<Event> resolve_lone_escape(const std::function<std::optional<Event>()>& next_ready);

}  // namespace quendral::term
