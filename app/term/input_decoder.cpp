#include "app/term/input_decoder.h"

#include <utf8proc.h>

#include <optional>

#include "app/term/width.h"

namespace quendral::term {

namespace {

constexpr std::string_view kPasteEnd = "\x1b[201~";
// A control sequence longer than this is garbage: it is consumed through its
// final byte, however long, and dropped.
constexpr size_t kMaxSequence = 64;

enum class Outcome { Done, Incomplete };

// What the bytes after a parsed sequence are, until they end.
enum class Then : uint8_t {
  Nothing,
  PasteText,    // a bracketed paste began
  SkipControl,  // the rest of an over-long control sequence
  SkipString,   // the body of an OSC, DCS, APC, PM or SOS string
};

struct Parsed {
  Outcome outcome = Outcome::Done;
  size_t consumed = 0;
  std::optional<Event> event;
  Then then = Then::Nothing;
  char intro = 0;  // the letter that began a string
};

Parsed incomplete() { return Parsed{Outcome::Incomplete, 0, std::nullopt}; }
Parsed dropped(size_t n) { return Parsed{Outcome::Done, n, std::nullopt}; }
Parsed skip_control(size_t n) { return Parsed{Outcome::Done, n, std::nullopt, Then::SkipControl}; }
Parsed key(size_t n, KeyCode code, KeyMods mods = {}, char32_t ch = 0) {
  return Parsed{Outcome::Done, n, Event{KeyEvent{code, ch, mods}}};
}

// The letters that, after Esc, begin a string the terminal ends with ST
// (Esc \) or, for OSC, BEL: OSC "]", DCS "P" and APC "_", the strings
// terminals answer queries and picture commands with. (SOS and PM are
// never sent: Esc X and Esc ^ stay Alt+Shift+X and Alt+^.) Alt with one of
// these three typed alone comes out when the wait for more ends.
bool is_string_intro(char c) { return c == ']' || c == 'P' || c == '_'; }

KeyEvent char_key(char32_t c, KeyMods mods = {}) {
  if (c < 0x80 ? (c >= 'A' && c <= 'Z') : utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_LU)
    mods.shift = true;
  return KeyEvent{KeyCode::Char, c, mods};
}

// xterm's modifier parameter: one more than a bit set of Shift 1, Alt 2, Ctrl 4.
KeyMods modifier_param(long m) {
  KeyMods mods;
  if (m < 1) return mods;
  long bits = m - 1;
  mods.shift = bits & 1;
  mods.alt = bits & 2;
  mods.ctrl = bits & 4;
  return mods;
}

// Numbers of a parameter string "1;5": an absent or empty field is -1.
std::vector<long> numbers(std::string_view params) {
  std::vector<long> out;
  long cur = -1;
  bool in_sub = false;  // after ':' within a field
  for (char c : params) {
    if (c == ';') {
      out.push_back(cur);
      cur = -1;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else if (c >= '0' && c <= '9' && !in_sub) {
      cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
      if (cur > 1000000) cur = 1000000;
    }
  }
  out.push_back(cur);
  return out;
}

long param(const std::vector<long>& p, size_t i) { return i < p.size() ? p[i] : -1; }

// The key of a plain byte or UTF-8 character at `pos` (not Esc).
Parsed plain_key(std::string_view buf, size_t pos, KeyMods mods = {}) {
  unsigned char b = static_cast<unsigned char>(buf[pos]);
  // Enter sends CR; LF is Ctrl+J, a key of its own.
  switch (b) {
    case '\r':
      return key(1, KeyCode::Enter, mods);
    case '\t':
      return key(1, KeyCode::Tab, mods);
    case 0x7f:
    case 0x08:
      return key(1, KeyCode::Backspace, mods);
    case 0x00:
      mods.ctrl = true;
      return key(1, KeyCode::Char, mods, U' ');
    default:
      break;
  }
  if (b < 0x20) {
    mods.ctrl = true;
    char32_t c = b <= 0x1a ? U'a' + (b - 1) : U"\\]^_"[b - 0x1c];
    return key(1, KeyCode::Char, mods, c);
  }
  if (b >= 0xc2 && b <= 0xf4) {
    size_t need = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
    if (pos + need > buf.size()) {
      bool cut_off = true;  // only continuation bytes so far: the rest is coming
      for (size_t i = pos + 1; i < buf.size(); ++i)
        cut_off = cut_off && (static_cast<unsigned char>(buf[i]) & 0xc0) == 0x80;
      if (cut_off) return incomplete();
    }
  }
  size_t next = pos;
  char32_t c = decode_utf8(buf, next);
  if (c >= 0x80 && c <= 0x9f) return dropped(next - pos);
  return Parsed{Outcome::Done, next - pos, Event{char_key(c, mods)}};
}

std::optional<MouseEvent> mouse(long cb, long cx, long cy, bool release) {
  if (cb < 0 || cx < 0 || cy < 0) return std::nullopt;
  MouseEvent m;
  m.column = static_cast<uint16_t>(cx > 0 ? (cx - 1 > 0xffff ? 0xffff : cx - 1) : 0);
  m.row = static_cast<uint16_t>(cy > 0 ? (cy - 1 > 0xffff ? 0xffff : cy - 1) : 0);
  m.mods.shift = cb & 4;
  m.mods.alt = cb & 8;
  m.mods.ctrl = cb & 16;
  if (cb & 128) return std::nullopt;  // buttons 8 to 11
  const int low = static_cast<int>(cb & 3);
  static constexpr MouseButton kButtons[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right,
                                             MouseButton::None};
  if (cb & 64) {
    if (release) return std::nullopt;
    static constexpr MouseKind kWheel[] = {MouseKind::ScrollUp, MouseKind::ScrollDown, MouseKind::ScrollLeft,
                                           MouseKind::ScrollRight};
    m.kind = kWheel[low];
    return m;
  }
  m.button = kButtons[low];
  if (cb & 32) {
    m.kind = low == 3 ? MouseKind::Moved : MouseKind::Drag;
  } else if (release || low == 3) {
    m.kind = MouseKind::Up;
  } else {
    m.kind = MouseKind::Down;
  }
  return m;
}

Parsed with_event(size_t n, std::optional<MouseEvent> m) {
  if (!m) return dropped(n);
  return Parsed{Outcome::Done, n, Event{*m}};
}

// The key of "ESC [ n ~": 1 or 7 Home, 2 Insert, 3 Delete, 4 or 8 End, 5 and
// 6 Page Up and Down, 11 to 15 F1 to F5, 17 to 21 F6 to F10, 23 and 24 F11
// and F12.
std::optional<KeyCode> tilde_code(long n) {
  switch (n) {
    case 1: case 7: return KeyCode::Home;
    case 2: return KeyCode::Insert;
    case 3: return KeyCode::Delete;
    case 4: case 8: return KeyCode::End;
    case 5: return KeyCode::PageUp;
    case 6: return KeyCode::PageDown;
    default: break;
  }
  if (n >= 11 && n <= 15) return function_key(static_cast<int>(n - 10));
  if (n >= 17 && n <= 21) return function_key(static_cast<int>(n - 11));
  if (n == 23 || n == 24) return function_key(static_cast<int>(n - 12));
  return std::nullopt;
}

// The key of a sequence that ends in a letter, after "ESC [" or "ESC O":
// the arrows, Home, End and F1 to F4.
std::optional<KeyCode> letter_code(char final) {
  switch (final) {
    case 'A': return KeyCode::Up;
    case 'B': return KeyCode::Down;
    case 'C': return KeyCode::Right;
    case 'D': return KeyCode::Left;
    case 'H': return KeyCode::Home;
    case 'F': return KeyCode::End;
    case 'P': return KeyCode::F1;
    case 'Q': return KeyCode::F2;
    case 'R': return KeyCode::F3;
    case 'S': return KeyCode::F4;
    default: return std::nullopt;
  }
}

// ESC O <modifier digits> <final>, at `pos` pointing to the ESC.
Parsed ss3(std::string_view buf, size_t pos) {
  size_t i = pos + 2;
  long m = -1;
  while (i < buf.size() && buf[i] >= '0' && buf[i] <= '9' && i - pos < 8) {
    m = (m < 0 ? 0 : m) * 10 + (buf[i] - '0');
    ++i;
  }
  if (i >= buf.size()) return incomplete();
  const size_t n = i + 1 - pos;
  const KeyMods mods = modifier_param(m);
  if (std::optional<KeyCode> code = letter_code(buf[i])) return key(n, *code, mods);
  if (buf[i] == 'M') return key(n, KeyCode::Enter, mods);  // keypad Enter
  // The keypad in application mode: ESC O j .. y, X.
  static constexpr std::string_view kPad = "*+,-./0123456789";
  char f = buf[i];
  if (f >= 'j' && f <= 'y') return Parsed{Outcome::Done, n, Event{char_key(kPad[f - 'j'], mods)}};
  if (f == 'X') return Parsed{Outcome::Done, n, Event{char_key('=', mods)}};
  return dropped(n);
}

Parsed tilde_key(size_t n, const std::vector<long>& p) {
  std::optional<KeyCode> code = tilde_code(param(p, 0));
  if (!code) return dropped(n);
  return key(n, *code, modifier_param(param(p, 1)));
}

// A key given by its character code (xterm's "other keys" and the CSI u form).
Parsed code_key(size_t n, long code, KeyMods mods) {
  switch (code) {
    case 13: return key(n, KeyCode::Enter, mods);
    case 9: return key(n, KeyCode::Tab, mods);
    case 27: return key(n, KeyCode::Esc, mods);
    case 127: case 8: return key(n, KeyCode::Backspace, mods);
    default: break;
  }
  if (code < 0x20 || (code >= 0x7f && code <= 0x9f) || code > 0x10ffff) return dropped(n);
  KeyEvent k = char_key(static_cast<char32_t>(code), mods);
  return Parsed{Outcome::Done, n, Event{k}};
}

// ESC [ ..., at `pos` pointing to the ESC.
Parsed csi(std::string_view buf, size_t pos) {
  const size_t p = pos + 2;
  if (p >= buf.size()) return incomplete();
  if (buf[p] == 'M') {  // the oldest mouse form: three bytes follow, each offset by 32
    if (p + 3 >= buf.size()) return incomplete();
    long cb = static_cast<unsigned char>(buf[p + 1]) - 32L;
    long cx = static_cast<unsigned char>(buf[p + 2]) - 32L;
    long cy = static_cast<unsigned char>(buf[p + 3]) - 32L;
    return with_event(6, mouse(cb, cx, cy, false));
  }
  // The length limit is checked byte by byte, before the end of what has
  // come, so that a sequence is judged the same however the reads cut it.
  size_t i = p;
  while (i < buf.size() && buf[i] >= 0x30 && buf[i] <= 0x3f)
    if (++i - pos > kMaxSequence) return skip_control(i - pos);
  while (i < buf.size() && buf[i] >= 0x20 && buf[i] <= 0x2f)
    if (++i - pos > kMaxSequence) return skip_control(i - pos);
  if (i >= buf.size()) return incomplete();
  const unsigned char final = static_cast<unsigned char>(buf[i]);
  if (final < 0x40 || final > 0x7e) return dropped(i - pos);  // broken off: leave out what came
  const size_t n = i + 1 - pos;
  std::string_view params = buf.substr(p, i - p);

  if (!params.empty() && params[0] == '<') {
    if (final != 'M' && final != 'm') return dropped(n);
    auto v = numbers(params.substr(1));
    if (v.size() != 3) return dropped(n);
    return with_event(n, mouse(v[0], v[1], v[2], final == 'm'));
  }
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return dropped(n);  // private forms
  auto v = numbers(params);
  switch (final) {
    case '~':
      if (param(v, 0) == 200 && v.size() == 1) return Parsed{Outcome::Done, n, std::nullopt, Then::PasteText};
      if (param(v, 0) == 27 && v.size() == 3) return code_key(n, param(v, 2), modifier_param(param(v, 1)));
      return tilde_key(n, v);
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'F': case 'P': case 'Q': case 'R': case 'S':
      return key(n, *letter_code(static_cast<char>(final)), modifier_param(param(v, 1)));
    case 'Z': {
      KeyMods mods = modifier_param(param(v, 1));
      mods.shift = true;
      return key(n, KeyCode::Tab, mods);
    }
    case 'u':
      return code_key(n, param(v, 0), modifier_param(param(v, 1)));
    case 'M':  // the urxvt mouse form: numbers offset by 32 for the button
      if (v.size() != 3) return dropped(n);
      return with_event(n, mouse(v[0] - 32, v[1], v[2], false));
    default:
      return dropped(n);  // focus reports and the rest
  }
}

// The position a cursor position report gives: `sequence` is ESC [, two
// numbers from 1 with ";" between them, and R.
std::optional<CursorPosition> position_report(std::string_view sequence) {
  if (sequence.size() < 6 || !sequence.starts_with("\x1b[") || sequence.back() != 'R') return std::nullopt;
  const std::string_view params = sequence.substr(2, sequence.size() - 3);
  const size_t semicolon = params.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  unsigned numbers[2] = {0, 0};
  const std::string_view parts[2] = {params.substr(0, semicolon), params.substr(semicolon + 1)};
  for (int i = 0; i < 2; ++i) {
    if (parts[i].empty() || parts[i].size() > 6) return std::nullopt;
    for (char c : parts[i]) {
      if (c < '0' || c > '9') return std::nullopt;
      numbers[i] = numbers[i] * 10 + static_cast<unsigned>(c - '0');
    }
    if (numbers[i] == 0) return std::nullopt;
  }
  return CursorPosition{numbers[0], numbers[1]};
}

// One event (or nothing) from the bytes at `pos`.
Parsed parse_one(std::string_view buf, size_t pos) {
  if (buf[pos] != '\x1b') return plain_key(buf, pos);
  if (pos + 1 >= buf.size()) return incomplete();
  const char next = buf[pos + 1];
  if (next == '[') return csi(buf, pos);
  if (next == 'O') return pos + 2 >= buf.size() ? incomplete() : ss3(buf, pos);
  if (is_string_intro(next)) return Parsed{Outcome::Done, 2, std::nullopt, Then::SkipString, next};
  if (next == '\x1b') {
    // Esc before a key sequence is Alt with that key; otherwise two Esc keys.
    if (pos + 2 >= buf.size()) return incomplete();
    if (buf[pos + 2] == '[' || buf[pos + 2] == 'O') {
      Parsed inner = parse_one(buf, pos + 1);
      if (inner.outcome == Outcome::Incomplete) return inner;
      if (inner.then == Then::SkipControl) {
        inner.consumed += 1;
        return inner;
      }
      if (inner.event && std::holds_alternative<KeyEvent>(*inner.event)) {
        std::get<KeyEvent>(*inner.event).mods.alt = true;
        inner.consumed += 1;
        return inner;
      }
    }
    return key(1, KeyCode::Esc);
  }
  // Alt as an Esc prefix.
  Parsed inner = plain_key(buf, pos + 1, KeyMods{false, true, false});
  if (inner.outcome == Outcome::Done) inner.consumed += 1;
  if (inner.outcome == Outcome::Done && !inner.event) return key(1, KeyCode::Esc);
  return inner;
}

// Valid UTF-8: broken sequences become U+FFFD.
std::string valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    size_t start = pos;
    char32_t c = decode_utf8(s, pos);
    if (c == 0xFFFD && pos == start + 1 && static_cast<unsigned char>(s[start]) >= 0x80)
      out += "\xEF\xBF\xBD";
    else
      out.append(s, start, pos - start);
  }
  return out;
}

}  // namespace

std::vector<Event> InputDecoder::feed(std::string_view bytes) {
  buf_.append(bytes);
  return drain(false);
}

std::vector<Event> InputDecoder::flush() { return drain(true); }

// Consumes the rest of an over-long control sequence or of a string from
// `pos` and gives where it stopped; `skip_` is None once it has ended.
size_t InputDecoder::skip(size_t pos, bool force, std::vector<Event>& events) {
  const size_t from = pos;
  const bool keep = keep_answers_ && skip_ == Skip::String;
  const size_t end = skip_string(pos, force, events);
  if (keep) answers_.append(buf_, from, end - from);
  return end;
}

size_t InputDecoder::skip_string(size_t pos, bool force, std::vector<Event>& events) {
  // The string ends without its terminator: an introducer with nothing
  // behind it was a key typed with Alt.
  auto cut_off = [&](size_t at) {
    if (skip_ == Skip::String && string_empty_)
      events.push_back(char_key(static_cast<unsigned char>(string_intro_), KeyMods{false, true, false}));
    skip_ = Skip::None;
    return at;
  };
  while (pos < buf_.size()) {
    const unsigned char b = static_cast<unsigned char>(buf_[pos]);
    if (skip_ == Skip::Control) {
      // Parameter and intermediate bytes go on; a final byte ends it; any
      // other byte ends it too and is read afresh.
      if (b >= 0x20 && b <= 0x3f) {
        ++pos;
        continue;
      }
      if (b >= 0x40 && b <= 0x7e) ++pos;
      skip_ = Skip::None;
      return pos;
    }
    // A string ends with ST (Esc \), or with BEL after OSC; an Esc before
    // anything else ends it too and begins a sequence of its own.
    if (b == 0x07 && string_intro_ == ']') {
      skip_ = Skip::None;
      return pos + 1;
    }
    if (b == 0x1b) {
      if (pos + 1 >= buf_.size()) return force ? cut_off(pos) : pos;  // ST may come cut in two
      if (buf_[pos + 1] == '\\') {
        skip_ = Skip::None;
        return pos + 2;
      }
      return cut_off(pos);
    }
    string_empty_ = false;
    ++pos;
  }
  return force ? cut_off(pos) : pos;
}

std::vector<Event> InputDecoder::drain(bool force) {
  std::vector<Event> events;
  size_t pos = 0;
  while (true) {
    if (skip_ != Skip::None) {
      pos = skip(pos, force, events);
      if (skip_ != Skip::None) break;  // its end has not come yet
      continue;
    }
    if (paste_) {
      size_t end = buf_.find(kPasteEnd, pos);
      if (end == std::string::npos) {
        // Keep back a tail that could be the start of the end marker.
        size_t keep = 0;
        if (!force) {
          for (size_t k = std::min(kPasteEnd.size() - 1, buf_.size() - pos); k > 0; --k)
            if (std::string_view(buf_).substr(buf_.size() - k) == kPasteEnd.substr(0, k)) {
              keep = k;
              break;
            }
        }
        paste_text_.append(buf_, pos, buf_.size() - pos - keep);
        pos = buf_.size() - keep;
        if (!force) break;
        events.push_back(PasteEvent{valid_utf8(paste_text_)});
        paste_text_.clear();
        paste_ = false;
        continue;
      }
      paste_text_.append(buf_, pos, end - pos);
      events.push_back(PasteEvent{valid_utf8(paste_text_)});
      paste_text_.clear();
      paste_ = false;
      pos = end + kPasteEnd.size();
      continue;
    }
    if (pos >= buf_.size()) break;
    Parsed r = parse_one(buf_, pos);
    if (r.outcome == Outcome::Incomplete) {
      if (!force) break;
      // Nothing more is coming: an Esc stands alone; a cut-off character
      // becomes U+FFFD.
      if (buf_[pos] == '\x1b') {
        events.push_back(KeyEvent{KeyCode::Esc, 0, {}});
        pos += 1;
      } else {
        events.push_back(KeyEvent{KeyCode::Char, 0xFFFD, {}});
        pos = buf_.size();
      }
      continue;
    }
    // A sequence that names no key, or the start of a string, may be an
    // answer of the terminal.
    if (keep_answers_ && !r.event && buf_[pos] == '\x1b' && r.then != Then::PasteText)
      answers_.append(buf_, pos, r.consumed);
    if (positions_awaited_ > 0 && r.event) {
      // An Esc typed just before the answer came makes it look like the key
      // with Alt: the Esc is still a key of its own.
      std::string_view sequence = std::string_view(buf_).substr(pos, r.consumed);
      const bool after_esc = sequence.starts_with("\x1b\x1b");
      if (std::optional<CursorPosition> at = position_report(after_esc ? sequence.substr(1) : sequence)) {
        --positions_awaited_;
        position_ = at;
        r.event.reset();
        if (after_esc) r.event = KeyEvent{KeyCode::Esc, 0, {}};
      }
    }
    pos += r.consumed;
    if (r.event) events.push_back(std::move(*r.event));
    switch (r.then) {
      case Then::Nothing: break;
      case Then::PasteText:
        paste_ = true;
        paste_text_.clear();
        break;
      case Then::SkipControl: skip_ = Skip::Control; break;
      case Then::SkipString:
        skip_ = Skip::String;
        string_intro_ = r.intro;
        string_empty_ = true;
        break;
    }
  }
  buf_.erase(0, pos);
  return events;
}

// --- A lone Esc with the rest of its sequence behind it ----------------------

namespace {

constexpr std::size_t kLongestLoneSequence = 13;

// A key press of a plain ASCII character (Shift allowed), as collected
// behind a lone Esc.
std::optional<char> ascii_char(const Event& event) {
  const auto* k = std::get_if<KeyEvent>(&event);
  if (!k || k->code != KeyCode::Char || k->mods.ctrl || k->mods.alt) return std::nullopt;
  if (k->ch == 0 || k->ch >= 128) return std::nullopt;
  return static_cast<char>(k->ch);
}

std::optional<int> decimal(std::string_view s) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::optional<KeyEvent> parse_escape_sequence(std::string_view seq) {
  if (seq.size() < 2 || (seq[0] != 'O' && seq[0] != '[')) return std::nullopt;
  const char final = seq.back();
  std::string_view params = seq.substr(1, seq.size() - 2);
  if (seq[0] == 'O' && !params.empty()) return std::nullopt;

  std::string_view first = params, second;
  bool has_second = false;
  if (std::size_t semi = params.find(';'); semi != std::string_view::npos) {
    first = params.substr(0, semi);
    second = params.substr(semi + 1);
    has_second = true;
  }
  KeyEvent k;
  if (final == '~') {
    std::optional<int> n = decimal(first);
    if (!n) return std::nullopt;
    std::optional<KeyCode> code = tilde_code(*n);
    if (!code) return std::nullopt;
    k.code = *code;
  } else {
    const bool back_tab = final == 'Z';
    std::optional<KeyCode> code = back_tab ? std::optional<KeyCode>(KeyCode::Tab) : letter_code(final);
    if (!code) return std::nullopt;
    if (!first.empty() && !decimal(first)) return std::nullopt;
    k.code = *code;
    k.mods.shift = back_tab;
  }
  if (has_second) {
    std::optional<int> m = decimal(second);
    if (!m || *m < 1 || *m > 255) return std::nullopt;
    int bits = *m - 1;
    k.mods.shift = k.mods.shift || (bits & 1);
    k.mods.alt = bits & 2;
    k.mods.ctrl = bits & 4;
  }
  return k;
}

std::vector<Event> resolve_lone_escape(const std::function<std::optional<Event>()>& next_ready) {
  std::vector<Event> collected;
  std::string seq;
  bool complete = false;
  while (true) {
    std::optional<Event> event = next_ready();
    if (!event) break;
    collected.push_back(std::move(*event));
    std::optional<char> c = ascii_char(collected.back());
    if (!c) break;
    seq += *c;
    if (seq.size() == 1) {
      if (*c != 'O' && *c != '[') break;
      continue;
    }
    if (seq[0] == 'O') {
      complete = true;
      break;
    }
    if (!((*c >= '0' && *c <= '9') || *c == ';')) {
      complete = true;
      break;
    }
    if (seq.size() >= kLongestLoneSequence) break;
  }
  if (complete && collected.size() == seq.size())
    if (std::optional<KeyEvent> k = parse_escape_sequence(seq)) return {Event(*k)};
  std::vector<Event> out;
  out.reserve(collected.size() + 1);
  out.emplace_back(KeyEvent{KeyCode::Esc, 0, {}});
  for (auto& e : collected) out.push_back(std::move(e));
  return out;
}

bool is_lone_esc(const Event& event) {
  const auto* k = std::get_if<KeyEvent>(&event);
  return k && k->code == KeyCode::Esc && k->mods == KeyMods{};
}

}  // namespace quendral::term
