#pragma once
// Reading the values of a parsed line by the protocol's types. Every refusal
// is an invalid-input error whose text names the fault the way the reply
// decoder words it: "invalid type: string \"0.5\", expected f32",
// "invalid value: integer `256`, expected u8", "missing field `total`".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/helper/json_value.h"

namespace quendral::helper {

Error decode_error(std::string text);
// What a value is, for an error: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const JsonValue& v);
Error invalid_type(const JsonValue& found, std::string_view expected);
Error missing_field(std::string_view name);
Error duplicate_field(std::string_view name);
// "unknown variant `x`, expected one of `a`, `b`"
Error unknown_variant(std::string_view name, std::span<const std::string_view> names);

Result<bool> read_bool(const JsonValue& v);
// A non-negative integer up to `max`; `type` names it in errors ("u64").
Result<std::uint64_t> read_unsigned(const JsonValue& v, std::uint64_t max, std::string_view type);
inline Result<std::uint64_t> read_u64(const JsonValue& v) {
  return read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64");
}
Result<std::uint32_t> read_u32(const JsonValue& v);
Result<std::uint8_t> read_u8(const JsonValue& v);
// Any number: an integer converted, a fraction read from its text and
// rounded to 32 bits. A number beyond the largest 32-bit float reads as that
// largest float, so that whatever is read can be written again.
Result<float> read_f32(const JsonValue& v);
Result<double> read_f64(const JsonValue& v);
Result<std::string> read_text(const JsonValue& v);
Result<std::filesystem::path> read_path(const JsonValue& v);
// Exactly `size` elements: "a tuple of size 2".
Result<std::span<const JsonValue>> read_tuple(const JsonValue& v, std::size_t size);

template <class R>
struct ResultValue;
template <class T>
struct ResultValue<Result<T>> {
  using type = T;
};
template <class Read>
using ReadValue = typename ResultValue<std::invoke_result_t<Read, const JsonValue&>>::type;

// Null is none; anything else is read by `read`.
template <class Read>
Result<std::optional<ReadValue<Read>>> read_optional(const JsonValue& v, Read read) {
  if (v.kind == JsonValue::Kind::null) return std::optional<ReadValue<Read>>{};
  auto r = read(v);
  if (!r) return std::move(r).error();
  return std::optional<ReadValue<Read>>{std::move(*r)};
}

// An array of any length whose every element `read` takes; the first
// element refused refuses the list.
template <class Read>
Result<std::vector<ReadValue<Read>>> read_list(const JsonValue& v, Read read) {
  if (v.kind != JsonValue::Kind::array) return invalid_type(v, "a sequence");
  std::vector<ReadValue<Read>> out;
  out.reserve(v.elements.size());
  for (const JsonValue& e : v.elements) {
    auto r = read(e);
    if (!r) return std::move(r).error();
    out.push_back(std::move(*r));
  }
  return out;
}

// Moves a value that was read into its place: `return put(hit.path, read_path(v));`
template <class T, class U>
Result<void> put(T& slot, Result<U> r) {
  if (!r) return std::move(r).error();
  slot = std::move(*r);
  return {};
}

}  // namespace quendral::helper
