/*
 * Parses, prints and looks up JSON for the provenance code without letting the library's parse and
 * lookup exceptions out. Parsing yields either a value or a fault with its words and line;
 * json_of_text drops the fault for callers that can go on with null. The lookups answer a missing
 * member or one of another type with none or null.
 */
#include "core/provenance/json_text.h"

#include "core/bom/bom_json.h"

namespace quendral::provenance {

std::variant<nlohmann::json, JsonFault> parse_json_text(std::string_view text) {
  auto fault = [&](std::size_t offset, std::string words) {
    auto [t, line] = bom::json_fault_text(text, offset, std::move(words));
    return JsonFault{std::move(t), line};
  };
  // Depth is checked before a tree exists, because printing and flattening it later recurse once
  // per level.
  if (const std::size_t deep = bom::json_too_deep_at(text); deep != std::string_view::npos)
    return fault(deep, "nested too deeply");
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The library counts bytes from 1 and the fault text takes an offset from 0: byte 5 becomes
    // offset 4, and 0 stays 0.
    return fault(e.byte == 0 ? 0 : e.byte - 1, bom::json_reader_words(e.what()));
  } catch (const nlohmann::json::exception& e) {
    return JsonFault{bom::json_reader_words(e.what()), 1};
  }
}

std::string compact_json(const nlohmann::json& value) {
  // Indent -1 keeps all on one line; the replace handler puts U+FFFD for invalid UTF-8 where dump
  // would otherwise throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string pretty_json(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Text that does not parse gives the same null as the text "null".
nlohmann::json json_of_text(std::string_view text) {
  auto parsed = parse_json_text(text);
  if (auto* value = std::get_if<nlohmann::json>(&parsed)) return std::move(*value);
  return nullptr;
}

std::optional<std::string> text_member(const nlohmann::json& value, std::string_view name) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(name);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The result refers into `value` or to the static null, so `value` must outlive it. A malformed
// pointer gives null as well, through the catch.
const nlohmann::json& value_at(const nlohmann::json& value, const char* pointer) {
  static const nlohmann::json kNull;
  try {
    const nlohmann::json::json_pointer p(pointer);
    if (!value.contains(p)) return kNull;
    return value.at(p);
  } catch (const nlohmann::json::exception&) {
    return kNull;
  }
}

std::optional<std::string> text_at(const nlohmann::json& value, const char* pointer) {
  const nlohmann::json& found = value_at(value, pointer);
  if (!found.is_string()) return std::nullopt;
  return found.get<std::string>();
}

}  // namespace quendral::provenance
