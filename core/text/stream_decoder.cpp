/*
 * Turns pieces of one encoding into UTF-8 and keeps between calls what a piece left unfinished.
 * For UTF-8 and UTF-16 the cut tail waits in pending_ and is put before the next piece, while an
 * ICU converter keeps its own state. The constructor settles the encoding, so decode can rely on a
 * converter being there whenever the kind is Icu. Pieces must come in order, the final one with
 * last set, or held bytes do not come out.
 */
#include "core/text/stream_decoder.h"

#include <unicode/ucnv.h>

#include <vector>

#include "core/base/utf8.h"
#include "core/text/icu_libraries.h"
#include "core/text/windows1252.h"

namespace quendral {

// Owns the open converter together with the functions looked up for it, so that it can be closed
// without another lookup.
struct StreamDecoder::Icu {
  UConverter* converter = nullptr;
  decltype(&ucnv_toUnicode) to_unicode = nullptr;
  decltype(&ucnv_close) close = nullptr;
  ~Icu() {
    if (converter && close) close(converter);
  }
};

namespace {

// Joins surrogate pairs and writes U+FFFD for a lone half. A high surrogate at the end of the
// units stays in held_high, and the caller must write it out or carry it on.
void append_utf16_unit_pairs(std::string& out, const char16_t* units, std::size_t n, char16_t& held_high) {
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = units[i];
    if (held_high) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
        append_utf8(out, 0x10000 + ((static_cast<char32_t>(held_high) - 0xD800) << 10) + (u - 0xDC00));
        held_high = 0;
        continue;
      }
      // The held half had no partner. The current unit is not used up by this and is judged on its
      // own below.
      append_utf8(out, U'\uFFFD');
      held_high = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF)
      held_high = u;
    else if (u >= 0xDC00 && u <= 0xDFFF)
      append_utf8(out, U'\uFFFD');
    else
      append_utf8(out, u);
  }
}

// Valid UTF-8 of `bytes` appended, each malformed sequence as U+FFFD; a
// character cut by the end is kept back in `pending` unless `last`.
void decode_utf8_piece(std::string_view bytes, bool last, std::string& pending, std::string& out) {
  std::string joined;
  if (!pending.empty()) {
    // The bytes are copied into joined before pending is cleared, and bytes then views joined,
    // which has to live to the end of the function.
    joined = pending + std::string(bytes);
    bytes = joined;
    pending.clear();
  }
  std::size_t end = bytes.size();
  if (!last) {
    // A UTF-8 character has at most four bytes, so a cut one has at most three: a piece ending in
    // E2 82 keeps back those two.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      if (is_cut_utf8_character(bytes.substr(bytes.size() - back))) {
        end = bytes.size() - back;
        break;
      }
    }
  }
  const std::string_view body = bytes.substr(0, end);
  if (is_valid_utf8(body))
    out.append(body);
  else
    out.append(to_valid_utf8(body));
  // With last set, end is the full size and this leaves pending empty.
  pending.assign(bytes.substr(end));
}

}  // namespace

StreamDecoder::StreamDecoder(Encoding encoding, bool drop_bom) : encoding_(encoding), drop_bom_(drop_bom) {
  if (encoding_.kind != EncodingKind::Icu) return;
  auto open = icu_function<decltype(&ucnv_open)>(IcuLibrary::common, "ucnv_open");
  auto to_unicode = icu_function<decltype(&ucnv_toUnicode)>(IcuLibrary::common, "ucnv_toUnicode");
  auto close = icu_function<decltype(&ucnv_close)>(IcuLibrary::common, "ucnv_close");
  if (open && to_unicode && close) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = open(encoding_.icu_name, &status);
    if (c && U_SUCCESS(status)) {
      icu_ = std::make_unique<Icu>();
      icu_->converter = c;
      icu_->to_unicode = to_unicode;
      icu_->close = close;
      return;
    }
    // The open may hand out a converter along with a failure status; it must still be closed.
    if (c) close(c);
  }
  // Reached when a function is missing or the open failed. Changing the kind keeps decode out of
  // the Icu branch, where icu_ would be null.
  encoding_ = windows1252_encoding();
}

// Defined here because unique_ptr needs the complete Icu type to delete it.
StreamDecoder::~StreamDecoder() = default;

void StreamDecoder::decode(std::string_view bytes, bool last, std::string& out) {
  if (!started_ && drop_bom_) {
    // The mark may arrive cut: wait for enough bytes to tell.
    std::string_view bom;
    if (encoding_.kind == EncodingKind::Utf8) bom = "\xEF\xBB\xBF";
    if (encoding_.kind == EncodingKind::Utf16Le) bom = "\xFF\xFE";
    if (encoding_.kind == EncodingKind::Utf16Be) bom = "\xFE\xFF";
    if (!bom.empty()) {
      pending_.append(bytes);
      // Waits only while the bytes so far are a beginning of the mark: EF alone waits, but 41 goes
      // on at once. With last set, a partial mark is decoded as ordinary bytes.
      if (pending_.size() < bom.size() && !last && bom.substr(0, pending_.size()) == pending_) return;
      // The bytes leave pending_ before the nested call, which uses pending_ for its own tail.
      // Setting started_ first keeps that call from looking for a mark again.
      std::string held = std::move(pending_);
      pending_.clear();
      started_ = true;
      std::string_view rest = held;
      if (rest.substr(0, bom.size()) == bom) rest.remove_prefix(bom.size());
      decode(rest, last, out);
      return;
    }
  }
  started_ = true;
  switch (encoding_.kind) {
    case EncodingKind::Utf8:
      decode_utf8_piece(bytes, last, pending_, out);
      return;
    case EncodingKind::Windows1252:
      out.append(decode_cp1252(bytes));
      return;
    case EncodingKind::UserDefined:
      for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // The upper half maps to private-use characters: 0x80 becomes U+F780 and 0xFF becomes
        // U+F7FF.
        append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{0xF780} + (b - 0x80));
      }
      return;
    case EncodingKind::Replacement:
      // One U+FFFD stands for the whole stream, however many pieces follow.
      if (!bytes.empty() && !replaced_) {
        append_utf8(out, U'\uFFFD');
        replaced_ = true;
      }
      return;
    case EncodingKind::Utf16Le:
    case EncodingKind::Utf16Be: {
      pending_.append(bytes);
      const bool le = encoding_.kind == EncodingKind::Utf16Le;
      std::vector<char16_t> units;
      units.reserve(pending_.size() / 2);
      std::size_t i = 0;
      // Stops before an odd last byte, so i ends as the number of bytes that formed whole units.
      for (; i + 1 < pending_.size(); i += 2) {
        const auto a = static_cast<unsigned char>(pending_[i]);
        const auto b = static_cast<unsigned char>(pending_[i + 1]);
        units.push_back(static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b)));
      }
      // A high surrogate at the end waits for its partner.
      std::size_t keep_units = 0;
      if (!last && !units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) keep_units = 1;
      char16_t held = 0;
      append_utf16_unit_pairs(out, units.data(), units.size() - keep_units, held);
      // A high surrogate still held has no partner, as the input is over or another high surrogate
      // followed it.
      if (held) append_utf8(out, U'\uFFFD');
      // Keeps the waiting surrogate and any odd byte: little-endian 3D D8 00 gives i = 2 and one
      // kept unit, so nothing is erased and all three bytes wait.
      pending_.erase(0, i - keep_units * 2);
      if (last && !pending_.empty()) {
        append_utf8(out, U'\uFFFD');
        pending_.clear();
      }
      return;
    }
    case EncodingKind::Icu: {
      std::u16string units;
      char16_t buffer[4096];
      const char* source = bytes.data();
      const char* const source_end = bytes.data() + bytes.size();
      // Each round fills the buffer at most once, and the converter moves source forward. An
      // overflow status means more output is due; status starts anew each round because ICU
      // functions do nothing when handed a failure.
      for (;;) {
        UChar* target = reinterpret_cast<UChar*>(buffer);
        UErrorCode status = U_ZERO_ERROR;
        icu_->to_unicode(icu_->converter, &target, reinterpret_cast<UChar*>(buffer) + 4096, &source, source_end,
                         nullptr, last, &status);
        units.append(buffer, static_cast<std::size_t>(target - reinterpret_cast<UChar*>(buffer)));
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
      }
      char16_t held = 0;
      // Pairs are joined only after all rounds, so one split between two buffer fills still comes
      // out whole.
      append_utf16_unit_pairs(out, units.data(), units.size(), held);
      if (held) append_utf8(out, U'\uFFFD');
      return;
    }
  }
}

bool icu_knows_encoding(const char* name) {
  auto open = icu_function<decltype(&ucnv_open)>(IcuLibrary::common, "ucnv_open");
  auto close = icu_function<decltype(&ucnv_close)>(IcuLibrary::common, "ucnv_close");
  if (!open || !close) return false;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = open(name, &status);
  if (c) close(c);
  // The closed pointer is only compared with null here, not used.
  return c && U_SUCCESS(status);
}

std::string decode_bytes(Encoding encoding, std::string_view bytes, bool drop_bom) {
  StreamDecoder decoder(encoding, drop_bom);
  std::string out;
  decoder.decode(bytes, true, out);
  return out;
}

}  // namespace quendral
