/*
 * Writes the head of a document's request and sorts the server's raw reply into an outcome. A
 * reply goes through the checks in order: a complete head, an HTTP status line, status 200, then a
 * body that is not blank. The first check that fails settles the answer, and only the last outcome
 * carries text.
 */
#include "core/extract/tika_http.h"

#include <algorithm>

#include "core/base/trim.h"
#include "core/base/utf8.h"

namespace quendral {
namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The extension as written when it may go into the disposition line.
std::string_view disposition_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view extension = file_name.substr(dot + 1);
  // With letters and digits only, no file name can close the quoted value or begin another header
  // line.
  if (extension.empty() || extension.size() > 8) return {};
  if (!std::all_of(extension.begin(), extension.end(), is_ascii_alnum)) return {};
  return extension;
}

}  // namespace

std::string tika_document_head(std::string_view file_name, std::uint64_t length) {
  std::string head = "PUT /tika HTTP/1.0\r\nAccept: text/plain\r\nContent-Length: ";
  head += std::to_string(length);
  head += "\r\n";
  if (const std::string_view extension = disposition_extension(file_name); !extension.empty()) {
    head += "Content-Disposition: attachment; filename=\"file.";
    head += extension;
    head += "\"\r\n";
  }
  head += "\r\n";
  return head;
}

TikaAnswer read_tika_answer(std::string_view reply) {
  const std::size_t blank = reply.find("\r\n\r\n");
  if (blank == std::string_view::npos) return {};
  const std::string_view head = reply.substr(0, blank);
  if (!is_valid_utf8(head)) return {};
  std::string_view first = head.substr(0, head.find('\n'));
  // The cut at '\n' leaves the '\r' of the line end behind.
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  if (first.substr(0, 5) != "HTTP/") return {};

  // The second word of the status line.
  std::string_view rest = first;
  const auto skip_space = [&] {
    while (!rest.empty() && is_ascii_space(rest.front())) rest.remove_prefix(1);
  };
  const auto take_word = [&] {
    std::size_t end = 0;
    while (end < rest.size() && !is_ascii_space(rest[end])) ++end;
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
  };
  skip_space();
  (void)take_word();
  skip_space();
  // For "HTTP/1.1 200 OK" the first word is dropped and "200" compared as text; a status line with
  // no second word yields an empty word and counts as refused.
  if (take_word() != "200") return TikaAnswer{TikaOutcome::refused, {}};

  // The cut may fall inside a character; the conversion below then replaces the broken rest.
  const std::string_view body = reply.substr(blank + 4, kTikaBodyLimit);
  if (trim(body).empty()) return TikaAnswer{TikaOutcome::no_text, {}};
  return TikaAnswer{TikaOutcome::text, to_valid_utf8(body)};
}

}  // namespace quendral
