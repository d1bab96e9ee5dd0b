#include "core/toml/value.h"

#include <limits>

namespace quendral::toml {

namespace {
using u128 = unsigned __int128;
constexpr u128 kI64Max = u128(std::numeric_limits<std::int64_t>::max());
constexpr u128 kU64Max = u128(std::numeric_limits<std::uint64_t>::max());
constexpr u128 kI128MinMagnitude = u128(1) << 127;
}  // namespace

std::string_view kind_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::String: return "string";
    case ValueKind::Integer: return "integer";
    case ValueKind::Float: return "float";
    case ValueKind::Boolean: return "bool";
    case ValueKind::OffsetDateTime: return "datetime";
    case ValueKind::LocalDateTime: return "datetime-local";
    case ValueKind::LocalDate: return "date-local";
    case ValueKind::LocalTime: return "time-local";
    case ValueKind::Array: return "array";
    case ValueKind::Table: return "table";
  }
  return "";
}

bool Integer::fits_i64() const {
  if (wide) return false;
  return negative ? magnitude <= kI64Max + 1 : magnitude <= kI64Max;
}

bool Integer::fits_u64() const {
  if (wide) return false;
  return negative ? magnitude == 0 : magnitude <= kU64Max;
}

bool Integer::fits_128() const {
  if (wide) return false;
  return negative ? magnitude <= kI128MinMagnitude : true;
}

std::int64_t Integer::as_i64() const {
  if (negative) {
    if (magnitude == kI64Max + 1) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
  }
  return static_cast<std::int64_t>(magnitude);
}

std::uint64_t Integer::as_u64() const { return static_cast<std::uint64_t>(magnitude); }

std::string Integer::decimal() const {
  if (wide) return {};
  std::string digits;
  u128 m = magnitude;
  do {
    digits.insert(digits.begin(), char('0' + int(m % 10)));
    m /= 10;
  } while (m != 0);
  if (negative && magnitude != 0) digits.insert(digits.begin(), '-');
  return digits;
}

bool Value::is_datetime() const {
  return kind_ == ValueKind::OffsetDateTime || kind_ == ValueKind::LocalDateTime ||
         kind_ == ValueKind::LocalDate || kind_ == ValueKind::LocalTime;
}

const std::string* Value::as_string() const {
  const String* s = std::get_if<String>(&data_);
  return s ? &s->text : nullptr;
}

const Entry* Table::find(std::string_view key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries[it->second];
}

Entry* Table::find(std::string_view key) {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries[it->second];
}

const Value* Table::get(std::string_view key) const {
  const Entry* e = find(key);
  return e ? &e->value : nullptr;
}

Entry& Table::add(Entry entry) {
  index_.emplace(entry.key, entries.size());
  entries.push_back(std::move(entry));
  return entries.back();
}

}  // namespace quendral::toml
