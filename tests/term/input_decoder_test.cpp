/*
 * Checks how terminal input bytes become key, mouse and paste events. Complete inputs go through
 * decode_all, which feeds a new InputDecoder and demands that nothing stays pending; tests of cut
 * or unfinished input call feed and flush themselves, because flush is what settles bytes that
 * feed holds back. Answers to cursor position questions are not events: they are announced with
 * await_position and collected with take_position. The tests at the end cover the other way round,
 * where an Esc was already delivered and parse_escape_sequence and resolve_lone_escape rebuild a
 * key from the characters behind it.
 */
#include "app/term/input_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace quendral::term {
namespace {

// A key that is not a character carries ch 0, and events are compared whole in many tests, so a
// stray ch would fail them too.
KeyEvent K(KeyCode code, KeyMods mods = {}) { return KeyEvent{code, 0, mods}; }
KeyEvent C(char32_t c, KeyMods mods = {}) { return KeyEvent{KeyCode::Char, c, mods}; }
// The flags stand in the order ctrl, alt, shift. They are set by position, so reordering the
// fields of KeyMods would change the meaning of these constants without a compile error.
constexpr KeyMods kCtrl{true, false, false};
constexpr KeyMods kAlt{false, true, false};
constexpr KeyMods kShift{false, false, true};
constexpr KeyMods kCtrlShift{true, false, true};
constexpr KeyMods kCtrlAlt{true, true, false};
constexpr KeyMods kAll{true, true, true};

// Fits only input that is complete in itself. A lone Esc or a cut sequence would stay pending and
// fail here; the check is not fatal, so the caller still gets the events.
std::vector<Event> decode_all(std::string_view bytes) {
  InputDecoder d;
  auto events = d.feed(bytes);
  EXPECT_FALSE(d.pending()) << "bytes held back after a complete input";
  return events;
}

// The bytes are a std::string because one case holds a NUL, which a C string literal would end at.
// PrintTo is found by GoogleTest through the argument's type and prints the name in place of raw
// escape bytes.
struct KeyCase {
  const char* name;
  std::string bytes;
  KeyEvent want;
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class KeySequences : public ::testing::TestWithParam<KeyCase> {};

// The size and type are asserted before the event is opened, and the three fields are compared one
// by one so that a failure names the part that differs.
TEST_P(KeySequences, DecodeToOneKey) {
  const auto& c = GetParam();
  auto events = decode_all(c.bytes);
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<KeyEvent>(events[0]));
  const auto& k = std::get<KeyEvent>(events[0]);
  EXPECT_EQ(k.code, c.want.code);
  EXPECT_EQ(k.ch, c.want.ch);
  EXPECT_EQ(k.mods, c.want.mods);
}

// The modifier number in a sequence is 1 plus shift 1, alt 2 and ctrl 4: in "\x1b[1;6F" 6 - 1 = 5,
// which is ctrl and shift with End. Control bytes are the letter less 0x60, so 0x0A is Ctrl+J,
// while tab, carriage return and backspace have keys of their own. An Esc in front of a key adds
// alt. Capitals report shift together with the capital character. The names become parts of test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeySequences,
    ::testing::Values(
        KeyCase{"lower", "a", C('a')}, KeyCase{"upper", "A", C('A', kShift)},
        KeyCase{"utf8_two", "\xC3\xA9", C(U'é')}, KeyCase{"utf8_upper", "\xC3\x89", C(U'É', kShift)},
        KeyCase{"cjk", "\xE4\xB8\xAD", C(U'中')}, KeyCase{"emoji", "\xF0\x9F\x98\x80", C(U'😀')},
        KeyCase{"enter", "\r", K(KeyCode::Enter)}, KeyCase{"linefeed_is_ctrl_j", "\n", C('j', kCtrl)},
        KeyCase{"tab", "\t", K(KeyCode::Tab)}, KeyCase{"backspace", "\x7f", K(KeyCode::Backspace)},
        KeyCase{"ctrl_h", "\x08", K(KeyCode::Backspace)}, KeyCase{"ctrl_a", "\x01", C('a', kCtrl)},
        KeyCase{"ctrl_z", "\x1a", C('z', kCtrl)}, KeyCase{"ctrl_space", std::string(1, '\0'), C(' ', kCtrl)},
        KeyCase{"ctrl_backslash", "\x1c", C('\\', kCtrl)},
        KeyCase{"up", "\x1b[A", K(KeyCode::Up)}, KeyCase{"down_ss3", "\x1bOB", K(KeyCode::Down)},
        KeyCase{"right", "\x1b[C", K(KeyCode::Right)}, KeyCase{"left_ss3", "\x1bOD", K(KeyCode::Left)},
        KeyCase{"home", "\x1b[H", K(KeyCode::Home)}, KeyCase{"end_ss3", "\x1bOF", K(KeyCode::End)},
        KeyCase{"home_1", "\x1b[1~", K(KeyCode::Home)}, KeyCase{"home_7", "\x1b[7~", K(KeyCode::Home)},
        KeyCase{"end_4", "\x1b[4~", K(KeyCode::End)}, KeyCase{"end_8", "\x1b[8~", K(KeyCode::End)},
        KeyCase{"insert", "\x1b[2~", K(KeyCode::Insert)}, KeyCase{"delete", "\x1b[3~", K(KeyCode::Delete)},
        KeyCase{"pgup", "\x1b[5~", K(KeyCode::PageUp)}, KeyCase{"pgdn", "\x1b[6~", K(KeyCode::PageDown)},
        KeyCase{"shift_up", "\x1b[1;2A", K(KeyCode::Up, kShift)},
        KeyCase{"alt_left", "\x1b[1;3D", K(KeyCode::Left, kAlt)},
        KeyCase{"ctrl_right", "\x1b[1;5C", K(KeyCode::Right, kCtrl)},
        KeyCase{"ctrl_shift_end", "\x1b[1;6F", K(KeyCode::End, kCtrlShift)},
        KeyCase{"ctrl_alt_home", "\x1b[1;7H", K(KeyCode::Home, kCtrlAlt)},
        KeyCase{"all_mods_down", "\x1b[1;8B", K(KeyCode::Down, kAll)},
        KeyCase{"ctrl_delete", "\x1b[3;5~", K(KeyCode::Delete, kCtrl)},
        KeyCase{"shift_pgdn", "\x1b[6;2~", K(KeyCode::PageDown, kShift)},
        KeyCase{"f1_ss3", "\x1bOP", K(KeyCode::F1)}, KeyCase{"f4_ss3", "\x1bOS", K(KeyCode::F4)},
        KeyCase{"f1_csi", "\x1b[11~", K(KeyCode::F1)}, KeyCase{"f5", "\x1b[15~", K(KeyCode::F5)},
        KeyCase{"f6", "\x1b[17~", K(KeyCode::F6)}, KeyCase{"f10", "\x1b[21~", K(KeyCode::F10)},
        KeyCase{"f11", "\x1b[23~", K(KeyCode::F11)}, KeyCase{"f12", "\x1b[24~", K(KeyCode::F12)},
        KeyCase{"shift_f1", "\x1b[1;2P", K(KeyCode::F1, kShift)},
        KeyCase{"ctrl_f3_ss3_mod", "\x1bO5R", K(KeyCode::F3, kCtrl)},
        KeyCase{"ctrl_f5", "\x1b[15;5~", K(KeyCode::F5, kCtrl)},
        KeyCase{"alt_f12", "\x1b[24;3~", K(KeyCode::F12, kAlt)},
        KeyCase{"shift_tab", "\x1b[Z", K(KeyCode::Tab, kShift)},
        KeyCase{"alt_x", "\x1bx", C('x', kAlt)}, KeyCase{"alt_shift_x", "\x1bX", C('X', KeyMods{false, true, true})},
        KeyCase{"alt_enter", "\x1b\r", K(KeyCode::Enter, kAlt)},
        KeyCase{"alt_backspace", "\x1b\x7f", K(KeyCode::Backspace, kAlt)},
        KeyCase{"ctrl_alt_a", "\x1b\x01", C('a', kCtrlAlt)},
        KeyCase{"alt_utf8", "\x1b\xC3\xA4", C(U'ä', kAlt)},
        KeyCase{"alt_up_esc_prefix", "\x1b\x1b[A", K(KeyCode::Up, kAlt)},
        KeyCase{"keypad_enter", "\x1bOM", K(KeyCode::Enter)},
        KeyCase{"other_keys_ctrl_enter", "\x1b[27;5;13~", K(KeyCode::Enter, kCtrl)},
        KeyCase{"csi_u_ctrl_i", "\x1b[105;5u", C('i', kCtrl)}),
    [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

TEST(InputDecoder, EverySequenceSurvivesBeingSplitAtEveryByte) {
  // Some literals are broken in two, as in "\x07" "b", because a hex escape takes in every hex
  // digit that follows and would swallow the b.
  const std::vector<std::string> inputs = {
      "\x1b[1;5A", "\x1b[24;3~", "\x1bOP", "\x1b[<0;10;5M", "\xF0\x9F\x98\x80", "\x1b\xC3\xA4",
      "\x1b[200~a\x1b[Bz\x1b[201~", "\x1b\x1b[A",
      // Strings and over-long sequences are dropped whole, wherever the cut.
      "a\x1b]11;rgb:0000/ffff/0000\x07" "b", "a\x1bP>|xterm(370)\x1b\\b", "\x1b_Gi=1;OK\x1b\\\x1b[A",
      "a\x1b[" + std::string(100, '1') + "Ab", "\x1b\x1b[" + std::string(70, ';') + "~z",
  };
  for (const auto& in : inputs) {
    std::vector<Event> whole = decode_all(in);
    // Both halves hold at least one byte: a 6-byte sequence is cut after bytes 1 to 5.
    for (size_t cut = 1; cut < in.size(); ++cut) {
      // A new decoder for each cut keeps one cut's state from hiding or causing a failure in the
      // next.
      InputDecoder d;
      auto events = d.feed(std::string_view(in).substr(0, cut));
      // No flush comes between the halves. It would turn a held-back beginning into Esc and typed
      // characters, and the second half could no longer complete it.
      auto rest = d.feed(std::string_view(in).substr(cut));
      events.insert(events.end(), rest.begin(), rest.end());
      EXPECT_EQ(events, whole) << "input split after byte " << cut << " of a " << in.size() << "-byte input";
      EXPECT_FALSE(d.pending());
    }
  }
}

TEST(InputDecoder, LoneEscWaitsForTheFlush) {
  InputDecoder d;
  // After this byte alone the decoder can't know whether Esc was pressed or a sequence begins, so
  // it gives no event and says so through pending().
  EXPECT_TRUE(d.feed("\x1b").empty());
  EXPECT_TRUE(d.pending());
  auto events = d.flush();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<KeyEvent>(events[0]), K(KeyCode::Esc));
  EXPECT_FALSE(d.pending());

  // The same byte with a letter right behind it is Alt with the letter.
  InputDecoder alt;
  // The Esc stays held back across the two calls, as there is no flush; with one in between, the
  // result would be Esc followed by a plain x.
  alt.feed("\x1b");
  auto with_letter = alt.feed("x");
  ASSERT_EQ(with_letter.size(), 1u);
  EXPECT_EQ(std::get<KeyEvent>(with_letter[0]), C('x', kAlt));
}

TEST(InputDecoder, FlushOfACutSequenceGivesEscThenTheCharacters) {
  // A key sequence whose rest comes too late: Esc, then what came, as typed characters.
  InputDecoder d;
  EXPECT_TRUE(d.feed("\x1b[1;").empty());
  auto events = d.flush();
  std::vector<Event> want = {K(KeyCode::Esc), C('['), C('1'), C(';')};
  EXPECT_EQ(events, want);
  // Two Escs without anything after them are two Esc keys.
  InputDecoder two;
  // Only the flush can settle this as well: with "[A" behind them the same two bytes are part of
  // Alt+Up, as in the table above.
  two.feed("\x1b\x1b");
  EXPECT_EQ(two.flush(), (std::vector<Event>{K(KeyCode::Esc), K(KeyCode::Esc)}));
}

TEST(InputDecoder, SeveralEventsInOneFeedComeInOrder) {
  // A character, a sequence, a control byte and a mouse report follow each other directly, so each
  // one has to end exactly where the next begins, without a flush to part them.
  auto events = decode_all("a\x1b[Ab\r\x1b[<64;1;1M");
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(std::get<KeyEvent>(events[0]), C('a'));
  EXPECT_EQ(std::get<KeyEvent>(events[1]), K(KeyCode::Up));
  EXPECT_EQ(std::get<KeyEvent>(events[2]), C('b'));
  EXPECT_EQ(std::get<KeyEvent>(events[3]), K(KeyCode::Enter));
  EXPECT_EQ(std::get<MouseEvent>(events[4]).kind, MouseKind::ScrollUp);
}

TEST(InputDecoder, UnknownAndBrokenSequencesVanishWithoutTyping) {
  // Unknown keys, focus reports and private replies produce nothing, and
  // decoding goes on behind them.
  auto events = decode_all("\x1b[99~\x1b[I\x1b[?1;2cq");
  // The three sequences must be recognised up to their last byte. If one were given up early, its
  // remaining characters would show up here as typed keys before the q.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<KeyEvent>(events[0]), C('q'));
  // An invalid byte is U+FFFD, the next character is intact.
  events = decode_all("\xFFz");
  // The byte 0xFF can't occur in UTF-8, so it is replaced at once instead of waiting for more
  // bytes, and the z behind it is not taken as part of it.
  EXPECT_EQ(events, (std::vector<Event>{C(0xFFFD), C('z')}));
}

TEST(InputDecoder, TerminalStringsAndOverLongSequencesAreDroppedWhole) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Event> want;
  };
  // Most cases end in a plain q, which shows that decoding resumes right behind the dropped part.
  // In the case with 80 digits the carriage return ends the over-long sequence and still counts as
  // Enter. ST, the regular end of these strings, is Esc with a backslash.
  const Case cases[] = {
      {"osc_bel", "\x1b]11;rgb:0000/0000/0000\x07q", {C('q')}},
      {"osc_st", "\x1b]52;c;aGVsbG8=\x1b\\q", {C('q')}},
      {"dcs", "\x1bP>|xterm(370)\x1b\\q", {C('q')}},
      {"apc", "\x1b_Gi=31;OK\x1b\\", {}},
      // BEL ends only OSC; inside DCS it is part of the string.
      {"dcs_keeps_bel", "\x1bPab\x07" "cd\x1b\\q", {C('q')}},
      // Characters that look like keys inside a string never become keys.
      {"osc_with_keys", "\x1b]0;a\rb\nc\x7f\x01\x07q", {C('q')}},
      // An Esc that does not begin ST ends the string and a sequence begins.
      {"esc_ends_a_string", "\x1b]0;x\x1b[A", {K(KeyCode::Up)}},
      {"long_csi", "\x1b[" + std::string(200, '9') + ";5Aq", {C('q')}},
      {"long_csi_cut_by_a_control", "\x1b[" + std::string(80, '1') + "\rq", {K(KeyCode::Enter), C('q')}},
      // A string broken off by another sequence: an empty one was Alt+].
      {"alt_bracket_then_up", "\x1b]\x1b[A", {C(']', kAlt), K(KeyCode::Up)}},
  };
  for (const Case& c : cases) {
    InputDecoder d;
    auto events = d.feed(c.bytes);
    // The flush brings out whatever is still held back, so leftovers of a dropped string would
    // appear as extra events and fail the comparison.
    auto rest = d.flush();
    events.insert(events.end(), rest.begin(), rest.end());
    EXPECT_EQ(events, c.want) << c.name;
    EXPECT_FALSE(d.pending()) << c.name;
  }
}

TEST(InputDecoder, AStringWithoutItsEndIsGivenUpAtTheFlush) {
  InputDecoder d;
  EXPECT_TRUE(d.feed("\x1b]11;rgb:00").empty());
  EXPECT_TRUE(d.pending());
  // Unlike a cut key sequence, which comes out as Esc and its characters, a string that has begun
  // is dropped without typing anything.
  EXPECT_TRUE(d.flush().empty());
  // The flush must also leave the string state, or this x would be swallowed as more of the
  // string.
  EXPECT_EQ(d.feed("x"), (std::vector<Event>{C('x')}));
  // Alt+] typed alone: the introducer with nothing behind it.
  d.feed("\x1b]");
  EXPECT_EQ(d.flush(), (std::vector<Event>{C(']', kAlt)}));
}

// The expected event lists kind, button, column, row and modifiers, with column and row counted
// from 0.
struct MouseCase {
  const char* name;
  std::string bytes;
  MouseEvent want;
  friend void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }
};

// A fixture of its own is needed because a parameterised fixture has a single parameter type.
class MouseSequences : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseSequences, Decode) {
  auto events = decode_all(GetParam().bytes);
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<MouseEvent>(events[0]));
  EXPECT_EQ(std::get<MouseEvent>(events[0]), GetParam().want);
}

// Reports count cells from 1 and events from 0, so 10;5 becomes 9, 4. The first number is a sum:
// the button in the low two bits, 4 for shift, 8 for alt, 16 for ctrl, 32 for motion and 64 for
// the wheel. Thus 81 = 64 + 16 + 1 is the wheel turned down with ctrl, and 35 = 32 + 3 is motion
// without a button. The last two cases use older forms that add 32: in "#*%" the bytes 35, 42 and
// 37 stand for release, column 10 and row 5.
INSTANTIATE_TEST_SUITE_P(
    Mouse, MouseSequences,
    ::testing::Values(
        MouseCase{"left_press", "\x1b[<0;10;5M", {MouseKind::Down, MouseButton::Left, 9, 4, {}}},
        MouseCase{"left_release", "\x1b[<0;10;5m", {MouseKind::Up, MouseButton::Left, 9, 4, {}}},
        MouseCase{"middle_press", "\x1b[<1;1;1M", {MouseKind::Down, MouseButton::Middle, 0, 0, {}}},
        MouseCase{"right_press", "\x1b[<2;80;24M", {MouseKind::Down, MouseButton::Right, 79, 23, {}}},
        MouseCase{"left_drag", "\x1b[<32;3;4M", {MouseKind::Drag, MouseButton::Left, 2, 3, {}}},
        MouseCase{"move", "\x1b[<35;3;4M", {MouseKind::Moved, MouseButton::None, 2, 3, {}}},
        MouseCase{"wheel_up", "\x1b[<64;5;6M", {MouseKind::ScrollUp, MouseButton::None, 4, 5, {}}},
        MouseCase{"wheel_down", "\x1b[<65;5;6M", {MouseKind::ScrollDown, MouseButton::None, 4, 5, {}}},
        MouseCase{"shift_press", "\x1b[<4;2;2M", {MouseKind::Down, MouseButton::Left, 1, 1, kShift}},
        MouseCase{"alt_press", "\x1b[<8;2;2M", {MouseKind::Down, MouseButton::Left, 1, 1, kAlt}},
        MouseCase{"ctrl_wheel", "\x1b[<81;2;2M", {MouseKind::ScrollDown, MouseButton::None, 1, 1, kCtrl}},
        MouseCase{"far_column", "\x1b[<0;300;2M", {MouseKind::Down, MouseButton::Left, 299, 1, {}}},
        MouseCase{"urxvt_press", "\x1b[32;10;5M", {MouseKind::Down, MouseButton::Left, 9, 4, {}}},
        MouseCase{"x10_release", "\x1b[M#*%", {MouseKind::Up, MouseButton::None, 9, 4, {}}}),
    [](const ::testing::TestParamInfo<MouseCase>& i) { return std::string(i.param.name); });

TEST(InputDecoder, PasteIsOneEventWhateverItHolds) {
  // Escape bytes, line breaks and what looks like keys stay text inside a paste.
  auto events = decode_all("x\x1b[200~line one\r\nesc \x1b[A and \x1b\x1b[201~y");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<KeyEvent>(events[0]), C('x'));
  // The text ends in an Esc directly before the end mark. That Esc must stay text and must not
  // keep the mark behind it from being recognised.
  EXPECT_EQ(std::get<PasteEvent>(events[1]).text, "line one\r\nesc \x1b[A and \x1b");
  EXPECT_EQ(std::get<KeyEvent>(events[2]), C('y'));
}

TEST(InputDecoder, PasteArrivingInPiecesWaitsForItsEnd) {
  InputDecoder d;
  // The tail "\x1b[20" may be the beginning of the end mark "\x1b[201~", so it can't be settled as
  // text yet.
  EXPECT_TRUE(d.feed("\x1b[200~abc\x1b[20").empty());
  EXPECT_TRUE(d.in_paste());
  // With "0~" the held tail turns out to be a second start mark, which is plain text inside a
  // paste. The new Esc at the end is again a possible end mark.
  EXPECT_TRUE(d.feed("0~still text\x1b").empty());
  auto events = d.feed("[201~");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<PasteEvent>(events[0]).text, "abc\x1b[200~still text");
  EXPECT_FALSE(d.pending());
}

TEST(InputDecoder, PasteWithoutItsEndIsDeliveredByTheFlushAsValidText) {
  InputDecoder d;
  d.feed("\x1b[200~half \xFF done\x1b[20");
  auto events = d.flush();
  ASSERT_EQ(events.size(), 1u);
  // The invalid byte becomes U+FFFD, which is EF BF BD in UTF-8, and the unfinished end mark is
  // kept as text since its rest never came.
  EXPECT_EQ(std::get<PasteEvent>(events[0]).text, "half \xEF\xBF\xBD done\x1b[20");
  EXPECT_FALSE(d.pending());
}

// The answer to a cursor position question has the bytes of F3 with
// modifiers. While one is awaited it is the answer and no key, one answer
// for each question; F3 pressed meanwhile in its own form stays F3, and
// with no question left (or the questions given up) the bytes are F3 again.
TEST(InputDecoder, AnAwaitedCursorPositionIsAnAnswerAndNoKey) {
  InputDecoder d;
  d.await_position();
  d.await_position();
  // The a is delivered at once although the answer behind it is still incomplete.
  EXPECT_EQ(d.feed("a\x1b[12;"), (std::vector<Event>{C('a')}));
  EXPECT_EQ(d.feed("40R\x1bOR"), (std::vector<Event>{K(KeyCode::F3)}));
  // Both numbers are as the terminal sent them, counted from 1, unlike the cells of mouse events.
  EXPECT_EQ(d.take_position(), (CursorPosition{12, 40}));
  // Taking an answer removes it, so the same one is not handed out twice, even with the second
  // question still open.
  EXPECT_EQ(d.take_position(), std::nullopt);
  // An Esc typed just before the answer is still the Esc key.
  EXPECT_EQ(d.feed("\x1b\x1b[1;1R"), (std::vector<Event>{K(KeyCode::Esc)}));
  // Elsewhere a doubled Esc means alt with the key that follows; before an awaited answer the
  // first Esc has to come out by itself.
  EXPECT_EQ(d.take_position(), (CursorPosition{1, 1}));
  EXPECT_FALSE(d.awaits_position());
  // Both questions are answered by now, so modifier 2 is read as shift with F3.
  EXPECT_EQ(d.feed("\x1b[1;2R"), (std::vector<Event>{K(KeyCode::F3, kShift)}));

  d.await_position();
  d.stop_awaiting_positions();
  EXPECT_EQ(d.feed("\x1b[1;5R"), (std::vector<Event>{K(KeyCode::F3, kCtrl)}));
  EXPECT_EQ(d.take_position(), std::nullopt);
}

// A key press as the reader reports it behind a lone Esc.
KeyEvent key(KeyCode code, KeyMods mods = {}) { return KeyEvent{code, 0, mods}; }
// Returns Event so that it fits directly into lists of events. No modifier is set even for a
// capital, whereas the decoder reports shift with one.
Event chr(char c) { return KeyEvent{KeyCode::Char, static_cast<char32_t>(c), {}}; }

TEST(EscapeSequence, Parse) {
  // The sequence is given without its leading Esc, and nullopt stands for text that makes no key.
  struct Case {
    const char* seq;
    std::optional<KeyEvent> expected;
  } cases[] = {
      {"[A", key(KeyCode::Up)},
      {"OB", key(KeyCode::Down)},
      {"OP", key(KeyCode::F1)},
      {"[Z", key(KeyCode::Tab, {false, false, true})},
      {"[1;5A", key(KeyCode::Up, {true, false, false})},
      {"[1;2C", key(KeyCode::Right, {false, false, true})},
      {"[1;3H", key(KeyCode::Home, {false, true, false})},
      {"[5~", key(KeyCode::PageUp)},
      {"[3;5~", key(KeyCode::Delete, {true, false, false})},
      {"[15~", key(KeyCode::F5)},
      {"[17~", key(KeyCode::F6)},
      {"[21~", key(KeyCode::F10)},
      {"[24~", key(KeyCode::F12)},
      {"[8~", key(KeyCode::End)},
      {"[99~", std::nullopt},   // a number without a key
      {"[16~", std::nullopt},
      {"[1;0A", std::nullopt},  // a zero modifier
      {"[1;256A", std::nullopt},
      {"[1;A", std::nullopt},
      {"[X", std::nullopt},
      {"O5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_escape_sequence(c.seq), c.expected) << c.seq;
}

// Plays the source of events that are ready behind an Esc: each call hands out the next one, and
// nullopt means there are no more. The queue is taken by value, so using it up leaves the caller's
// table untouched.
std::vector<Event> resolve(std::deque<Event> ready) {
  return resolve_lone_escape([&]() -> std::optional<Event> {
    if (ready.empty()) return std::nullopt;
    Event e = ready.front();
    ready.pop_front();
    return e;
  });
}

TEST(LoneEscape, CharactersBehindItBecomeOneKey) {
  // The Esc itself is not in the list; it is implied by the call. The five characters join to
  // "[1;5A", which parses as Ctrl+Up and takes the place of the Esc.
  std::vector<Event> out = resolve({chr('['), chr('1'), chr(';'), chr('5'), chr('A')});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<KeyEvent>(out[0]), key(KeyCode::Up, {true, false, false}));
}

TEST(LoneEscape, WhatDoesNotParseIsHandledAsItCame) {
  const Event esc = key(KeyCode::Esc);
  struct Case {
    std::deque<Event> ready;
    std::vector<Event> expected;
  } cases[] = {
      {{}, {esc}},
      // A number without a key: all five presses, one by one.
      {{chr('['), chr('9'), chr('9'), chr('~')}, {esc, chr('['), chr('9'), chr('9'), chr('~')}},
      // Not the start of a sequence: collecting stops at once.
      {{chr('x'), chr('A')}, {esc, chr('x')}},
      // A non-character event stops collecting and is kept.
      {{chr('['), Event(PasteEvent{"p"}), chr('A')}, {esc, chr('['), Event(PasteEvent{"p"})}},
  };
  // The result holds only what was collected, so the A behind the x or behind the paste is absent
  // from the expected lists.
  for (const Case& c : cases) EXPECT_EQ(resolve(c.ready), c.expected);

  // A sequence still open after 13 characters is given up.
  std::deque<Event> long_one{chr('[')};
  // Together with the bracket this makes 15 characters, two more than are collected, so the limit
  // and not the end of the input stops it.
  for (int i = 0; i < 14; ++i) long_one.push_back(chr('1'));
  EXPECT_EQ(resolve(long_one).size(), 14u);  // the Esc and 13 collected
}

}  // namespace
}  // namespace quendral::term
