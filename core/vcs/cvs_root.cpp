/*
 * Takes one CVS/Root line apart and decides whether it can be used. A line with a method goes by
 * that method, a bare absolute path is local, and the rest is read as "ext". Remote forms share
 * one routine, which checks user, host and port and builds the displayed name from method, host
 * and port alone.
 */
#include "core/base/utf8.h"
#include "core/vcs/cvs_server.h"
#include "core/vcs/server_names.h"

namespace quendral::vcs {
namespace {

// True for an empty text, so the caller tests for that itself.
bool all_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<CvsServer> remote_root(std::string_view method, std::string_view rest, std::string_view line) {
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash + 1 >= rest.size()) return std::nullopt;
  const std::string_view authority = rest.substr(0, slash);
  std::string_view host_part = authority;
  // The last "@" is taken, so one inside a password stays on the user's side and does not end up
  // in the host.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view user_part = authority.substr(0, at);
    // Only the part before the first ":" is checked as a user name; what follows it is a password.
    if (!is_valid_cvs_user(user_part.substr(0, user_part.find(':')))) return std::nullopt;
    host_part = authority.substr(at + 1);
  }
  while (!host_part.empty() && host_part.back() == ':') host_part.remove_suffix(1);
  // Colons at the end are already gone, so "host:/cvs" has no port here, while "host:2401:/cvs"
  // leaves "host:2401" and port 2401.
  const std::size_t colon = host_part.find(':');
  const std::string_view host = host_part.substr(0, colon);
  const std::string_view port = colon == std::string_view::npos ? std::string_view() : host_part.substr(colon + 1);
  if (!is_valid_server_host(host) || host.front() == '[') return std::nullopt;
  if (colon != std::string_view::npos && (port.empty() || port.size() > 5 || !all_digits(port))) return std::nullopt;
  std::string display(method);
  display.append("://").append(host);
  if (colon != std::string_view::npos) display.append(":").append(port);
  return CvsServer{std::move(display), std::string(line)};
}

}  // namespace

bool is_valid_cvs_user(std::string_view user) {
  if (user.empty() || user.front() == '-') return false;
  for (char c : user) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<CvsServer> parse_cvs_root(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty() || !is_valid_utf8(line)) return std::nullopt;
  if (has_control_character(line) || line.find(';') != std::string_view::npos) return std::nullopt;
  if (line.front() == ':') {
    const std::size_t second = line.find(':', 1);
    if (second == std::string_view::npos) return std::nullopt;
    // For ":pserver:ann@host:/cvs" the method is "pserver" and the rest "ann@host:/cvs".
    const std::string_view method = line.substr(1, second - 1);
    const std::string_view rest = line.substr(second + 1);
    if (method.size() < 3 || method.size() > 7) return std::nullopt;
    if (method == "ext" || method == "pserver") return remote_root(method, rest, line);
    if (method == "fork" || method == "local") {
      // These methods name a folder on this machine, so the path must be absolute and is itself
      // what the user sees.
      if (rest.empty() || rest.front() != '/') return std::nullopt;
      return CvsServer{std::string(rest), std::string(line)};
    }
    return std::nullopt;
  }
  if (line.front() == '/') return CvsServer{std::string(line), std::string(line)};
  return remote_root("ext", line, line);
}

}  // namespace quendral::vcs
