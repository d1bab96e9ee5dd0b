// Rows assembled from the levels of a Parquet file's columns, and the text
// of their values.

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>
#include <unordered_map>

#include "core/base/utf8.h"
#include "core/data/parquet_pages.h"

namespace quendral {
namespace {

// Compared with the depth that field() is given. A plain group costs one level and a repeated node
// two, since its items are built one deeper and their fields one deeper again. Past the cap a cell
// stays Null and is shown as "null".
constexpr int kMaxNesting = 64;

// Parquet's converted types used here.
enum Converted : std::int32_t {
  kUtf8 = 0,
  kMap = 1,
  kMapKeyValue = 2,
  kList = 3,
  kEnum = 4,
  kDecimal = 5,
  kDate = 6,
  kTimeMillis = 7,
  kTimeMicros = 8,
  kTimestampMillis = 9,
  kTimestampMicros = 10,
  kUint8 = 11,
  kUint64 = 14,
  kJson = 19,
};

// One node of a row's value tree. `node` indexes the schema, where Display finds the name and the
// annotations; an untouched cell is Null, which is what the early returns of Assembler rely on.
struct Cell {
  enum class Kind { Null, Value, Group, List } kind = Kind::Null;
  std::size_t node = 0;
  // Not owned: points into the values of a Column, which must stay unchanged while the cell is in
  // use.
  const ParquetValue* value = nullptr;
  std::vector<Cell> items;  // a group's fields or a list's items
};

struct Column {
  ParquetColumnData data;
  // One entry per level whose repetition is 0, so its size is the number of rows begun in this
  // column.
  std::vector<std::size_t> row_starts;  // level indexes where rows begin
};

// A half-open span of one leaf's levels. Vectors of ranges are indexed by schema node, not by
// column, and the entries of groups stay empty.
struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Turns flat levels back into nested cells. field() decides between null, single and repeated,
// instance() builds one occurrence, and the two call each other down the schema while the ranges
// narrow. It keeps references to the metadata and the columns, so both must outlive it.
class Assembler {
 public:
  Assembler(const ParquetMetadata& meta, std::vector<Column>& columns) : meta_(meta), columns_(columns) {
    definition_.assign(meta.schema.size(), 0);
    repetition_.assign(meta.schema.size(), 0);
    leaves_under_.resize(meta.schema.size());
    // For an optional group `a` holding a repeated `list` with an optional `element`, the maximum
    // definitions are 1, 2 and 3 and the maximum repetitions 0, 1 and 1.
    levels(0, 0, 0, 0);
    for (std::size_t i = 0; i < meta.leaves.size(); ++i) leaf_column_[meta.leaves[i]] = i;
    mark_leaves(0, 0);
  }

  std::int32_t definition(std::size_t node) const { return definition_[node]; }
  std::int32_t repetition(std::size_t node) const { return repetition_[node]; }

  // A field of a present parent: its value, or a list of its instances.
  Cell field(std::size_t node, const std::vector<Range>& ranges, int depth) const {
    Cell cell;
    cell.node = node;
    // The leaves stand for the node, as groups have no levels of their own. A group without leaves
    // is therefore Null.
    const std::vector<std::size_t>& leaves = leaves_under_[node];
    if (leaves.empty() || depth > kMaxNesting) return cell;
    const Range& first = ranges[leaves.front()];
    if (first.begin >= first.end) return cell;
    // The first leaf is enough, because leaves of one node share its ancestors. With maximum
    // definitions a=1, list=2, element=3, a level of 0 means `a` is null, 1 an empty list, 2 a
    // null element and 3 a value.
    const bool present = level_at(leaves.front(), first.begin).definition >= definition_[node];
    if (meta_.schema[node].repetition != 2) return present ? instance(node, ranges, depth) : cell;
    cell.kind = Cell::Kind::List;
    // A repeated node with no instance is an empty list, not null; whether the list itself is null
    // was settled at its parent.
    if (!present) return cell;
    // Each leaf's range splits where a new instance of this node begins.
    std::vector<std::vector<Range>> parts(leaves.size());
    std::size_t count = std::numeric_limits<std::size_t>::max();
    for (std::size_t k = 0; k < leaves.size(); ++k) {
      const Range& r = ranges[leaves[k]];
      std::size_t begin = r.begin;
      // Runs one past the last level so that the final part is closed too. For repetitions 0, 1, 1
      // and a node whose maximum repetition is 1, the parts are [0,1), [1,2) and [2,3). A higher
      // repetition continues a deeper list and stays inside the part. An empty range gives no
      // parts.
      for (std::size_t i = r.begin + 1; i <= r.end; ++i) {
        if (i == r.end || level_at(leaves[k], i).repetition <= repetition_[node]) {
          parts[k].push_back({begin, i});
          begin = i;
        }
      }
      // Leaves may disagree in a damaged file; the smallest count keeps parts[k][i] in bounds for
      // each leaf.
      count = std::min(count, parts[k].size());
    }
    // A copy, since the caller still needs its own wider ranges for the node's siblings.
    std::vector<Range> inner = ranges;
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t k = 0; k < leaves.size(); ++k) inner[leaves[k]] = parts[k][i];
      cell.items.push_back(instance(node, inner, depth + 1));
    }
    return cell;
  }

 private:
  // `leaf_node` is a schema index, which leaf_column_ turns into a column index; at() throws for a
  // node that meta.leaves doesn't list.
  const ParquetLevel& level_at(std::size_t leaf_node, std::size_t i) const {
    return columns_[leaf_column_.at(leaf_node)].data.levels[i];
  }

  // One occurrence of a node already known to be present: a leaf takes the value of its range's
  // first level, a group collects its children through field().
  Cell instance(std::size_t node, const std::vector<Range>& ranges, int depth) const {
    Cell cell;
    cell.node = node;
    const ParquetSchemaNode& n = meta_.schema[node];
    if (n.type >= 0) {
      const ParquetLevel& level = level_at(node, ranges[node].begin);
      const Column& column = columns_[leaf_column_.at(node)];
      // A level without a value, or one that points past the values read, leaves the cell Null.
      if (level.value < 0 || static_cast<std::size_t>(level.value) >= column.data.values.size()) return cell;
      cell.kind = Cell::Kind::Value;
      cell.value = &column.data.values[static_cast<std::size_t>(level.value)];
      return cell;
    }
    cell.kind = Cell::Kind::Group;
    for (const std::size_t child : n.children) cell.items.push_back(field(child, ranges, depth + 1));
    return cell;
  }

  // Walks down from the root, adding one to the definition for each optional or repeated node and
  // one to the repetition for each repeated node. The root itself counts for nothing, whatever its
  // repetition says.
  void levels(std::size_t node, std::int32_t def, std::int32_t rep, int depth) {
    const ParquetSchemaNode& n = meta_.schema[node];
    if (node != 0) {
      if (n.repetition != 0) ++def;
      if (n.repetition == 2) ++rep;
    }
    definition_[node] = def;
    repetition_[node] = rep;
    for (const std::size_t child : n.children) levels(child, def, rep, depth + 1);
  }

  // Children are finished before their leaves are copied up, so each node ends with its leaves in
  // schema order.
  void mark_leaves(std::size_t node, int depth) {
    const ParquetSchemaNode& n = meta_.schema[node];
    if (n.type >= 0) {
      leaves_under_[node].push_back(node);
      return;
    }
    for (const std::size_t child : n.children) {
      mark_leaves(child, depth + 1);
      leaves_under_[node].insert(leaves_under_[node].end(), leaves_under_[child].begin(), leaves_under_[child].end());
    }
  }

  const ParquetMetadata& meta_;
  std::vector<Column>& columns_;
  std::vector<std::int32_t> definition_;
  std::vector<std::int32_t> repetition_;
  std::vector<std::vector<std::size_t>> leaves_under_;
  std::unordered_map<std::size_t, std::size_t> leaf_column_;
};

std::string two(std::int64_t n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

// Days since 1970-01-01 as year-month-day; the number itself past the
// calendar's range.
std::string date_text(std::int64_t days) {
  std::tm tm{};
  const auto seconds = static_cast<std::time_t>(days) * 86400;
  char text[64];
  // 2^40 days are under 2^57 seconds; gmtime_r still returns null when the year doesn't fit its
  // int. Day 19723 gives "2024-01-01" and day -1 "1969-12-31".
  if (days > (std::int64_t{1} << 40) || days < -(std::int64_t{1} << 40) || ::gmtime_r(&seconds, &tm) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d", &tm) == 0)
    return std::to_string(days);
  return text;
}

// A count of `unit_per_second` parts of a second since 1970 as
// "YYYY-MM-DD HH:MM:SS[.fraction] +00:00".
std::string timestamp_text(std::int64_t value, std::int64_t per_second, int digits) {
  std::int64_t seconds = value / per_second;
  std::int64_t fraction = value % per_second;
  // Division truncates towards zero, so times before 1970 are moved to a floor twice, here and for
  // the days. With -1 ms the fraction becomes 999 and the second -1, then the rest 86399 and the
  // day -1: "1969-12-31 23:59:59.999 +00:00".
  if (fraction < 0) {
    fraction += per_second;
    --seconds;
  }
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::string out = date_text(days) + " " + two(rest / 3600) + ":" + two(rest / 60 % 60) + ":" + two(rest % 60);
  if (fraction != 0) {
    std::string f = std::to_string(fraction);
    // Leading zeros keep the fraction's place value: 5 ms must read ".005", not ".5".
    f.insert(0, static_cast<std::size_t>(digits) - f.size(), '0');
    out += "." + f;
  }
  return out + " +00:00";
}

// Formats the time as a moment on 1970-01-01, then cuts the 11 characters of date and space in
// front and the 7 of " +00:00" behind: 3723004 ms gives "01:02:03.004".
std::string time_text(std::int64_t value, std::int64_t per_second, int digits) {
  const std::string stamp = timestamp_text(value, per_second, digits);
  return stamp.substr(11, stamp.size() - 11 - 7);
}

std::string decimal_text(__int128 value, std::int32_t scale) {
  const bool negative = value < 0;
  // Adding one before negating keeps the smallest 128-bit value from overflowing, as its positive
  // counterpart doesn't fit the signed type.
  unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : value;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (scale > 0 && scale < 60) {
    // Pads until one digit is left before the point: -5 with scale 2 goes from "5" to "005" and
    // becomes "-0.05".
    if (digits.size() <= static_cast<std::size_t>(scale))
      digits.insert(0, static_cast<std::size_t>(scale) - digits.size() + 1, '0');
    digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
  }
  return (negative ? "-" : "") + digits;
}

std::string parquet_real_text(double value) {
  char text[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // whatever the locale.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

bool is_string(const ParquetSchemaNode& n) {
  return n.converted == kUtf8 || n.converted == kEnum || n.converted == kJson || n.logical == "STRING" ||
         n.logical == "ENUM" || n.logical == "JSON";
}

// The physical kind selects the branch, then the annotations, either the older converted type or
// the logical type, select the display. Bytes leave the switch and are tried as decimal, UUID and
// text before falling back to their size.
std::string value_text(const ParquetValue& v, const ParquetSchemaNode& n, bool quoted) {
  using K = ParquetValue::Kind;
  const bool is_decimal = n.converted == kDecimal || n.logical == "DECIMAL";
  // The converted types 11 to 14 are the unsigned ones. For a logical INTEGER, a time_unit of -1
  // serves as the unsigned mark.
  const bool is_unsigned = (n.converted >= kUint8 && n.converted <= kUint64) || (n.logical == "INTEGER" && n.time_unit == -1);
  switch (v.kind) {
    case K::Bool: return v.integer != 0 ? "true" : "false";
    case K::Int32:
      if (n.converted == kDate || n.logical == "DATE") return date_text(v.integer);
      if (is_decimal) return decimal_text(v.integer, n.scale);
      if (n.converted == kTimeMillis || (n.logical == "TIME" && n.time_unit == 0)) return time_text(v.integer, 1000, 3);
      // The cast to 32 bits drops the sign extension: a stored -1 shows as 4294967295.
      if (is_unsigned) return std::to_string(static_cast<std::uint32_t>(v.integer));
      return std::to_string(v.integer);
    case K::Int64:
      if (n.converted == kTimestampMillis || (n.logical == "TIMESTAMP" && n.time_unit == 0))
        return timestamp_text(v.integer, 1000, 3);
      if (n.converted == kTimestampMicros || (n.logical == "TIMESTAMP" && n.time_unit == 1))
        return timestamp_text(v.integer, 1000000, 6);
      if (n.logical == "TIMESTAMP" && n.time_unit == 2) return timestamp_text(v.integer, 1000000000, 9);
      if (n.converted == kTimeMicros || (n.logical == "TIME" && n.time_unit == 1)) return time_text(v.integer, 1000000, 6);
      if (n.logical == "TIME" && n.time_unit == 2) return time_text(v.integer, 1000000000, 9);
      if (is_decimal) return decimal_text(v.integer, n.scale);
      if (is_unsigned) return std::to_string(static_cast<std::uint64_t>(v.integer));
      return std::to_string(v.integer);
    case K::Int96:
    {
      // Julian day 2,440,588 is 1970-01-01. A day far outside what a
      // timestamp can hold is shown as the two numbers the file holds.
      const __int128 nanoseconds = (static_cast<__int128>(v.day) - 2440588) * 86400 * 1000000000 + v.integer;
      if (nanoseconds < std::numeric_limits<std::int64_t>::min() || nanoseconds > std::numeric_limits<std::int64_t>::max())
        return std::to_string(v.day) + " " + std::to_string(v.integer);
      return timestamp_text(static_cast<std::int64_t>(nanoseconds), 1000000000, 9);
    }
    case K::Float:
    case K::Double: return parquet_real_text(v.real);
    case K::Bytes:
      break;
  }
  if (is_decimal && !v.bytes.empty() && v.bytes.size() <= 16) {
    // Decimals in bytes are big-endian two's complement, so just the first byte carries the sign.
    // FF 38 is -1 * 256 + 56 = -200, shown as "-2.00" at scale 2. Sixteen bytes fill the __int128
    // exactly.
    __int128 x = static_cast<signed char>(v.bytes[0]);
    for (std::size_t i = 1; i < v.bytes.size(); ++i) x = x * 256 + static_cast<unsigned char>(v.bytes[i]);
    return decimal_text(x, n.scale);
  }
  if (n.logical == "UUID" && v.bytes.size() == 16) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < 16; ++i) {
      // Dashes before these bytes give the usual 8-4-4-4-12 grouping.
      if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
      out += kHex[static_cast<unsigned char>(v.bytes[i]) >> 4];
      out += kHex[static_cast<unsigned char>(v.bytes[i]) & 15];
    }
    return out;
  }
  // Annotated strings are shown even when their bytes need repair; an unannotated BYTE_ARRAY (type
  // 6) has to be valid UTF-8 already, or its size is shown.
  if (is_string(n) || (n.type == 6 && is_valid_utf8(v.bytes))) {
    const std::string text = to_valid_utf8(v.bytes);
    return quoted ? "\"" + text + "\"" : text;
  }
  return "<" + std::to_string(v.bytes.size()) + " bytes>";
}

class Display {
 public:
  explicit Display(const ParquetMetadata& meta) : meta_(meta) {}

  // `top` is true for a row's own columns, whose strings stay bare; anything nested is passed
  // false and quoted, so that a comma inside a string can't be taken for a separator.
  std::string text(const Cell& cell, bool top) const {
    const ParquetSchemaNode& n = meta_.schema[cell.node];
    switch (cell.kind) {
      case Cell::Kind::Null: return "null";
      case Cell::Kind::Value: return value_text(*cell.value, n, !top);
      case Cell::Kind::List: return list_text(cell.items, cell.node, false);
      case Cell::Kind::Group: break;
    }
    const bool is_list = n.converted == kList || n.logical == "LIST";
    const bool is_map = n.converted == kMap || n.converted == kMapKeyValue || n.logical == "MAP";
    // Drops the wrapper group around the repeated node, so a list shows as [5, null] rather than
    // {list: [5, null]}. Other shapes are shown as plain groups.
    if ((is_list || is_map) && cell.items.size() == 1 && cell.items[0].kind == Cell::Kind::List)
      return list_text(cell.items[0].items, cell.items[0].node, is_map);
    std::string out = "{";
    for (std::size_t i = 0; i < cell.items.size(); ++i) {
      if (i > 0) out += ", ";
      out += meta_.schema[cell.items[i].node].name + ": " + text(cell.items[i], false);
    }
    return out + "}";
  }

 private:
  // The instances of a repeated node: a group of one field stands for that
  // field (a list's "element"); a map's entries are "key -> value".
  std::string list_text(const std::vector<Cell>& items, std::size_t node, bool map) const {
    const ParquetSchemaNode& n = meta_.schema[node];
    std::string out = map ? "{" : "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out += ", ";
      const Cell& item = items[i];
      // An entry that doesn't have exactly two fields falls through to the list rules.
      if (map && item.kind == Cell::Kind::Group && item.items.size() == 2)
        out += text(item.items[0], false) + " -> " + text(item.items[1], false);
      else if (n.type < 0 && n.children.size() == 1 && item.kind == Cell::Kind::Group)
        out += text(item.items[0], false);
      else
        out += text(item, false);
    }
    return out + (map ? "}" : "]");
  }

  const ParquetMetadata& meta_;
};

}  // namespace

Result<std::vector<std::vector<std::string>>> parquet_rows_from(const ParquetSource& source, const ParquetMetadata& meta,
                                                                std::size_t limit) {
  std::vector<std::vector<std::string>> rows;
  // Without leaves no column would limit the row count below, and the Assembler needs a root in
  // the schema.
  if (meta.leaves.empty()) return rows;
  for (const auto& [group_rows, chunks] : meta.row_groups) {
    if (rows.size() >= limit) break;
    // Rows still missing: with a limit of 100 and 60 rows from the first group, the second is
    // asked for 40.
    const std::size_t wanted = limit - rows.size();
    std::vector<Column> columns(meta.leaves.size());
    // The levels first: the assembler needs each node's maximum levels.
    std::vector<Column> unused;
    // Used for its definition() and repetition() alone; field() would index the empty column
    // vector.
    Assembler levels_of(meta, unused);
    for (std::size_t i = 0; i < meta.leaves.size(); ++i) {
      const std::size_t leaf = meta.leaves[i];
      Result<ParquetColumnData> data =
          read_parquet_column(source, meta.schema[leaf], chunks[i], levels_of.definition(leaf),
                              levels_of.repetition(leaf), wanted);
      // One unreadable column fails the whole call, and rows gathered from earlier groups are
      // dropped.
      if (!data) return std::move(data).error();
      columns[i].data = std::move(data).value();
      // Repetition 0 starts a new row; higher values continue the current one.
      for (std::size_t k = 0; k < columns[i].data.levels.size(); ++k)
        if (columns[i].data.levels[k].repetition == 0) columns[i].row_starts.push_back(k);
    }
    std::size_t available = wanted;
    // The shortest column decides, so that row_starts[r] exists in each of them.
    for (const Column& c : columns) available = std::min(available, c.row_starts.size());
    const Assembler assembler(meta, columns);
    const Display display(meta);
    for (std::size_t r = 0; r < available; ++r) {
      std::vector<Range> ranges(meta.schema.size());
      for (std::size_t i = 0; i < meta.leaves.size(); ++i) {
        const Column& c = columns[i];
        // A row ends where the next begins, and the last one with the levels.
        const std::size_t end = r + 1 < c.row_starts.size() ? c.row_starts[r + 1] : c.data.levels.size();
        ranges[meta.leaves[i]] = {c.row_starts[r], end};
      }
      std::vector<std::string>& row = rows.emplace_back();
      for (const std::size_t top : meta.schema[0].children)
        row.push_back(display.text(assembler.field(top, ranges, 0), true));
    }
    (void)group_rows;
  }
  return rows;
}

}  // namespace quendral
