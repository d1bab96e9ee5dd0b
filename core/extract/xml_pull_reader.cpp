#include "core/extract/xml_pull_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quendral {
namespace {

// The longest "&name;" looked for; a longer run is text.
constexpr std::size_t kLongestReference = 256;

// What a byte is to the scans of tags and attributes.
enum : std::uint8_t { kSpaceByte = 1, kEqualsByte = 2, kSlashByte = 4, kTagStopByte = 8 };
constexpr auto kByteClass = [] {
  std::array<std::uint8_t, 256> bytes{};
  bytes[' '] = bytes['\t'] = bytes['\n'] = bytes['\r'] = kSpaceByte;
  bytes['='] = kEqualsByte;
  bytes['/'] = kSlashByte;
  bytes['>'] = bytes['"'] = bytes['\''] = kTagStopByte;  // end a stretch of a tag outside its values
  return bytes;
}();

bool is_in(char c, std::uint8_t classes) { return (kByteClass[static_cast<unsigned char>(c)] & classes) != 0; }
bool is_space(char c) { return is_in(c, kSpaceByte); }

// Whether the quote at `at` opens a value of the tag that starts at
// `tag`: only behind "=", spaces between allowed.
bool opens_value(const char* base, std::size_t tag, std::size_t at) {
  std::size_t back = at;
  while (back > tag + 1 && is_space(base[back - 1])) --back;
  return back > tag + 1 && base[back - 1] == '=';
}

// The end of the run of text at `base[i]`: the first "<" or "&" before
// `size`, or `size`.
std::size_t text_end(const char* base, std::size_t i, std::size_t size) {
#if defined(__SSE2__)
  const __m128i open = _mm_set1_epi8('<');
  const __m128i amp = _mm_set1_epi8('&');
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, amp))));
    if (stops != 0) return i + static_cast<std::size_t>(__builtin_ctz(stops));
  }
#endif
  while (i < size && base[i] != '<' && base[i] != '&') ++i;
  return i;
}

// The ">" that closes the tag starting at `base[tag]`, before `size`;
// npos when it is not there yet. Outside its values only ">" and quotes
// matter; sixteen bytes are looked at a time where the processor can.
std::size_t tag_close(const char* base, std::size_t tag, std::size_t size) {
  std::size_t i = tag + 1;
  char quote = 0;
#if defined(__SSE2__)
  const __m128i close = _mm_set1_epi8('>');
  const __m128i dq = _mm_set1_epi8('"');
  const __m128i sq = _mm_set1_epi8('\'');
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    const auto in_double = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, dq)));
    const auto in_single = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sq)));
    const auto any = in_double | in_single | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, close)));
    unsigned passed = 0;  // the bits of the bytes already dealt with
    for (;;) {
      const unsigned stops = (quote == 0 ? any : quote == '"' ? in_double : in_single) & ~passed;
      if (stops == 0) break;
      const auto bit = static_cast<unsigned>(__builtin_ctz(stops));
      passed = (2u << bit) - 1;
      const std::size_t at = i + bit;
      if (quote != 0) {
        quote = 0;
      } else if (base[at] == '>') {
        return at;
      } else if (opens_value(base, tag, at)) {
        quote = base[at];
      }
    }
  }
#endif
  while (i < size) {
    if (quote != 0) {
      while (i < size && base[i] != quote) ++i;
      if (i == size) break;
      ++i;
      quote = 0;
      continue;
    }
    while (i < size && !is_in(base[i], kTagStopByte)) ++i;
    if (i == size) break;
    if (base[i] == '>') return i;
    if (opens_value(base, tag, i)) quote = base[i];
    ++i;
  }
  return std::string_view::npos;
}

[[gnu::always_inline]] inline std::size_t name_length(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && !is_in(s[n], kSpaceByte | kSlashByte)) ++n;
  return n;
}

}  // namespace

std::optional<XmlAttribute> next_xml_attribute(std::string_view& rest) {
  const char* p = rest.data();
  const char* const end = p + rest.size();
  std::optional<XmlAttribute> found;
  while (!found) {
    while (p < end && is_space(*p)) ++p;
    if (p == end) break;
    const char* const name = p;
    while (p < end && !is_in(*p, kSpaceByte | kEqualsByte)) ++p;
    const std::string_view name_text(name, static_cast<std::size_t>(p - name));
    while (p < end && is_space(*p)) ++p;
    if (p == end) break;
    if (*p != '=') continue;  // a name without a value
    ++p;
    while (p < end && is_space(*p)) ++p;
    if (p == end) break;
    const char quote = *p;
    if (quote != '"' && quote != '\'') {
      // An unquoted value: passed over up to the next space.
      while (p < end && !is_space(*p)) ++p;
      continue;
    }
    const char* const value = ++p;
    while (p < end && *p != quote) ++p;
    if (p == end) break;  // a value that never ends
    const std::string_view value_text(value, static_cast<std::size_t>(p - value));
    ++p;
    if (!name_text.empty()) found = XmlAttribute{name_text, value_text};
  }
  rest = std::string_view(p, static_cast<std::size_t>(end - p));
  return found;
}

std::optional<std::string_view> xml_raw_attribute(std::string_view attributes, std::string_view name) {
  while (std::optional<XmlAttribute> a = next_xml_attribute(attributes))
    if (xml_local_name(a->name) == name) return a->value;
  return std::nullopt;
}

bool XmlPullReader::more() {
  if (source_done_) return false;
  // Drop what was handed out once it is at least half the buffer, so a
  // long piece of markup is moved only a few times while it gathers.
  if (at_ > 0 && at_ >= buf_.size() / 2) {
    buf_.erase(0, at_);
    at_ = 0;
  }
  Result<std::string_view> got = source_.fill();
  if (!got) {
    source_failed_ = source_done_ = true;
    return false;
  }
  if (got->empty()) {
    source_done_ = true;
    return false;
  }
  buf_.append(*got);
  source_.consume(got->size());
  return true;
}

XmlEvent XmlPullReader::finish(XmlEventKind kind) {
  final_ = kind;
  XmlEvent e;
  e.kind = kind;
  return e;
}

// Most events are a tag or a run of text wholly in the buffer: they are
// handed out here, the rest (the start, the buffer's end, comments and
// the like, CDATA, references, the end) by `next_slow`.
XmlEvent XmlPullReader::next() {
  const std::size_t size = buf_.size();
  if (at_ + 1 < size && started_ && !in_cdata_ && !final_) {
    const char* const base = buf_.data();
    const char c = base[at_];
    XmlEvent e;
    if (c != '<' && c != '&') {
      const std::size_t end = text_end(base, at_ + 1, size);
      e.kind = XmlEventKind::Text;
      e.text = std::string_view(base + at_, end - at_);
      at_ = end;
      return e;
    }
    const char second = base[at_ + 1];
    if (c == '<' && second != '!' && second != '?') {
      const std::size_t close = tag_close(base, at_, size);
      if (close != std::string_view::npos && close + 1 - at_ <= kLongestMarkup) {
        std::string_view inner;
        if (second == '/') {
          e.kind = XmlEventKind::End;
          inner = std::string_view(base + at_ + 2, close - at_ - 2);
          e.name = inner.substr(0, name_length(inner));
        } else {
          e.kind = XmlEventKind::Start;
          inner = std::string_view(base + at_ + 1, close - at_ - 1);
          if (!inner.empty() && inner.back() == '/') {
            e.kind = XmlEventKind::Empty;
            inner.remove_suffix(1);
          }
          e.name = inner.substr(0, name_length(inner));
          e.attributes = inner.substr(e.name.size());
        }
        if (!e.name.empty()) {
          at_ = close + 1;
          return e;
        }
      }
    }
  }
  return next_slow();
}

// Flattened: the tag scan runs inside the loop that hands out the events.
[[gnu::flatten]] XmlEvent XmlPullReader::next_slow() {
  if (final_) return finish(*final_);
  if (!started_) {
    while (buf_.size() - at_ < 3 && more()) {
    }
    started_ = true;
    if (buf_.compare(at_, 3, "\xEF\xBB\xBF") == 0) at_ += 3;  // a byte-order mark
  }
  for (;;) {
    if (in_cdata_) {
      XmlEvent e = cdata();
      if (e.kind != XmlEventKind::CData || !e.text.empty()) return e;
      continue;
    }
    if (at_ == buf_.size()) {
      if (!more()) return finish(source_failed_ ? XmlEventKind::Error : XmlEventKind::Eof);
      continue;
    }
    const char c = buf_[at_];
    if (c == '<') {
      XmlEvent e;
      if (markup(e)) return e;
      continue;  // passed over
    }
    if (c == '&') return reference();
    const std::size_t end = text_end(buf_.data(), at_ + 1, buf_.size());
    XmlEvent e;
    e.kind = XmlEventKind::Text;
    e.text = std::string_view(buf_).substr(at_, end - at_);
    at_ = end;
    return e;
  }
}

XmlEvent XmlPullReader::reference() {
  for (;;) {
    const std::size_t left = buf_.size() - at_;
    std::size_t i = 1;
    for (; i < left && i <= kLongestReference; ++i) {
      const char c = buf_[at_ + i];
      if (c == ';' || c == '<' || c == '&' || is_space(c)) break;
    }
    const bool decided = (i < left && i <= kLongestReference) || i > kLongestReference;
    if (!decided && more()) continue;
    XmlEvent e;
    if (i < left && i > 1 && i <= kLongestReference && buf_[at_ + i] == ';') {
      e.kind = XmlEventKind::Reference;
      e.name = std::string_view(buf_).substr(at_ + 1, i - 1);
      at_ += i + 1;
    } else {
      // A "&" that starts no reference stands for itself.
      e.kind = XmlEventKind::Text;
      e.text = std::string_view(buf_).substr(at_, 1);
      at_ += 1;
    }
    return e;
  }
}

XmlEvent XmlPullReader::cdata() {
  XmlEvent e;
  e.kind = XmlEventKind::CData;
  for (;;) {
    const std::size_t close = buf_.find("]]>", at_);
    if (close != std::string::npos) {
      e.text = std::string_view(buf_).substr(at_, close - at_);
      at_ = close + 3;
      in_cdata_ = false;
      return e;
    }
    // Keep back up to two "]" that may start the end of the section.
    std::size_t keep = 0;
    while (keep < 2 && buf_.size() - keep > at_ && buf_[buf_.size() - 1 - keep] == ']') ++keep;
    const std::size_t until = buf_.size() - keep;
    if (until > at_) {
      e.text = std::string_view(buf_).substr(at_, until - at_);
      at_ = until;
      return e;
    }
    if (!more()) {
      if (at_ < buf_.size()) {
        e.text = std::string_view(buf_).substr(at_);
        at_ = buf_.size();
        return e;
      }
      return finish(XmlEventKind::Error);  // a section that never ends
    }
  }
}

XmlPullReader::Scan XmlPullReader::find_terminator(std::string_view terminator, std::size_t from, std::size_t& end) {
  const std::size_t back = terminator.size() - 1;
  const std::size_t start = std::max(from, scanned_ > back ? scanned_ - back : 0);
  const std::size_t found = buf_.find(terminator, at_ + start);
  if (found != std::string::npos) {
    end = found + terminator.size();
    return end - at_ > kLongestMarkup ? Scan::Bad : Scan::Found;
  }
  scanned_ = buf_.size() - at_;
  return scanned_ > kLongestMarkup ? Scan::Bad : Scan::NeedMore;
}

XmlPullReader::Scan XmlPullReader::find_tag_end(std::size_t& end) {
  const char* const base = buf_.data();
  std::size_t i = at_ + std::max<std::size_t>(scanned_, 1);
  while (i < buf_.size()) {
    if (quote_ != 0) {
      while (i < buf_.size() && base[i] != quote_) ++i;
      if (i == buf_.size()) break;
      ++i;
      quote_ = 0;
      continue;
    }
    // Only ">" and quotes matter outside a value.
    while (i < buf_.size() && !is_in(base[i], kTagStopByte)) ++i;
    if (i == buf_.size()) break;
    if (base[i] == '>') {
      end = i + 1;
      return end - at_ > kLongestMarkup ? Scan::Bad : Scan::Found;
    }
    // A quote opens a value only behind "=" (spaces between allowed).
    std::size_t back = i;
    while (back > at_ + 1 && is_space(base[back - 1])) --back;
    if (back > at_ + 1 && base[back - 1] == '=') quote_ = base[i];
    ++i;
  }
  scanned_ = buf_.size() - at_;
  return scanned_ > kLongestMarkup ? Scan::Bad : Scan::NeedMore;
}

XmlPullReader::Scan XmlPullReader::find_declaration_end(std::size_t& end) {
  std::size_t i = at_ + std::max<std::size_t>(scanned_, 2);
  for (; i < buf_.size(); ++i) {
    const char c = buf_[i];
    if (c == '[') {
      ++depth_;
    } else if (c == ']') {
      if (depth_ > 0) --depth_;
    } else if (c == '>' && depth_ == 0) {
      end = i + 1;
      return end - at_ > kLongestMarkup ? Scan::Bad : Scan::Found;
    }
  }
  scanned_ = buf_.size() - at_;
  return scanned_ > kLongestMarkup ? Scan::Bad : Scan::NeedMore;
}

// A tag, comment, processing instruction, declaration or the start of a
// CDATA section at `at_`; false when it was passed over.
bool XmlPullReader::markup(XmlEvent& e) {
  while (buf_.size() - at_ < 2 && more()) {
  }
  // Only a declaration, a comment or CDATA needs more than two bytes to
  // tell what it is.
  if (buf_.size() - at_ >= 2 && buf_[at_ + 1] == '!')
    while (buf_.size() - at_ < 9 && more()) {
    }
  const std::string_view head = std::string_view(buf_).substr(at_, 9);
  if (head.size() < 2) {
    e = finish(XmlEventKind::Error);
    return true;
  }

  enum class Kind { Tag, EndTag, Comment, Instruction, Declaration } kind = Kind::Tag;
  if (head[1] == '!' && head.starts_with("<![CDATA[")) {
    at_ += 9;
    in_cdata_ = true;
    return false;
  }
  if (head[1] == '!' && head.starts_with("<!--")) {
    kind = Kind::Comment;
  } else if (head[1] == '!') {
    kind = Kind::Declaration;
  } else if (head[1] == '?') {
    kind = Kind::Instruction;
  } else if (head[1] == '/') {
    kind = Kind::EndTag;
  }

  scanned_ = 0;
  quote_ = 0;
  depth_ = 0;
  std::size_t end = 0;
  for (;;) {
    Scan scan = kind == Kind::Comment       ? find_terminator("-->", 4, end)
                : kind == Kind::Instruction ? find_terminator("?>", 2, end)
                : kind == Kind::Declaration ? find_declaration_end(end)
                                            : find_tag_end(end);
    if (scan == Scan::Found) break;
    if (scan == Scan::Bad || !more()) {
      e = finish(XmlEventKind::Error);
      return true;
    }
  }
  scanned_ = 0;
  const std::size_t start = at_;
  at_ = end;
  if (kind == Kind::Comment || kind == Kind::Instruction || kind == Kind::Declaration) return false;

  if (kind == Kind::EndTag) {
    std::string_view inner = std::string_view(buf_).substr(start + 2, end - start - 3);
    e.kind = XmlEventKind::End;
    e.name = inner.substr(0, name_length(inner));
  } else {
    std::string_view inner = std::string_view(buf_).substr(start + 1, end - start - 2);
    e.kind = XmlEventKind::Start;
    if (!inner.empty() && inner.back() == '/') {
      e.kind = XmlEventKind::Empty;
      inner.remove_suffix(1);
    }
    e.name = inner.substr(0, name_length(inner));
    e.attributes = inner.substr(e.name.size());
  }
  if (e.name.empty()) e = finish(XmlEventKind::Error);
  return true;
}

}  // namespace quendral
