#include "core/fs/io_error_text.h"

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/text/unicode_case.h"

namespace quendral {
namespace {

// `s` with its first character in upper case; full case mapping, so one
// character may become several ("ß" becomes "SS").
std::string upper_first(std::string_view s) {
  if (s.empty()) return std::string();
  const std::size_t length = decode_utf8_at(s, 0).length;
  if (length == 0) return std::string(s);
  return upper_case(s.substr(0, length)) + std::string(s.substr(length));
}

// The short line; the reason after the last ": " with its first character
// in upper case when `upper` says so. `ours`: a line of the program's own,
// "<item>: <error>", whose error may name a path of its own; a name may
// hold ": " itself, so the error is taken whole from where that path
// begins rather than cut inside a name.
std::string short_error_line(std::string_view text, bool upper, bool ours) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r' && line.size() < text.size()) line.remove_suffix(1);
  line = trim(line);

  std::size_t os = line.find(" (os error ");
  if (os != std::string_view::npos && !line.empty() && line.back() == ')') line = trim(line.substr(0, os));

  if (ours) {
    const std::size_t path = line.find(": /");
    if (path != std::string_view::npos) return std::string(trim(line.substr(path + 2)));
  }

  // "path: operation: reason": the reason is what a reader needs first.
  std::size_t colon = line.rfind(": ");
  if (colon != std::string_view::npos) {
    std::string_view rest = trim(line.substr(colon + 2));
    if (!rest.empty()) return upper ? upper_first(rest) : std::string(rest);
  }
  return std::string(line);
}

}  // namespace

std::string io_error_text(std::string_view text) { return short_error_line(text, true, false); }

std::string io_error_reason(std::string_view text) { return short_error_line(text, false, true); }

}  // namespace quendral
