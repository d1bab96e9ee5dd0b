/*
 * Makes text from a model server fit to show and picks the error words out of its answers.
 * strip_control_chars removes unwanted characters, clean_server_text builds on it to give one
 * short line, and the two error functions pass what they find through clean_server_text.
 */
#include "core/meaning/server_text.h"

#include <nlohmann/json.hpp>

#include "core/base/bidi_controls.h"
#include "core/base/utf8.h"

namespace quendral {
namespace {

constexpr std::size_t kMostShownChars = 300;

bool is_removed_control(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F) || is_bidi_control(c) ||
         (c >= 0xE0000 && c <= 0xE007F);
}

}  // namespace

std::string strip_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Sequence s = decode_utf8_at(text, at);
    // A byte that starts no valid sequence becomes U+FFFD and only that byte is skipped, so valid
    // text right after it is kept.
    if (s.length == 0) {
      append_utf8(out, 0xFFFD);
      ++at;
      continue;
    }
    if (!is_removed_control(s.code_point)) out.append(text.substr(at, s.length));
    at += s.length;
  }
  return out;
}

std::string clean_server_text(std::string_view text) {
  std::string stripped = strip_control_chars(text);
  // Tabs and newlines survive the stripping so that they can become spaces here; removed outright,
  // they would join the words around them.
  for (char& c : stripped)
    if (c == '\n' || c == '\t') c = ' ';
  std::size_t chars = 0;
  for (std::size_t at = 0; at < stripped.size();) {
    // Checked before the next character is read, so 300 characters stay as they are, while 301
    // become the first 300 and "…". Cutting at `at` never splits a UTF-8 sequence.
    if (chars == kMostShownChars) {
      stripped.resize(at);
      stripped.append("\xE2\x80\xA6");
      break;
    }
    const Utf8Sequence s = decode_utf8_at(stripped, at);
    at += s.length == 0 ? 1 : s.length;
    ++chars;
  }
  return stripped;
}

std::optional<std::string> answer_error_member(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto error = answer.find("error");
  if (error == answer.end()) return std::nullopt;
  if (error->is_string()) return clean_server_text(error->get<std::string>());
  if (!error->is_object()) return std::nullopt;
  const auto message = error->find("message");
  if (message != error->end() && message->is_string()) return clean_server_text(message->get<std::string>());
  return std::nullopt;
}

std::string server_error_text(std::string_view body) {
  // A body that is no JSON parses to a discarded value, which has no error member, so the body
  // itself is shown.
  if (auto member = answer_error_member(nlohmann::json::parse(body, nullptr, false))) return *member;
  return clean_server_text(body);
}

}  // namespace quendral
