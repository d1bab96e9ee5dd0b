#pragma once
// The JSON reading the attestation reader shares inside this folder: a text
// parsed within the nesting limit, or the fault text with its line; the
// pretty and compact forms of a value; the small lookups of the readers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace quendral::provenance {

struct JsonFault {
  std::string text;  // "words at line L column C"
  std::uint64_t line = 1;
};

// Arrays and objects nested deeper than 128 levels are a fault ("nested too
// deeply"), so that no recursive walk or dump meets them.
std::variant<nlohmann::json, JsonFault> parse_json_text(std::string_view text);

// Members in byte order of their names; never throws (broken UTF-8 is
// replaced).
std::string compact_json(const nlohmann::json& value);
std::string pretty_json(const nlohmann::json& value);
// A JSON text kept by the reader, parsed again (null when it does not parse).
nlohmann::json json_of_text(std::string_view text);

// The text member `name` of an object, when it is text.
std::optional<std::string> text_member(const nlohmann::json& value, std::string_view name);
// The text at a JSON pointer, when it is text.
std::optional<std::string> text_at(const nlohmann::json& value, const char* pointer);
// The value at a JSON pointer, or null.
const nlohmann::json& value_at(const nlohmann::json& value, const char* pointer);

}  // namespace quendral::provenance
