#include "core/fs/io_error_text.h"

#include <algorithm>
#include <utility>
#include <vector>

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

// The first line of `text`, trimmed, without a trailing " (os error N)".
std::string_view first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r' && line.size() < text.size()) line.remove_suffix(1);
  line = trim(line);

  std::size_t os = line.find(" (os error ");
  if (os != std::string_view::npos && !line.empty() && line.back() == ')') line = trim(line.substr(0, os));
  return line;
}

// Whether `reason`, said of an item in `line` ("<item>: <reason>"), opens
// with that item's name or with a trailing part of its path: "…/x.zip/d/l:
// d/l cannot come out…".
bool opens_with_the_items_name(std::string_view line, std::string_view reason) {
  const std::size_t at = line.rfind(": " + std::string(reason));
  if (at == std::string_view::npos) return false;
  const std::string_view item = line.substr(0, at);
  for (std::size_t from = 0;;) {
    const std::string_view tail = item.substr(from);
    if (!tail.empty() && reason.starts_with(tail) && (reason.size() == tail.size() || reason[tail.size()] == ' '))
      return true;
    const std::size_t slash = item.find('/', from);
    if (slash == std::string_view::npos) return false;
    from = slash + 1;
  }
}

// The last ": " of `line` that no pair of brackets encloses; npos when there
// is none. A bracket that is never closed (or never opened) on the line, as
// a name may hold one, encloses nothing.
std::size_t last_colon_outside_brackets(std::string_view line) {
  std::vector<std::pair<std::size_t, std::size_t>> enclosed;
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '(' || line[i] == '[') {
      open.push_back(i);
    } else if ((line[i] == ')' || line[i] == ']') && !open.empty()) {
      enclosed.emplace_back(open.back(), i);
      open.pop_back();
    }
  }
  for (std::size_t at = line.rfind(": "); at != std::string_view::npos; at = line.rfind(": ", at - 1)) {
    const bool inside = std::any_of(enclosed.begin(), enclosed.end(),
                                    [&](const auto& pair) { return pair.first < at && at < pair.second; });
    if (!inside) return at;
    if (at == 0) break;
  }
  return std::string_view::npos;
}

}  // namespace

std::string io_error_text(std::string_view text) {
  std::string_view line = first_line(text);
  // "path: operation: reason": the reason is what a reader needs first.
  std::size_t colon = last_colon_outside_brackets(line);
  if (colon != std::string_view::npos) {
    std::string_view rest = trim(line.substr(colon + 2));
    if (!rest.empty()) return upper_first(rest);
  }
  return std::string(line);
}

std::string io_error_reason(std::string_view text, std::string_view lead, bool raise_first) {
  std::string_view line = first_line(text);
  std::string_view reason = trim(lead);
  if (reason.empty()) {
    // A name may hold ": " itself, so an error that names a path of its
    // own is taken whole from where that path begins.
    const std::size_t path = line.find(": /");
    if (path != std::string_view::npos) return std::string(trim(line.substr(path + 2)));
    std::size_t colon = line.rfind(": ");
    if (colon == std::string_view::npos) return std::string(line);
    reason = trim(line.substr(colon + 2));
    if (reason.empty()) return std::string(line);
  }
  // The reason leads with a capital as every short line does, unless it
  // opens with a name, which is kept as it is written.
  if (!raise_first || opens_with_the_items_name(line, reason)) return std::string(reason);
  return upper_first(reason);
}

}  // namespace quendral
