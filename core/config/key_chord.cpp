/*
 * Reads key texts such as "ctrl+a" into a KeyChord and makes readable labels from them.
 * parse_key_chord strips the modifiers, then tries the named keys, the function keys and last a
 * single character, and finally settles shift so that equal chords compare alike. key_label goes
 * through the same parser and builds its text from the result, so different spellings of one chord
 * get the same label.
 */
#include "core/config/key_chord.h"
#include "core/base/utf8.h"
#include "core/base/ascii_case.h"
#include "core/text/unicode_case.h"
#include "core/text/white_space.h"

#include <array>
#include <optional>
#include <vector>

namespace quendral {
namespace {

using Kind = ChordKey::Kind;

struct KeyName {
  std::string_view name;  // as written in a key text, lower case
  Kind kind;
};

// Names must be lower case, as they are compared with the lowered text. Several spellings may lead
// to one key; chord_key_name gives a single spelling back.
constexpr std::array<KeyName, 21> kKeyNames{{
    {"enter", Kind::Enter},
    {"return", Kind::Enter},
    {"esc", Kind::Esc},
    {"escape", Kind::Esc},
    {"tab", Kind::Tab},
    {"backspace", Kind::Backspace},
    {"delete", Kind::Delete},
    {"del", Kind::Delete},
    {"insert", Kind::Insert},
    {"ins", Kind::Insert},
    {"home", Kind::Home},
    {"end", Kind::End},
    {"pageup", Kind::PageUp},
    {"pgup", Kind::PageUp},
    {"pagedown", Kind::PageDown},
    {"pgdn", Kind::PageDown},
    {"up", Kind::Up},
    {"down", Kind::Down},
    {"left", Kind::Left},
    {"right", Kind::Right},
    {"menu", Kind::Menu},
}};

// One decoded character: its scalar value and its byte range in the text.
struct Decoded {
  char32_t cp;
  std::size_t begin;
  std::size_t end;
};

// Decodes UTF-8; nullopt when the text is not well-formed.
std::optional<std::vector<Decoded>> decode_utf8(std::string_view s) {
  std::vector<Decoded> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const Utf8Sequence seq = decode_utf8_at(s, i);
    // A length of 0 marks a malformed sequence; going on would also leave i in place and loop
    // forever.
    if (seq.length == 0) return std::nullopt;
    out.push_back({seq.code_point, i, i + seq.length});
    i += seq.length;
  }
  return out;
}

// Only s is lowered, so the prefix must be handed over in lower case.
bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(s[i]) != prefix[i]) return false;
  return true;
}

// Reads the digits after "f": one optional "+", then decimal digits, as an
// unsigned 8-bit value.
std::optional<unsigned> read_u8(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps long input from overflowing. Leading zeros do no harm: "012"
    // gives 12.
    if (value > 255) return std::nullopt;
  }
  return value;
}

bool is_ascii_upper(char32_t c) { return c >= U'A' && c <= U'Z'; }
bool is_ascii_lower(char32_t c) { return c >= U'a' && c <= U'z'; }

// The full upper-case form of one character ("ß" gives "SS").
std::string full_upper(char32_t cp) {
  std::string one;
  append_utf8(one, cp);
  return upper_case(one);
}

}  // namespace

// Function keys and characters have no fixed name, so they give an empty text and key_label builds
// theirs from the key's code.
std::string_view chord_key_name(ChordKey::Kind kind) {
  switch (kind) {
    case Kind::F:
    case Kind::Char:
      return {};
    case Kind::Enter: return "Enter";
    case Kind::Esc: return "Esc";
    case Kind::Tab: return "Tab";
    case Kind::Backspace: return "Backspace";
    case Kind::Delete: return "Delete";
    case Kind::Insert: return "Insert";
    case Kind::Home: return "Home";
    case Kind::End: return "End";
    case Kind::PageUp: return "PageUp";
    case Kind::PageDown: return "PageDown";
    case Kind::Up: return "Up";
    case Kind::Down: return "Down";
    case Kind::Left: return "Left";
    case Kind::Right: return "Right";
    case Kind::Menu: return "Menu";
  }
  return {};
}

Result<KeyChord> parse_key_chord(std::string_view text) {
  auto fail = [&] { return Error::message("err.unknown_key", {{"key", std::string(text)}}); };
  std::string_view rest = trim_white_space(text);
  if (rest.empty()) return fail();

  KeyChord chord;
  // Takes one modifier per round until none matches, so they may come in any order and may repeat.
  for (bool taken = true; taken;) {
    taken = false;
    struct Prefix {
      std::string_view text;
      bool KeyChord::*flag;
    };
    for (const Prefix& p : {Prefix{"ctrl+", &KeyChord::ctrl}, Prefix{"alt+", &KeyChord::alt},
                            Prefix{"shift+", &KeyChord::shift}}) {
      // The text must be longer than the prefix, so that a key remains. "ctrl++" thus becomes Ctrl
      // with the key "+", while "ctrl+" alone is not split and fails later as more than one
      // character.
      if (rest.size() > p.text.size() && starts_with_ascii_ci(rest, p.text)) {
        chord.*p.flag = true;
        rest.remove_prefix(p.text.size());
        taken = true;
        break;
      }
    }
  }

  const std::string lower = ascii_lower(rest);
  bool found = false;
  if (lower == "space") {
    chord.key = ChordKey::ch(U' ');
    found = true;
  }
  for (const KeyName& k : kKeyNames) {
    if (!found && lower == k.name) {
      chord.key = ChordKey::named(k.kind);
      found = true;
    }
  }
  // A lone "f" is too short and stays a letter. "f5" gives F5, while "f25" is out of range, falls
  // through and fails as three characters.
  if (!found && lower.size() >= 2 && lower.front() == 'f') {
    // A non-ASCII byte after "f" can never be a digit, so counting bytes
    // instead of characters changes nothing here.
    if (auto n = read_u8(std::string_view(lower).substr(1)); n && *n >= 1 && *n <= 24) {
      chord.key = ChordKey::f(static_cast<std::uint8_t>(*n));
      found = true;
    }
  }
  if (!found) {
    // Decodes rest rather than the lowered copy, because the case of the letter still matters for
    // shift.
    auto chars = decode_utf8(rest);
    if (!chars || chars->size() != 1) return fail();
    char32_t c = chars->front().cp;
    // With ctrl or alt, a capital does not imply shift: "ctrl+A" equals "ctrl+a". Lowering it here
    // keeps the step below from setting shift; a written "shift+" stays.
    if ((chord.ctrl || chord.alt) && is_ascii_upper(c)) c = c - U'A' + U'a';
    chord.key = ChordKey::ch(c);
  }

  // Brings shift into one form. A bare "A" becomes shift with "a". For characters other than ASCII
  // letters and space shift is dropped, as the character itself already shows it: "shift+?" equals
  // "?".
  if (chord.key.kind == Kind::Char) {
    char32_t& c = chord.key.code;
    if (is_ascii_upper(c)) {
      c = c - U'A' + U'a';
      chord.shift = true;
    } else if (!is_ascii_lower(c) && c != U' ') {
      chord.shift = false;
    }
  }
  return chord;
}

// Text that does not parse is kept as written, apart from the capitalising step at the end.
std::string key_label(std::string_view text) {
  std::string out;
  if (auto parsed = parse_key_chord(text)) {
    const KeyChord& c = *parsed;
    if (c.ctrl) out += "Ctrl+";
    if (c.alt) out += "Alt+";
    if (c.shift) out += "Shift+";
    switch (c.key.kind) {
      case Kind::F:
        out += "F" + std::to_string(c.key.code);
        break;
      case Kind::Char:
        if (c.key.code == U' ')
          out += "Space";
        else if (is_ascii_lower(c.key.code))
          out += static_cast<char>(c.key.code - U'a' + U'A');
        else
          append_utf8(out, c.key.code);
        break;
      default:
        out += chord_key_name(c.key.kind);
        break;
    }
  } else {
    out = std::string(text);
  }

  // Capitalises a single character after the last plus, which covers letters beyond ASCII: "alt+é"
  // gives "Alt+É". In "Ctrl++" nothing follows the last plus, so the label stays unchanged, as
  // does one without a plus.
  const std::size_t plus = out.rfind('+');
  if (plus != std::string::npos) {
    std::string_view tail = std::string_view(out).substr(plus + 1);
    if (auto chars = decode_utf8(tail); chars && chars->size() == 1)
      out = out.substr(0, plus + 1) + full_upper(chars->front().cp);
  }
  return out;
}

}  // namespace quendral
