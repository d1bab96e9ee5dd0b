#include "core/text/text_decoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/base/utf8.h"
#include "core/text/saved_text.h"
#include "core/text/windows1252.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

using namespace std::string_literals;

struct DecodeCase {
  std::string bytes;
  std::optional<std::string> strict;  // nullopt: refused
  TextEncoding encoding = TextEncoding::Utf8;
  std::optional<std::string> lenient;  // nullopt: binary
  // What the view for matching gives in Windows-1252 when the strict text
  // keeps stray bytes; nullopt: the same as the strict decoder.
  std::optional<std::string> matched = std::nullopt;
};

TEST(TextDecoding, StrictAndLenientDecodersTellTextFromBinary) {
  const DecodeCase cases[] = {
      {"", "", TextEncoding::Utf8, ""},
      {"\xFF\xFE", "", TextEncoding::Utf16Le, ""},
      {"\xFE\xFF\x00\x41"s, "A", TextEncoding::Utf16Be, "A"},
      // Odd length: refused for saving; the last byte is dropped for showing.
      {"\xFF\xFE\x41\x00\x42"s, std::nullopt, {}, "A"},
      // A high surrogate followed by A.
      {"\xFF\xFE\x00\xD8\x41\x00"s, std::nullopt, {}, "\xEF\xBF\xBD" "A"},
      // A surrogate pair: U+1F600.
      {"\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80", TextEncoding::Utf16Le, "\xF0\x9F\x98\x80"},
      // A UTF-32 mark is no UTF-16 one: binary both ways.
      {"\xFF\xFE\x00\x00\x41\x00\x00\x00"s, std::nullopt, {}, std::nullopt},
      {"\xEF\xBB\xBF" "abc", "abc", TextEncoding::Utf8Bom, "abc"},
      // A mark then a byte that is no UTF-8: ÿ when shown.
      {"\xEF\xBB\xBF\xFF", std::nullopt, {}, "\xC3\xBF"},
      {"caf\xE9 au lait", "caf\xC3\xA9 au lait", TextEncoding::Windows1252, "caf\xC3\xA9 au lait"},
      // Cut short at the end: UTF-8 with the byte kept when saved, U+FFFD when shown.
      {"caf\xE9", "caf\xE9", TextEncoding::Utf8, "caf\xEF\xBF\xBD", "caf\xC3\xA9"},
      {"\x81", "\xC2\x81", TextEncoding::Windows1252, "\xC2\x81"},
      {"\x80", "\xE2\x82\xAC", TextEncoding::Windows1252, "\xE2\x82\xAC"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC", TextEncoding::Utf8, "\xE2\x82\xAC"},
      // Mostly UTF-8 with one broken byte: UTF-8 both ways, the byte kept when saved.
      {"\xC3\xA9\xC3\xA8\xC3\xA0 \xFF", "\xC3\xA9\xC3\xA8\xC3\xA0 \xFF", TextEncoding::Utf8,
       "\xC3\xA9\xC3\xA8\xC3\xA0 \xEF\xBF\xBD", "\xC3\x83\xC2\xA9\xC3\x83\xC2\xA8\xC3\x83\xC2\xA0 \xC3\xBF"},
      {"a\0b"s, std::nullopt, {}, std::nullopt},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const auto strict = decode_text_file(c.bytes);
    ASSERT_EQ(strict.has_value(), c.strict.has_value());
    if (strict) {
      EXPECT_EQ(strict->first, *c.strict);
      EXPECT_EQ(strict->second, c.encoding);
    }
    // The same decoding as a view: into the bytes themselves when they are
    // UTF-8 already, so that nothing is copied; stray bytes as Windows-1252.
    std::string storage;
    const auto viewed = view_text_file(c.bytes, storage);
    ASSERT_EQ(viewed.has_value(), c.strict.has_value());
    if (viewed) {
      const TextEncoding encoding = c.matched ? TextEncoding::Windows1252 : c.encoding;
      EXPECT_EQ(viewed->first, c.matched ? *c.matched : *c.strict);
      EXPECT_EQ(viewed->second, encoding);
      const bool in_bytes = viewed->first.data() >= c.bytes.data() &&
                            viewed->first.data() + viewed->first.size() <= c.bytes.data() + c.bytes.size();
      const bool own_bytes = encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf8Bom;
      if (!viewed->first.empty()) {
        EXPECT_EQ(in_bytes, own_bytes);
      }
    }
    EXPECT_EQ(decode_text_lenient(c.bytes), c.lenient);
  }
  // After a UTF-8 mark, stray bytes are kept for saving and refused for
  // matching: Windows-1252 would lose the mark.
  const std::string marked = "\xEF\xBB\xBF\xC3\xA9\xC3\xA8 \xFF";
  const auto strict = decode_text_file(marked);
  ASSERT_TRUE(strict);
  EXPECT_EQ(strict->first, marked.substr(3));
  EXPECT_EQ(strict->second, TextEncoding::Utf8Bom);
  std::string storage;
  EXPECT_FALSE(view_text_file(marked, storage));
}

TEST(TextDecoding, OnlyTheFirst8KiBDecideBinaryForShowing) {
  const std::string late_zero = std::string(8'192, 'a') + '\0';
  EXPECT_TRUE(decode_text_lenient(late_zero));
  EXPECT_FALSE(decode_text_file(late_zero));
  EXPECT_FALSE(decode_text_lenient(std::string(8'191, 'a') + '\0'));
}

TEST(TextDecoding, LooksLikeUtf8CountsValidAgainstBroken) {
  EXPECT_FALSE(looks_like_utf8("plain ascii \xE9 once"));
  EXPECT_TRUE(looks_like_utf8("\xC3\xA9\xC3\xA8 and \xE9"));
  EXPECT_FALSE(looks_like_utf8("\xC3\xA9 and \xE9"));  // one against one
  // Only the first 64 KiB count.
  EXPECT_TRUE(looks_like_utf8(std::string(65'534, 'a') + "\xC3\xA9" + std::string(10, '\xFF')));
  EXPECT_EQ(decode_utf8_or_cp1252("caf\xE9", true), "caf\xEF\xBF\xBD");
  EXPECT_EQ(decode_utf8_or_cp1252("caf\xE9", false), "caf\xC3\xA9");
  EXPECT_EQ(decode_utf8_or_cp1252("caf\xC3\xA9", false), "caf\xC3\xA9");
}

TEST(TextDecoding, Windows1252EncodesExactlyWhatItDecodes) {
  for (unsigned b = 0; b < 256; ++b) {
    const char32_t c = windows1252_char(static_cast<unsigned char>(b));
    ASSERT_EQ(windows1252_byte(c), static_cast<unsigned char>(b)) << b;
  }
  EXPECT_EQ(windows1252_byte(U'€'), 0x80);
  EXPECT_FALSE(windows1252_byte(U'α'));
  EXPECT_FALSE(windows1252_byte(0x80));  // U+0080 has no byte: 0x80 is the euro sign
}

TEST(SavedText, EncodesInTheEncodingAndLineEndsItCameIn) {
  EXPECT_EQ(encode_saved_text("a\nb\n", TextEncoding::Utf8, true).bytes, "a\r\nb\r\n");
  EXPECT_EQ(encode_saved_text("a", TextEncoding::Utf8Bom, false).bytes, "\xEF\xBB\xBF" "a");
  EXPECT_EQ(encode_saved_text("A\n\xF0\x9F\x98\x80", TextEncoding::Utf16Le, true).bytes,
            "\xFF\xFE" "A\0\r\0\n\0\x3D\xD8\x00\xDE"s);
  EXPECT_EQ(encode_saved_text("A", TextEncoding::Utf16Be, false).bytes, "\xFE\xFF\0A"s);
  EXPECT_EQ(encode_saved_text("caf\xC3\xA9 \xE2\x82\xAC", TextEncoding::Windows1252, false).bytes, "caf\xE9 \x80");
  const SavedBytes greek = encode_saved_text("x \xCE\xB1 \xCE\xB2", TextEncoding::Windows1252, false);
  EXPECT_EQ(greek.unencodable, U'α');
}

TEST(TextDecoding, LooksLikeTextReadsTheStartOfAFile) {
  testing::ScratchDir dir;
  testing::write_file(dir / "text", "hello\n");
  testing::write_file(dir / "binary", "\x7F" "ELF\0\0"s);
  testing::write_file(dir / "empty", "");
  testing::write_file(dir / "late", std::string(8'192, 'x') + '\0');
  EXPECT_TRUE(looks_like_text(dir / "text"));
  EXPECT_FALSE(looks_like_text(dir / "binary"));
  EXPECT_TRUE(looks_like_text(dir / "empty"));
  EXPECT_TRUE(looks_like_text(dir / "late"));
  EXPECT_TRUE(looks_like_text(dir / "missing"));  // the real read reports it
}

}  // namespace
}  // namespace quendral
