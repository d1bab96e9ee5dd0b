#include "core/extract/normalised_text.h"

#include "core/base/utf8.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

enum class CharFate { Keep, Drop, Space };

CharFate fate_of(char32_t c) {
  if (c == 0x00AD || c == 0x200B || c == 0x2060 || c == 0xFEFF) return CharFate::Drop;
  if (c <= 0x08 || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x84) || (c >= 0x86 && c <= 0x9F))
    return CharFate::Space;
  return CharFate::Keep;
}

// Whether the byte at `at` can start a character that is not kept as it is:
// ASCII control bytes and DEL, or the lead bytes of U+0080..U+009F, U+00AD
// (C2) and of U+200B, U+2060, U+FEFF (E2, EF).
bool may_need_cleaning(unsigned char b) {
  return b < 0x20 ? (b < 0x09 || b > 0x0D) : (b == 0x7F || b == 0xC2 || b == 0xE2 || b == 0xEF);
}

bool is_ascii_space(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

// The length of the white space at `at`, fast for ASCII.
std::size_t space_at(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return is_ascii_space(b) ? 1 : 0;
  return white_space_length_at(text, at);
}

// The longest prefix of `text` of at most `room` bytes that ends on a
// character boundary.
std::size_t boundary_at_most(std::string_view text, std::size_t room) {
  if (room >= text.size()) return text.size();
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

bool push_words(NormalisedText& out, std::string_view piece) {
  std::string& words = out.scratch;
  words.clear();
  std::size_t at = 0;
  while (at < piece.size()) {
    const std::size_t space = space_at(piece, at);
    if (space != 0) {
      at += space;
      continue;
    }
    std::size_t end = at;
    while (end < piece.size() && space_at(piece, end) == 0) {
      const auto b = static_cast<unsigned char>(piece[end]);
      end += b < 0x80 ? 1 : std::max<std::size_t>(1, decode_utf8_at(piece, end).length);
    }
    if (!words.empty()) words += ' ';
    words.append(piece.substr(at, end - at));
    at = end;
  }
  if (words.empty()) return true;
  if (out.written != 0) {
    out.text += '\n';
    ++out.written;
  }
  if (out.written + words.size() <= out.limit) {
    out.text += words;
    out.written += words.size();
    return true;
  }
  const std::size_t room = out.limit > out.written ? out.limit - out.written : 0;
  std::string_view part(words.data(), boundary_at_most(words, room));
  // No word is split unless it is the only one.
  const std::size_t last_space = part.rfind(' ');
  if (last_space != std::string_view::npos) part = part.substr(0, last_space);
  out.text.append(part);
  out.written += part.size();
  return false;
}

bool push_lines(NormalisedText& out, std::string_view piece) {
  std::size_t end = piece.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(piece[start]) & 0xC0) == 0x80) --start;
    if (space_at(piece, start) == 0) break;
    end = start;
  }
  piece = piece.substr(0, end);
  if (piece.empty()) {
    out.blank_pending = out.written > 0;
    return true;
  }
  const std::size_t separator = out.written == 0 ? 0 : (out.blank_pending ? 2 : 1);
  out.blank_pending = false;
  if (out.written + separator + piece.size() > out.limit) return false;
  out.text.append(separator, '\n');
  out.text.append(piece);
  out.written += separator + piece.size();
  return true;
}

}  // namespace

std::string_view clean_text_chars(std::string_view text, std::string& storage) {
  std::size_t at = 0;
  while (at < text.size() && !may_need_cleaning(static_cast<unsigned char>(text[at]))) ++at;
  if (at == text.size()) return text;
  // Look closer: a lead byte of the suspicious blocks may start a kept character.
  bool changes = false;
  for (std::size_t i = at; i < text.size();) {
    const Utf8Sequence s = decode_utf8_at(text, i);
    if (s.length == 0) {
      ++i;
      continue;
    }
    if (fate_of(s.code_point) != CharFate::Keep) {
      changes = true;
      break;
    }
    i += s.length;
  }
  if (!changes) return text;
  storage.assign(text.substr(0, at));
  for (std::size_t i = at; i < text.size();) {
    const Utf8Sequence s = decode_utf8_at(text, i);
    if (s.length == 0) {
      storage += text[i++];
      continue;
    }
    switch (fate_of(s.code_point)) {
      case CharFate::Keep: storage.append(text.substr(i, s.length)); break;
      case CharFate::Space: storage += ' '; break;
      case CharFate::Drop: break;
    }
    i += s.length;
  }
  return storage;
}

bool push_words_normalised(NormalisedText& out, std::string_view piece) {
  std::string cleaned;
  const std::string_view clean = clean_text_chars(piece, cleaned);
  return out.keep_lines ? push_lines(out, clean) : push_words(out, clean);
}

}  // namespace quendral
