/*
 * Turns the printed tables of two system tools into rows, without running anything itself. Both
 * parsers go line by line, keep the tool's order and drop a line that lacks the needed fields, so
 * one odd line doesn't cost the rest.
 */
#include "core/space/bsd_lists.h"

#include <charconv>

#include "core/base/trim.h"
#include "core/text/text_lines.h"

namespace quendral {

namespace {

// Takes digits with at most one leading plus, which from_chars would refuse. A number too large
// for 32 bits, such as 4294967296, gives none rather than a wrapped value.
std::optional<std::uint32_t> parse_jid(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<BootEnvironmentRow> parse_bectl_list(std::string_view output) {
  std::vector<BootEnvironmentRow> rows;
  for (std::string_view line : text_lines(output)) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
      const std::size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    if (fields.size() < 3) continue;
    BootEnvironmentRow row;
    row.name = std::string(trim(fields[0]));
    if (row.name.empty()) continue;
    const std::string_view flags = trim(fields[1]);
    row.active_now = flags.find('N') != std::string_view::npos;
    // One field can set both marks: "NR" is active now and on reboot.
    row.active_on_reboot = flags.find_first_of("RT") != std::string_view::npos;
    const std::string_view mount = trim(fields[2]);
    // Only an absolute path counts as mounted; a placeholder such as "-" leaves the mount point
    // unset.
    if (mount.starts_with('/')) row.mount_point = std::string(mount);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<JailRow> parse_jls_list(std::string_view output) {
  std::vector<JailRow> rows;
  const auto lines = text_lines(output);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos) continue;
    const auto jid = parse_jid(line.substr(0, first));
    if (!jid) continue;
    const std::size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos) continue;
    const std::size_t third = line.find(' ', second + 1);
    if (third == std::string_view::npos) continue;
    // The host takes all that follows the third space: "3 web /jails/web webhost" gives jid 3,
    // name "web", path "/jails/web" and host "webhost".
    rows.push_back(JailRow{*jid, std::string(line.substr(first + 1, second - first - 1)),
                           std::string(line.substr(second + 1, third - second - 1)),
                           std::string(line.substr(third + 1))});
  }
  return rows;
}

}  // namespace quendral
