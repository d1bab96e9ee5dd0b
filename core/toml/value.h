#pragma once
// The values of a TOML document. Every value remembers where it was written
// (byte span and 1-based line); scalars keep their spelling next to what it
// means, so integers too wide for 64 bits and floats that overflow survive
// until a reader decides what to make of them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/toml/datetime.h"
#include "core/toml/span.h"

namespace quendral::toml {

enum class ValueKind {
  String,
  Integer,
  Float,
  Boolean,
  OffsetDateTime,
  LocalDateTime,
  LocalDate,
  LocalTime,
  Array,
  Table,
};

// The name used in messages and in the test suite's tagged form:
// "string", "integer", "float", "bool", "datetime", "datetime-local",
// "date-local", "time-local", "array", "table".
std::string_view kind_name(ValueKind kind);

enum class StringStyle { Basic, Literal, MultiLineBasic, MultiLineLiteral };

struct String {
  std::string text;  // with escapes resolved
  StringStyle style = StringStyle::Basic;
};

// An integer as written: its sign, base and magnitude. The magnitude is kept
// up to 128 bits; a wider number only records that it is wider.
struct Integer {
  std::string text;  // as written, such as "0xFF_FF" or "-1_000"
  bool negative = false;
  int base = 10;                    // 10, 16, 8 or 2
  unsigned __int128 magnitude = 0;  // valid unless `wide`
  bool wide = false;                // the magnitude needs more than 128 bits

  bool fits_i64() const;
  bool fits_u64() const;  // 0 .. 2^64-1, no minus sign unless zero
  bool fits_128() const;  // fits a signed or an unsigned 128-bit number
  std::int64_t as_i64() const;   // only when fits_i64()
  std::uint64_t as_u64() const;  // only when fits_u64()
  // Decimal digits with a minus sign when negative (the wide form says
  // nothing useful and gives the empty text).
  std::string decimal() const;
};

struct Float {
  std::string text;  // as written, such as "6.626e-34" or "-inf"
  double value = 0;
  bool overflowed = false;  // a finite spelling too large for a double
};

struct Entry;
class Value;

struct Array {
  std::vector<Value> items;
  bool of_tables = false;  // made by [[header]] sections
};

enum class TableStyle {
  Root,      // the document itself
  Header,    // opened by a [header] or one [[header]] section
  Implicit,  // only named on the way to a deeper [a.b] header
  Dotted,    // made by a dotted key such as a.b = 1
  Inline,    // { ... }
};

struct Table {
  TableStyle style = TableStyle::Root;
  std::vector<Entry> entries;  // in document order
  // For Header tables: the header text "[a.b]" or "[[a.b]]". For Inline
  // tables: "{ ... }". For the root: the whole text. Else empty.
  Span header;
  // For Root and Header tables: from the start of the header (0 for the root)
  // up to the start of the line of the next header, or the end of the text.
  Span section;
  // For Root and Header tables: the end of the last line that holds a
  // key/value of this section (its line ending included), or the end of the
  // header line when the section has none yet. New keys go here.
  std::size_t body_end = 0;
  bool sealed = false;  // inline tables and everything inside them

  const Entry* find(std::string_view key) const;
  const Value* get(std::string_view key) const;
  Entry* find(std::string_view key);
  std::size_t size() const;
  bool empty() const;

  // The entries in ascending byte order of their keys.
  std::vector<const Entry*> by_key() const;
  // Calls `visit(const Entry&)` for each entry in ascending byte order of the
  // keys, without building a list for small tables.
  template <class Visit>
  void for_each_by_key(Visit&& visit) const;

  // Adds an entry at the end; the key must be new.
  Entry& add(Entry entry);

 private:
  // Small tables are searched entry by entry. Past kIndexedFrom entries a
  // hash index (open addressing; slots hold entry position + 1, 0 is free)
  // finds a key in constant time.
  static constexpr std::size_t kIndexedFrom = 16;
  static constexpr std::size_t kSortedOnStack = 64;
  void rebuild_index(std::size_t slots);
  void index_entry(std::size_t position);
  std::size_t position_of(std::string_view key) const;  // entries.size() when missing
  // Positions of the entries, sorted by key, into `out` (of size()).
  void sort_positions(std::uint32_t* out) const;
  std::vector<std::uint32_t> index_;
};

class Value {
 public:
  using Data = std::variant<String, Integer, Float, bool, DateTime, Array, Table>;

  Value();
  Value(ValueKind kind, Data data, Span span, std::size_t line);

  ValueKind kind() const { return kind_; }
  // Where the value is written: for scalars, arrays and inline tables the
  // value itself; for header tables the header; for the root the whole text;
  // empty for implicit and dotted tables.
  Span span() const { return span_; }
  bool has_span() const { return !span_.empty(); }
  std::size_t line() const { return line_; }  // 1-based line of span().begin

  bool is_string() const { return kind_ == ValueKind::String; }
  bool is_integer() const { return kind_ == ValueKind::Integer; }
  bool is_float() const { return kind_ == ValueKind::Float; }
  bool is_bool() const { return kind_ == ValueKind::Boolean; }
  bool is_datetime() const;
  bool is_array() const { return kind_ == ValueKind::Array; }
  bool is_table() const { return kind_ == ValueKind::Table; }
  bool is_array_of_tables() const { return is_array() && std::get<Array>(data_).of_tables; }

  // Each gives nullptr (or none) when the value is of another kind.
  const std::string* as_string() const;
  const String* as_string_value() const { return std::get_if<String>(&data_); }
  const Integer* as_integer() const { return std::get_if<Integer>(&data_); }
  const Float* as_float() const { return std::get_if<Float>(&data_); }
  const bool* as_bool() const { return std::get_if<bool>(&data_); }
  const DateTime* as_datetime() const { return std::get_if<DateTime>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  const Table* as_table() const { return std::get_if<Table>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  Table* as_table() { return std::get_if<Table>(&data_); }

  void set_span(Span span, std::size_t line) {
    span_ = span;
    line_ = line;
  }

 private:
  ValueKind kind_ = ValueKind::Boolean;
  Data data_;
  Span span_;
  std::size_t line_ = 0;
};

// One key of a table and its value.
struct Entry {
  std::string key;   // with escapes resolved
  Span key_span;     // this key as written, quotes included (one part of a
                     // dotted key); for array-of-tables entries, in the first header
  std::size_t key_line = 0;  // 1-based
  // For keys given a value by `key = value`: from the start of the whole
  // (possibly dotted) key to the end of the value. Empty for tables made by
  // headers or dotted keys.
  Span statement;
  Value value;
};

// Defined once Entry is complete: some standard libraries need the element
// type of a vector complete wherever its members are used.
inline std::size_t Table::size() const { return entries.size(); }
inline bool Table::empty() const { return entries.empty(); }
inline Value::Value() : data_(false) {}
inline Value::Value(ValueKind kind, Data data, Span span, std::size_t line)
    : kind_(kind), data_(std::move(data)), span_(span), line_(line) {}

template <class Visit>
void Table::for_each_by_key(Visit&& visit) const {
  const std::size_t n = entries.size();
  if (n <= kSortedOnStack) {
    std::uint32_t order[kSortedOnStack];
    sort_positions(order);
    for (std::size_t i = 0; i < n; ++i) visit(entries[order[i]]);
    return;
  }
  std::vector<std::uint32_t> order(n);
  sort_positions(order.data());
  for (std::uint32_t at : order) visit(entries[at]);
}

}  // namespace quendral::toml
