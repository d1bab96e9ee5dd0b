/*
 * Cuts the host out of a URL by plain text search and compares it with loopback names.
 */
#include "core/config/server_address.h"

namespace quendral {

std::string_view strip_url_scheme(std::string_view url) {
  const std::size_t scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The path is already cut off, so an "@" behind the first slash does not count here.
  const std::size_t at = rest.rfind('@');
  return at == std::string_view::npos ? rest : rest.substr(at + 1);
}

bool is_local_server(std::string_view url) {
  std::string_view host = strip_url_scheme(url);
  // Brackets come first because an IPv6 host has colons of its own: "[::1]:8080" gives "::1".
  if (host.starts_with('[')) {
    host = host.substr(1, host.find(']') == std::string_view::npos ? host.npos : host.find(']') - 1);
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  return host == "localhost" || host == "::1" || host.starts_with("127.");
}

}  // namespace quendral
