#pragma once
// A key chord: one key with the Ctrl, Alt and Shift modifiers, and the
// written form of it ("Ctrl+PageUp", "alt+.", "Shift+F6", "+").
//
// Every chord that parse_key_chord returns is in normal form, so that two
// texts naming the same key press give equal chords:
// - a Char never holds an ASCII upper-case letter; "A" is Shift with 'a';
// - `shift` is kept only on a-z and the space; other characters clear it
//   ("Shift+1" is the same chord as "1");
// - ctrl and alt are as written; F and the named keys keep all three flags;
// - non-ASCII letters keep their case ("É" and "é" differ).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

// The key without modifiers. `kind` in this order; `code` carries the
// function-key number (1 to 24) for F and the Unicode scalar value for Char,
// and is 0 for every named key.
struct ChordKey {
  enum class Kind : std::uint8_t {
    F,
    Char,
    Enter,
    Esc,
    Tab,
    Backspace,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    Up,
    Down,
    Left,
    Right,
    Menu,
  };

  Kind kind = Kind::Char;
  char32_t code = 0;

  static ChordKey f(std::uint8_t number) { return {Kind::F, number}; }
  static ChordKey ch(char32_t c) { return {Kind::Char, c}; }
  static ChordKey named(Kind k) { return {k, 0}; }

  bool operator==(const ChordKey&) const = default;
};

// The display name of a named key ("Enter", "PageUp", "Menu"); empty for F
// and Char.
std::string_view chord_key_name(ChordKey::Kind kind);

struct KeyChord {
  ChordKey key;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;

  bool operator==(const KeyChord&) const = default;
};

// Reads a key text: modifier prefixes "ctrl+", "alt+", "shift+" in any order
// and case, then a key name ("PageUp", "pgdn", "f5", "space") or one
// character. White space around the text is ignored. Fails with
// "err.unknown_key" {key: the text exactly as given, untrimmed}.
Result<KeyChord> parse_key_chord(std::string_view text);

// The display text of a key text: "Ctrl+", "Alt+", "Shift+" in this order,
// then "F5", "Space", an upper-case letter, the character, or the key's name.
// A text that does not parse is shown as written. In both cases one
// character after the last "+" is upper-cased ("bogus+x" shows "bogus+X").
std::string key_label(std::string_view text);

}  // namespace quendral

template <>
struct std::hash<quendral::KeyChord> {
  std::size_t operator()(const quendral::KeyChord& c) const noexcept {
    std::size_t h = static_cast<std::size_t>(c.key.kind);
    h = h * 0x1000193u ^ static_cast<std::size_t>(c.key.code);
    h = h * 8u + (c.ctrl ? 4u : 0u) + (c.alt ? 2u : 0u) + (c.shift ? 1u : 0u);
    return h;
  }
};
