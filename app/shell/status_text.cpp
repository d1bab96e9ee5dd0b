#include "app/shell/status_text.h"

#include "core/base/trim.h"
#include "core/i18n/os_error_text.h"
#include "core/text/control_pictures.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "core/i18n/tr.h"

namespace quendral {

namespace {

// The error kinds the status line words itself; others (too many links, I/O
// errors) keep the system's text.
std::optional<std::string_view> key_for_errno(long n) {
  if (n == ELOOP || n == EIO) return std::nullopt;
  return os_error_key(static_cast<int>(n));
}

// The standard English descriptions, in the order they are compared.
constexpr std::pair<std::string_view, std::string_view> kDescriptions[] = {
    {"permission denied", "oserr.permission"},
    {"entity not found", "oserr.not_found"},
    {"entity already exists", "oserr.exists"},
    {"no storage space", "oserr.full"},
    {"read-only filesystem or storage medium", "oserr.read_only"},
    {"directory not empty", "oserr.not_empty"},
    {"not a directory", "oserr.not_folder"},
    {"is a directory", "oserr.is_folder"},
    {"resource busy", "oserr.busy"},
    {"invalid filename", "oserr.too_long"},
    {"file too large", "oserr.too_large"},
    {"timed out", "oserr.timed_out"},
};

// The error number of a line ending in " (os error N)", when it has one.
std::optional<long> os_error_number(std::string_view line, std::size_t& marker) {
  constexpr std::string_view kMarker = " (os error ";
  if (line.empty() || line.back() != ')') return std::nullopt;
  marker = line.rfind(kMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  std::string_view digits = line.substr(marker + kMarker.size());
  digits.remove_suffix(1);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

// `head` (the part before the error) keeps what comes before its first ": ".
std::string with_prefix(std::string_view head, std::string_view key) {
  std::size_t colon = head.find(": ");
  if (colon == std::string_view::npos) return tr(key);
  return std::string(head.substr(0, colon)) + ": " + tr(key);
}

// The text with an operating-system error description in the user's words.
std::string worded(std::string_view line) {
  std::size_t marker = 0;
  if (std::optional<long> n = os_error_number(line, marker)) {
    if (std::optional<std::string_view> key = key_for_errno(*n)) return with_prefix(line.substr(0, marker), *key);
    return std::string(line);
  }
  std::size_t colon = line.find(": ");
  if (colon != std::string_view::npos) {
    std::string_view description = line.substr(colon + 2);
    for (const auto& [english, key] : kDescriptions)
      if (description == english) return std::string(line.substr(0, colon)) + ": " + tr(key);
  }
  return std::string(line);
}

}  // namespace

std::string status_line_text(std::string_view text) {
  // A tool's report of several lines shows its first line that holds
  // anything; the names a message holds come with their line feeds as
  // pictures already, and any other control character left shows as its
  // picture here.
  std::string_view line;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view piece = trim(text.substr(0, nl));
    if (!piece.empty()) {
      line = piece;
      break;
    }
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return control_pictures(worded(line));
}

}  // namespace quendral
