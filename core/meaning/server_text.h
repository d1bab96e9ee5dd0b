#pragma once
// What a model server says, made safe to show: control characters and
// invisible direction marks removed, one line of at most 300 characters.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quendral {

// The text without C0 controls (tab and newline kept), delete and C1
// controls, direction embeddings, overrides and isolates, and tag characters.
std::string strip_control_chars(std::string_view text);
// strip_control_chars, then newlines and tabs as spaces, then at most 300
// characters and "…".
std::string clean_server_text(std::string_view text);
// The words of a failed answer: its "error" text, or the "message" of its
// "error" object, or the whole body; cleaned.
std::string server_error_text(std::string_view body);
// The answer's "error" when it is a text, or the "message" of its "error"
// object; cleaned. None when neither.
std::optional<std::string> answer_error_member(const nlohmann::json& answer);

}  // namespace quendral
