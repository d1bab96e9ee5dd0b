/*
 * Checks the parser that turns key text into a KeyChord and key_label, which turns such text into
 * its display form. Parsing brings different spellings of one chord to the same value, so chords
 * can be compared and hashed without regard to how they were written. The helpers build the
 * expected chords from their fields and not through the parser, so the parser is not measured
 * against itself. A text that does not parse gives an error that quotes it, while key_label still
 * returns something to show.
 */
#include "core/config/key_chord.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace quendral {
namespace {

using Kind = ChordKey::Kind;

// The constants below fill these fields by position, and chord() passes them on in the same order.
// Swapping two fields would compile and silently change what the cases expect.
struct Mods {
  bool ctrl = false, alt = false, shift = false;
};

KeyChord chord(ChordKey key, Mods m = {}) { return KeyChord{key, m.ctrl, m.alt, m.shift}; }
KeyChord ch(char32_t c, Mods m = {}) { return chord(ChordKey::ch(c), m); }
// The cast narrows to eight bits, so n must stay within 0 to 255. The cases use 1 to 24.
KeyChord fn(int n, Mods m = {}) { return chord(ChordKey::f(static_cast<std::uint8_t>(n)), m); }
KeyChord named(Kind k, Mods m = {}) { return chord(ChordKey::named(k), m); }

constexpr Mods kCtrl{true, false, false};
constexpr Mods kAlt{false, true, false};
constexpr Mods kShift{false, false, true};
constexpr Mods kCtrlAlt{true, true, false};
constexpr Mods kCtrlShift{true, false, true};

struct ParseCase {
  std::string text;
  KeyChord want;
};

TEST(KeyChordParse, TextsGiveChordsInNormalForm) {
  // Outer blanks are dropped, also the non-ASCII U+3000 and U+00A0. A plus is not always a
  // separator: in "f+1" it is the sign of the number, and in "ctrl++" the second one is the key
  // itself. A modifier written twice, as in "ALT+ctrl+alt+x", counts once.
  const std::vector<ParseCase> cases = {
      // letters: upper case means Shift unless Ctrl or Alt is written
      {"a", ch(U'a')},
      {"A", ch(U'a', kShift)},
      {"Shift+a", ch(U'a', kShift)},
      {"shift+A", ch(U'a', kShift)},
      {"SHIFT+A", ch(U'a', kShift)},
      {"Ctrl+A", ch(U'a', kCtrl)},
      {"ctrl+a", ch(U'a', kCtrl)},
      {"Ctrl+Shift+A", ch(U'a', kCtrlShift)},
      {"alt+ctrl+x", ch(U'x', kCtrlAlt)},
      {"Ctrl+Alt+X", ch(U'x', kCtrlAlt)},
      {"ALT+ctrl+alt+x", ch(U'x', kCtrlAlt)},
      {"  Ctrl+S\t", ch(U's', kCtrl)},
      {"\u3000ctrl+s\u00a0", ch(U's', kCtrl)},
      // "f" alone is a letter, not a function key
      {"f", ch(U'f')},
      {"F", ch(U'f', kShift)},
      // function keys: any case, leading zeros and one plus sign
      {"f1", fn(1)},
      {"F1", fn(1)},
      {"f01", fn(1)},
      {"f+1", fn(1)},
      {"f001", fn(1)},
      {"F24", fn(24)},
      {"Shift+F6", fn(6, kShift)},
      {"Alt+F7", fn(7, kAlt)},
      // named keys and their other names
      {"Enter", named(Kind::Enter)},
      {"RETURN", named(Kind::Enter)},
      {"Esc", named(Kind::Esc)},
      {"escape", named(Kind::Esc)},
      {"PgDn", named(Kind::PageDown)},
      {"pagedown", named(Kind::PageDown)},
      {"pgup", named(Kind::PageUp)},
      {"del", named(Kind::Delete)},
      {"Delete", named(Kind::Delete)},
      {"ins", named(Kind::Insert)},
      {"Backspace", named(Kind::Backspace)},
      {"Menu", named(Kind::Menu)},
      {"Ctrl+Shift+Tab", named(Kind::Tab, kCtrlShift)},
      {"Shift+Down", named(Kind::Down, kShift)},
      {"Ctrl+PageUp", named(Kind::PageUp, kCtrl)},
      // space keeps Shift, other characters drop it
      {"space", ch(U' ')},
      {"Shift+Space", ch(U' ', kShift)},
      {"Shift+!", ch(U'!')},
      {"Shift+1", ch(U'1')},
      {"+", ch(U'+')},
      {"-", ch(U'-')},
      {"*", ch(U'*')},
      {"ctrl++", ch(U'+', kCtrl)},
      {"Alt+.", ch(U'.', kAlt)},
      {"Ctrl+,", ch(U',', kCtrl)},
      // non-ASCII letters keep their case and never carry Shift
      {"é", ch(U'é')},
      {"É", ch(U'É')},
      {"Shift+é", ch(U'é')},
      {"ctrl+é", ch(U'é', kCtrl)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text: [" + c.text + "]");
    auto got = parse_key_chord(c.text);
    ASSERT_TRUE(got.ok()) << got.error().debug_text();
    // The fields are compared one by one, so a failure tells which part of the chord is wrong.
    EXPECT_EQ(got->key.kind, c.want.key.kind);
    EXPECT_EQ(got->key.code, c.want.key.code);
    EXPECT_EQ(got->ctrl, c.want.ctrl);
    EXPECT_EQ(got->alt, c.want.alt);
    EXPECT_EQ(got->shift, c.want.shift);
  }
}

TEST(KeyChordParse, BadTextsAreQuotedExactlyAsGiven) {
  // "f0" and "f25" lie just outside the range 1 to 24. "f256" would become 0 in eight bits, so the
  // range has to be checked before the number is narrowed. One sign is allowed, hence "f++1" fails
  // where "f+1" parses. A modifier with no key after it is refused, and so is "\xff", which is not
  // valid UTF-8.
  const std::vector<std::string> bad = {
      "",       "   ",    "ctrl+",  "alt+",    "shift+", "SHIFT+", "ctrl+xy", "Ctrl+F25", "f0",
      "f25",    "f-5",    "f+",     "f++1",    "f1x",    "f256",   "bogus+x", "  nope  ", "Space bar",
      "ctrl+ ", "\xff",
  };
  for (const auto& text : bad) {
    SCOPED_TRACE("text: [" + text + "]");
    auto got = parse_key_chord(text);
    ASSERT_FALSE(got.ok());
    // The message carries the text before trimming: "  nope  " keeps its blanks.
    EXPECT_EQ(got.error().msg(), Message("err.unknown_key", {{"key", text}}));
  }
}

TEST(KeyChord, EqualChordsHashAlikeAndDifferentOnesDiffer) {
  std::unordered_set<KeyChord> set;
  // Eight spellings of four chords, two each: Shift+A, Ctrl+Alt+X, Enter and F5. A hash that
  // disagreed with equality could leave more than four in the set.
  for (const char* t : {"A", "shift+a", "Ctrl+Alt+X", "alt+ctrl+x", "Enter", "return", "f5", "F05"})
    set.insert(*parse_key_chord(t));
  EXPECT_EQ(set.size(), 4u);
  // F5 and the character with the same code, and Ctrl+A and Ctrl+Shift+A, are different chords
  EXPECT_NE(fn(5), ch(5));
  EXPECT_NE(*parse_key_chord("Ctrl+A"), *parse_key_chord("Ctrl+Shift+A"));
  EXPECT_NE(*parse_key_chord("é"), *parse_key_chord("É"));
}

TEST(KeyLabel, ShowsModifiersInFixedOrderAndTheKeyInDisplayForm) {
  // Labels of texts that parse follow the chord, not the spelling: "f+05" becomes F5, and
  // "Shift+!" loses the Shift that parsing drops. A lone "é" is not raised, because É is a
  // different chord, but beside Ctrl it is shown as a capital.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ctrl+s", "Ctrl+S"},
      {"A", "Shift+A"},
      {"shift+tab", "Shift+Tab"},
      {"f10", "F10"},
      {"f+05", "F5"},
      {"alt+.", "Alt+."},
      {"pgdn", "PageDown"},
      {"esc", "Esc"},
      {"menu", "Menu"},
      {"space", "Space"},
      {"Shift+space", "Shift+Space"},
      {"shift+alt+ctrl+x", "Ctrl+Alt+Shift+X"},
      {"alt+ctrl+x", "Ctrl+Alt+X"},
      {"Ctrl+Shift+Tab", "Ctrl+Shift+Tab"},
      {"Shift+!", "!"},
      {"ctrl+é", "Ctrl+É"},
      {"é", "é"},
      {"ctrl+ß", "Ctrl+SS"},  // the full upper-case form may be longer
      {"ctrl++", "Ctrl++"},
      {"+", "+"},
      // texts that do not parse are shown as written, one letter after the last + raised
      {"bogus+x", "bogus+X"},
      {"bogus+xy", "bogus+xy"},
      {"nope", "nope"},
      {"", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(key_label(text), want) << "text: [" << text << "]";
}

}  // namespace
}  // namespace quendral
