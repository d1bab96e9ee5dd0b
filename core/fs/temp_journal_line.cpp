/*
 * Turns a folder path into one journal line and back without losing a byte. Valid UTF-8 travels as
 * a JSON string and other paths as hexadecimal inside an object; the reader tells the two apart by
 * the JSON type and answers none for anything else.
 */
#include "core/fs/temp_journal_line.h"

#include <nlohmann/json.hpp>

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"

namespace quendral {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit_value(hex[i]);
    const int low = hex_digit_value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "af" gives 10 * 16 + 15 = 175, the byte 0xAF.
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

}  // namespace

std::string temp_journal_line(const std::filesystem::path& folder) {
  const std::string& bytes = folder.native();
  // dump() throws on invalid UTF-8, hence the check first. It also escapes a line feed in the
  // path, so the entry stays on one line.
  if (is_valid_utf8(bytes)) return nlohmann::json(bytes).dump();
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex.push_back(kHexDigits[c >> 4]);
    hex.push_back(kHexDigits[c & 0xF]);
  }
  return R"({"bytes":")" + hex + "\"}";
}

std::optional<std::filesystem::path> read_temp_journal_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // With exceptions off, a line cut short by a kill comes back as discarded instead of throwing.
  const auto value = nlohmann::json::parse(line, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  if (value.is_string()) return std::filesystem::path(value.get<std::string>());
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  const auto bytes = value.find("bytes");
  if (bytes == value.end() || !bytes->is_string()) return std::nullopt;
  auto decoded = from_hex(bytes->get<std::string>());
  if (!decoded || decoded->empty()) return std::nullopt;
  return std::filesystem::path(std::move(*decoded));
}

}  // namespace quendral
