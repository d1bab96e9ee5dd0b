#pragma once
// What the terminal reports: keys, mouse actions, pasted text, a new size.

#include <cstdint>
#include <string>
#include <variant>

namespace quendral::term {

enum class KeyCode : uint8_t {
  Char,  // a character; see KeyEvent::ch
  Enter, Tab, Backspace, Esc,
  Left, Right, Up, Down, Home, End, PageUp, PageDown, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// F1..F12 from their number; KeyCode::Char for anything else.
inline KeyCode function_key(int n) {
  return n >= 1 && n <= 12 ? static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1) : KeyCode::Char;
}

struct KeyMods {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  friend bool operator==(const KeyMods&, const KeyMods&) = default;
};

// A key press. An upper-case letter comes as the character with Shift; Ctrl
// with a letter as the lower-case letter with Ctrl; Shift+Tab as Tab with Shift.
struct KeyEvent {
  KeyCode code = KeyCode::Char;
  char32_t ch = 0;  // for KeyCode::Char
  KeyMods mods;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

enum class MouseButton : uint8_t { None, Left, Middle, Right };

enum class MouseKind : uint8_t {
  Down,        // a button pressed
  Up,          // a button released (None when the terminal does not say which)
  Drag,        // moved with a button held
  Moved,       // moved with no button held
  ScrollUp, ScrollDown, ScrollLeft, ScrollRight,
};

struct MouseEvent {
  MouseKind kind = MouseKind::Moved;
  MouseButton button = MouseButton::None;
  uint16_t column = 0;  // from 0
  uint16_t row = 0;     // from 0
  KeyMods mods;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// Text pasted while bracketed paste is on, as one piece (valid UTF-8).
struct PasteEvent {
  std::string text;
  friend bool operator==(const PasteEvent&, const PasteEvent&) = default;
};

struct ResizeEvent {
  uint16_t columns = 0;
  uint16_t rows = 0;
  friend bool operator==(const ResizeEvent&, const ResizeEvent&) = default;
};

using Event = std::variant<KeyEvent, MouseEvent, PasteEvent, ResizeEvent>;

}  // namespace quendral::term
