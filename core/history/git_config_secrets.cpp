/*
 * Finds secrets in a configuration entry by its key and by the shape of its value, and replaces
 * them with a fixed mask. hidden_config_value tries the key first and falls back to
 * scan_config_value_url, which walks the text from one "://" to the next and rebuilds it with the
 * URL bodies masked. An optional result is none when nothing was replaced, so a caller can tell a
 * masked text from an untouched one. The `changed` flag passed down is raised and never lowered,
 * so it gathers over a whole text.
 */
#include "core/history/git_config_secrets.h"

#include <array>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/text/white_space.h"

namespace quendral::history {

namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> endings) {
  for (std::string_view e : endings)
    if (text.ends_with(e)) return true;
  return false;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (std::string_view p : parts)
    if (text.find(p) != std::string_view::npos) return true;
  return false;
}

// The scheme before "://" counts as web when its last "."-piece is http(s):
// a configuration key such as url.https://host.insteadof counts too.
bool is_web_scheme(std::string_view scheme) {
  std::string lower = ascii_lower(scheme);
  std::string_view last = lower;
  if (std::size_t dot = last.rfind('.'); dot != std::string_view::npos) last = last.substr(dot + 1);
  return last == "http" || last == "https";
}

// Where the URL body that starts at `at` ends: white space, a quote, or the end.
std::size_t url_body_end(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    if (text[at] == '"' || text[at] == '\'') return at;
    Utf8Sequence s = decode_utf8_at(text, at);
    // A byte that does not decode counts as part of the body, so broken text does not end the URL
    // early.
    if (s.length == 0) {
      ++at;
      continue;
    }
    if (is_white_space(s.code_point)) return at;
    at += s.length;
  }
  return at;
}

// The body of one URL with its secrets hidden; raises `changed` when it hid any.
std::string masked_body(std::string_view body, bool web, bool& changed) {
  std::string out;
  const std::string_view authority = body.substr(0, body.find('/'));
  std::string_view rest = body;
  // The last "@" before the first "/" ends the user part, so a password holding "@" is covered
  // whole: u:p@x@host splits at the second one.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view user = authority.substr(0, at);
    if (web) {
      out += kSecretMask;
      changed = true;
    } else if (std::size_t colon = user.find(':'); colon != std::string_view::npos) {
      out += user.substr(0, colon + 1);
      out += kSecretMask;
      changed = true;
    } else {
      out += user;
    }
    rest = body.substr(at);
  }
  std::size_t question = rest.find('?');
  if (question == std::string_view::npos) {
    out += rest;
    return out;
  }
  out += rest.substr(0, question + 1);
  std::string_view query = rest.substr(question + 1);
  while (true) {
    std::size_t amp = query.find('&');
    // Pieces are masked one by one and their "&" put back: a=1&token=x gives a=1&token=••••.
    out += mask_query_param(query.substr(0, amp), changed);
    if (amp == std::string_view::npos) break;
    out += '&';
    query.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace

std::string mask_query_param(std::string_view piece, bool& changed) {
  const std::size_t eq = piece.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::string(piece);
  const std::string name = ascii_lower(piece.substr(0, eq));
  // "pat" counts just at the end of a name, as a search anywhere would also hide the value of
  // "path"; the other words match anywhere in the name.
  if (!contains_any(name, {"token", "secret", "pass", "key", "sig", "auth", "jwt", "ticket"}) &&
      !name.ends_with("pat"))
    return std::string(piece);
  changed = true;
  return std::string(piece.substr(0, eq + 1)) + std::string(kSecretMask);
}

std::optional<std::string> scan_config_value_url(std::string_view text) {
  std::string out;
  bool changed = false;
  std::size_t from = 0;
  while (true) {
    const std::size_t sep = text.find("://", from);
    if (sep == std::string_view::npos) break;
    // The walk back stops at `from`, so the scheme never reaches into text already copied.
    std::size_t scheme_start = sep;
    while (scheme_start > from && is_scheme_char(text[scheme_start - 1])) --scheme_start;
    const bool web = is_web_scheme(text.substr(scheme_start, sep - scheme_start));
    const std::size_t body_start = sep + 3;
    const std::size_t body_end = url_body_end(text, body_start);
    out += text.substr(from, body_start - from);
    out += masked_body(text.substr(body_start, body_end - body_start), web, changed);
    from = body_end;
  }
  if (!changed) return std::nullopt;
  out += text.substr(from);
  return out;
}

bool looks_like_token(std::string_view text) {
  std::size_t run = 0;
  bool digit = false, letter = false;
  for (char c : text) {
    const bool is_digit = c >= '0' && c <= '9';
    const bool is_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Dashes and underscores lengthen the run without counting as letter or digit; any other
    // character, such as "/" or ".", starts it afresh.
    if (is_digit || is_letter || c == '-' || c == '_') {
      ++run;
      digit |= is_digit;
      letter |= is_letter;
      if (run >= 20 && digit && letter) return true;
    } else {
      run = 0;
      digit = letter = false;
    }
  }
  return false;
}

std::optional<std::string> hidden_config_value(std::string_view key, std::string_view value) {
  const std::string lower_key = ascii_lower(key);
  std::string_view name = lower_key;
  if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
  // An empty value holds nothing to hide and falls through to the later tests.
  if (!value.empty() && ends_with_any(name, {"pass", "passwd", "password", "pwd", "token", "secret", "apikey",
                                             "credential", "credentials", "pat", "bearer"}))
    return std::string(kSecretMask);
  if (name == "extraheader") {
    const std::size_t colon = value.find(':');
    // Without a colon the header's name cannot be told from its content, so everything goes;
    // "Authorization: Basic x" becomes "Authorization: ••••".
    if (colon == std::string_view::npos) return std::string(kSecretMask);
    return std::string(value.substr(0, colon)) + ": " + std::string(kSecretMask);
  }
  // A helper starting with "!" is a shell command, which can have a secret written into it; other
  // helpers go on to the URL scan.
  if (lower_key.starts_with("credential.") && name == "helper" && value.starts_with("!") &&
      (contains_any(ascii_lower(value), {"password", "token", "secret", "--pat", "bearer"}) ||
       looks_like_token(value)))
    return std::string(kSecretMask);
  return scan_config_value_url(value);
}

}  // namespace quendral::history
