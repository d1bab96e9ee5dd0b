/*
 * Answers questions about parsed TOML values: whether an integer fits a given width, how it reads
 * in decimal, and where a key sits in a table. A table keeps its entries in document order and,
 * once add has brought it to 16, a separate hash index of positions. Lookups go through
 * position_of, which scans while there is no index and probes it afterwards. The index is updated
 * only by add, so changing entries or their keys directly would leave it stale.
 */
#include "core/toml/value.h"

#include <algorithm>
#include <limits>

namespace quendral::toml {

namespace {
using u128 = unsigned __int128;
constexpr u128 kI64Max = u128(std::numeric_limits<std::int64_t>::max());
constexpr u128 kU64Max = u128(std::numeric_limits<std::uint64_t>::max());
// The magnitude of the lowest signed 128-bit number, one more than the highest positive one, hence
// held unsigned.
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
  // The negative side reaches one further: -9223372036854775808 fits, while the same digits
  // without the sign do not.
  return negative ? magnitude <= kI64Max + 1 : magnitude <= kI64Max;
}

bool Integer::fits_u64() const {
  if (wide) return false;
  // A written "-0" still fits, since its value is zero.
  return negative ? magnitude == 0 : magnitude <= kU64Max;
}

bool Integer::fits_128() const {
  if (wide) return false;
  return negative ? magnitude <= kI128MinMagnitude : true;
}

std::int64_t Integer::as_i64() const {
  if (negative) {
    // The magnitude 2^63 has no positive int64 form, so negating it after the cast would overflow;
    // it is answered directly.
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
  // The body runs at least once, so zero gives "0" instead of no digits; "-0" gives "0" too, as
  // the sign needs a nonzero magnitude.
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

namespace {

std::size_t key_hash(std::string_view key) {
  // FNV-1a: keys are short, and this needs no allocation.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Mixed so that the low bits, which pick the slot, depend on every byte.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

}  // namespace

std::size_t Table::position_of(std::string_view key) const {
  const std::size_t n = entries.size();
  if (index_.empty()) {
    for (std::size_t i = 0; i < n; ++i)
      if (entries[i].key == key) return i;
    return n;
  }
  // Works as a modulo because the slot count starts at 64 and only doubles, so it stays a power of
  // two.
  const std::size_t mask = index_.size() - 1;
  // Linear probing from the key's own slot. It ends for a missing key because add keeps at least
  // half of the slots free.
  for (std::size_t slot = key_hash(key) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = index_[slot];
    if (held == 0) return n;
    if (entries[held - 1].key == key) return held - 1;
  }
}

// The entry must already be in entries, and a free slot must exist or the probe would never end.
void Table::index_entry(std::size_t position) {
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = key_hash(entries[position].key) & mask;
  while (index_[slot] != 0) slot = (slot + 1) & mask;
  index_[slot] = static_cast<std::uint32_t>(position + 1);
}

void Table::rebuild_index(std::size_t slots) {
  index_.assign(slots, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) index_entry(i);
}

const Entry* Table::find(std::string_view key) const {
  const std::size_t at = position_of(key);
  return at == entries.size() ? nullptr : &entries[at];
}

Entry* Table::find(std::string_view key) {
  const std::size_t at = position_of(key);
  return at == entries.size() ? nullptr : &entries[at];
}

const Value* Table::get(std::string_view key) const {
  const Entry* e = find(key);
  return e ? &e->value : nullptr;
}

void Table::sort_positions(std::uint32_t* out) const {
  const std::size_t n = entries.size();
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint32_t>(i);
  std::sort(out, out + n, [this](std::uint32_t a, std::uint32_t b) { return entries[a].key < entries[b].key; });
}

std::vector<const Entry*> Table::by_key() const {
  std::vector<const Entry*> out;
  out.reserve(entries.size());
  for_each_by_key([&](const Entry& e) { out.push_back(&e); });
  return out;
}

// The entry is appended before indexing, which reads its key from entries. The returned reference
// holds only until another add, which may move the vector. Entry 16 builds 64 slots, enough up to
// entry 32; entry 33 needs 66, so the index is rebuilt with 128.
Entry& Table::add(Entry entry) {
  entries.push_back(std::move(entry));
  const std::size_t n = entries.size();
  if (!index_.empty() && n * 2 <= index_.size()) {
    index_entry(n - 1);
  } else if (n >= kIndexedFrom) {
    // Keep the index at most half full.
    std::size_t slots = index_.empty() ? 64 : index_.size();
    while (slots < n * 2) slots *= 2;
    rebuild_index(slots);
  }
  return entries.back();
}

}  // namespace quendral::toml
