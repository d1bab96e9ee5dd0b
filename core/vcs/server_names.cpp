/*
 * Checks text that a server or a repository URL supplies and answers with a yes or no, or with a
 * reduced server name. svn_server first refuses control characters, then cuts the authority out of
 * the URL and passes its host through is_valid_server_host. The entry-name checks share the same
 * control-character test, and has_unsafe_component applies the single-name rule to the pieces of a
 * path. No state is kept between calls.
 */
#include "core/vcs/server_names.h"

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"

namespace quendral::vcs {
namespace {

bool is_ascii_digits(std::string_view text, std::size_t most) {
  if (text.empty() || text.size() > most) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_host_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

bool starts_with_escaped_dash(std::string_view user) {
  return user.size() >= 3 && user[0] == '%' && user[1] == '2' && (user[2] == 'd' || user[2] == 'D');
}

}  // namespace

bool has_control_character(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    Utf8Sequence seq = decode_utf8_at(text, at);
    // A byte that does not decode stands for its own value and the scan moves on by one. So a lone
    // 0x85 counts as a control character, while the pair C3 85 decodes to U+00C5 and passes.
    const char32_t c = seq.length != 0 ? seq.code_point : static_cast<unsigned char>(text[at]);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    at += seq.length == 0 ? 1 : seq.length;
  }
  return false;
}

bool is_valid_server_host(std::string_view host) {
  if (host.size() >= 3 && host.front() == '[' && host.back() == ']') {
    for (char c : host.substr(1, host.size() - 2))
      if (!is_hex_digit(c) && c != ':') return false;
    return true;
  }
  if (host.empty() || host.size() > 253 || host.front() == '-') return false;
  for (char c : host)
    if (!is_host_byte(c)) return false;
  return true;
}

std::optional<std::string> svn_server(std::string_view url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  if (has_control_character(url)) return std::nullopt;
  const std::string_view scheme = url.substr(0, sep);
  if (scheme == "file") {
    std::string_view whole = url;
    while (!whole.empty() && whole.back() == '/') whole.remove_suffix(1);
    return std::string(whole);
  }
  if (scheme != "svn" && scheme != "http" && scheme != "https" && scheme != "svn+ssh") return std::nullopt;
  std::string_view authority = url.substr(sep + 3);
  if (const std::size_t slash = authority.find('/'); slash != std::string_view::npos)
    authority = authority.substr(0, slash);
  std::string_view host_part = authority;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    if ((!user.empty() && user.front() == '-') || starts_with_escaped_dash(user)) return std::nullopt;
    host_part = authority.substr(at + 1);
  }
  const std::size_t colon = host_part.rfind(':');
  // The last colon begins a port only when no other colon stands right before it and no bracket
  // closes after it. In "[a:b]:80" the text after it is "80", so the port splits off; in "[a:b]"
  // it is "b]", so the whole is the host. An empty port, as in "host:", is then refused by the
  // digit check.
  const bool separates_port = colon != std::string_view::npos && (colon == 0 || host_part[colon - 1] != ':') &&
                              host_part.substr(colon + 1).find(']') == std::string_view::npos;
  std::string server(scheme);
  server += "://";
  if (separates_port) {
    const std::string_view host = host_part.substr(0, colon);
    const std::string_view port = host_part.substr(colon + 1);
    if (!is_valid_server_host(host) || !is_ascii_digits(port, 5)) return std::nullopt;
    server.append(host).append(":").append(port);
    return server;
  }
  if (!is_valid_server_host(host_part)) return std::nullopt;
  server.append(host_part);
  return server;
}

bool is_safe_entry_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
  return !has_control_character(name);
}

bool has_unsafe_component(std::string_view text, char separator) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // An empty piece fails the name check, so "a//b", a leading separator and a trailing one all
    // give true.
    if (!is_safe_entry_name(piece)) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

}  // namespace quendral::vcs
