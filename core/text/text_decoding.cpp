#include "core/text/text_decoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/utf8.h"
#include "core/text/windows1252.h"

namespace quendral {
namespace {

constexpr std::size_t kBinaryProbe = 8'192;
constexpr std::string_view kUtf32LeMark("\xFF\xFE\0\0", 4);

bool starts_with(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

bool has_zero(std::string_view bytes) { return std::memchr(bytes.data(), 0, bytes.size()) != nullptr; }

// UTF-16 code units after a two-byte mark. Strict: nothing for an odd
// length or a lone surrogate. Lenient: a last odd byte is dropped and a lone
// surrogate becomes U+FFFD.
std::optional<std::string> decode_utf16(std::string_view bytes, bool big_endian, bool strict) {
  std::string_view units = bytes.substr(2);
  if (units.size() % 2 != 0) {
    if (strict) return std::nullopt;
    units.remove_suffix(1);
  }
  const std::size_t count = units.size() / 2;
  auto unit = [&](std::size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(units[2 * i]);
    const auto b = static_cast<unsigned char>(units[2 * i + 1]);
    return static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  };
  std::string out;
  out.reserve(units.size() + units.size() / 2);
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      const char16_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (strict) return std::nullopt;
      append_utf8(out, 0xFFFD);
      continue;
    }
    append_utf8(out, u);
  }
  return out;
}

}  // namespace

bool utf8_but_cut_short(std::string_view bytes) {
  const std::size_t bad = first_invalid_utf8(bytes);
  return bad == std::string_view::npos || is_cut_utf8_character(bytes.substr(bad));
}

bool reads_as_utf8(std::string_view bytes) { return utf8_but_cut_short(bytes) || looks_like_utf8(bytes); }

std::optional<std::pair<std::string, TextEncoding>> decode_text_file(std::string_view bytes) {
  // FF FE 00 00 is the mark of UTF-32: read as UTF-16 its characters would
  // come apart, and be written back in halves. Its zeros make it binary.
  if (starts_with(bytes, "\xFF\xFE") && !starts_with(bytes, kUtf32LeMark)) {
    auto text = decode_utf16(bytes, false, true);
    if (!text) return std::nullopt;
    return std::pair{std::move(*text), TextEncoding::Utf16Le};
  }
  if (starts_with(bytes, "\xFE\xFF")) {
    auto text = decode_utf16(bytes, true, true);
    if (!text) return std::nullopt;
    return std::pair{std::move(*text), TextEncoding::Utf16Be};
  }
  if (has_zero(bytes)) return std::nullopt;
  if (starts_with(bytes, "\xEF\xBB\xBF")) {
    const std::string_view rest = bytes.substr(3);
    if (!reads_as_utf8(rest)) return std::nullopt;
    return std::pair{std::string(rest), TextEncoding::Utf8Bom};
  }
  // A stray byte in UTF-8 text stays as it is, to be written back as it was.
  if (reads_as_utf8(bytes)) return std::pair{std::string(bytes), TextEncoding::Utf8};
  return std::pair{decode_cp1252(bytes), TextEncoding::Windows1252};
}

std::optional<std::pair<std::string_view, TextEncoding>> view_text_file(std::string_view bytes,
                                                                        std::string& storage) {
  if (!starts_with(bytes, "\xFF\xFE") && !starts_with(bytes, "\xFE\xFF")) {
    if (has_zero(bytes)) return std::nullopt;
    if (starts_with(bytes, "\xEF\xBB\xBF")) {
      const std::string_view rest = bytes.substr(3);
      if (!is_valid_utf8(rest)) return std::nullopt;
      return std::pair{rest, TextEncoding::Utf8Bom};
    }
    if (is_valid_utf8(bytes)) return std::pair{bytes, TextEncoding::Utf8};
    // The text must be valid UTF-8 here: stray bytes are read as
    // Windows-1252, which writes every byte back unchanged.
    storage = decode_cp1252(bytes);
    return std::pair{std::string_view(storage), TextEncoding::Windows1252};
  }
  auto decoded = decode_text_file(bytes);
  if (!decoded) return std::nullopt;
  storage = std::move(decoded->first);
  return std::pair{std::string_view(storage), decoded->second};
}

std::optional<std::string> decode_text_lenient(std::string_view bytes) {
  if (starts_with(bytes, "\xFF\xFE") && !starts_with(bytes, kUtf32LeMark))
    return decode_utf16(bytes, false, false);
  if (starts_with(bytes, "\xFE\xFF")) return decode_utf16(bytes, true, false);
  if (has_zero(bytes.substr(0, kBinaryProbe))) return std::nullopt;
  if (starts_with(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (is_valid_utf8(bytes)) return std::string(bytes);
  if (reads_as_utf8(bytes)) return to_valid_utf8(bytes);
  return decode_cp1252(bytes);
}

std::string decode_utf8_or_cp1252(std::string_view bytes, bool lossy) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return lossy ? to_valid_utf8(bytes) : decode_cp1252(bytes);
}

bool looks_like_text(const std::filesystem::path& path) {
  char buffer[kBinaryProbe];
  std::size_t got = 0;
  // Without waiting, and only a regular file is read (this layer stands
  // below the regular-file opener of core/platform).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    ssize_t n;
    do n = ::read(fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    if (n > 0) got = static_cast<std::size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  return decode_text_lenient(std::string_view(buffer, got)).has_value();
}

}  // namespace quendral
