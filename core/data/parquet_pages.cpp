// The pages of a Parquet column chunk and the encodings of their levels
// and values.

#include "core/data/parquet_pages.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "core/data/parquet_codecs.h"
#include "core/base/try.h"
#include "core/data/parquet_thrift.h"

namespace quendral {
namespace {

// Bounds the uncompressed size a header may claim (256 MiB), because a buffer of that size is
// allocated before a byte is inflated. The compressed size is bounded by the chunk instead.
constexpr std::uint64_t kMaxPage = 256u << 20;
constexpr std::size_t kMaxPageHeader = 1u << 20;
// The most levels a page gives for the rows a preview takes.
constexpr std::size_t kMaxLevels = 1u << 22;
// The plain bytes of a large page decoded first for its first rows.
constexpr std::size_t kPageStart = 16384;

// The numbers stand in the file, so they must not be changed. kBitPacked has no case in
// read_values and is refused there like an unknown number.
enum Encoding : std::int32_t {
  kPlain = 0,
  kPlainDictionary = 2,
  kRle = 3,
  kBitPacked = 4,
  kDeltaBinaryPacked = 5,
  kDeltaLengthByteArray = 6,
  kDeltaByteArray = 7,
  kRleDictionary = 8,
  kByteStreamSplit = 9,
};

// The file's numbers too, here given by the order alone: kFixed must come out as 7.
enum Physical : std::int32_t { kBoolean = 0, kInt32, kInt64, kInt96, kFloat, kDouble, kByteArray, kFixed };

Error page_error(const char* what) { return Error::message("parquet.bad_page", {{"what", what}}); }

// Little-endian, with no check of its own: the caller has made sure of the bytes. A width of 0
// gives 0, which read_hybrid relies on; 2C 01 gives 300.
std::uint64_t le(std::string_view b, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

ParquetValue number_value(ParquetValue::Kind kind, std::int64_t n) {
  ParquetValue v;
  v.kind = kind;
  v.integer = n;
  return v;
}

ParquetValue bytes_value(std::string bytes) {
  ParquetValue v;
  v.kind = ParquetValue::Kind::Bytes;
  v.bytes = std::move(bytes);
  return v;
}

// Bytes read from the front, each read checked.
struct Cursor {
  // Once a read fails, `ok` stays false and later reads give nothing. Several reads may therefore
  // be made before one test of `ok`, but no byte of a result may be indexed before that test.
  std::string_view b;
  std::size_t at = 0;
  bool ok = true;
  std::size_t left() const { return b.size() - at; }
  std::string_view take(std::size_t n) {
    // Compares with what is left instead of adding to `at`, so a huge length from the file cannot
    // wrap round.
    if (!ok || n > left()) {
      ok = false;
      return {};
    }
    const std::string_view out = b.substr(at, n);
    at += n;
    return out;
  }
  // At most ten bytes of seven bits each, lowest first. A number that is cut off or goes on longer
  // clears `ok` and gives 0.
  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const std::string_view one = take(1);
      if (!ok) return 0;
      const auto c = static_cast<unsigned char>(one[0]);
      v |= static_cast<std::uint64_t>(c & 0x7F) << shift;
      if ((c & 0x80) == 0) return v;
    }
    ok = false;
    return 0;
  }
  // The lowest bit is the sign, so small negative numbers stay short: 0, 1, 2, 3 mean 0, -1, 1,
  // -2. For 3 that is 1 ^ -1 = -2.
  std::int64_t zigzag() {
    const std::uint64_t v = varint();
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
  }
};

// `width` bits (at most 64) at bit `bit` of `bytes`, least significant first.
std::uint64_t bits_at(std::string_view bytes, std::uint64_t bit, int width) {
  // The caller makes sure that the bits are there. In the byte 88 (hex), three bits at bit 3 are
  // 1, 0, 0 from the lowest up, which gives 1.
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i, ++bit)
    if ((static_cast<unsigned char>(bytes[bit / 8]) >> (bit % 8)) & 1) v |= std::uint64_t{1} << i;
  return v;
}

// The RLE and bit-packed hybrid: `count` values of `width` bits, or fewer:
// the reading stops before the zero that would be zero number
// `stop_zeros` + 1.
bool read_hybrid(Cursor& c, int width, std::size_t count, std::vector<std::uint64_t>& out,
                 std::size_t stop_zeros = SIZE_MAX) {
  // The width can come straight from a byte of the page, so it is tested before anything is
  // computed from it.
  if (width < 0 || width > 32) return false;
  const std::size_t byte_width = static_cast<std::size_t>((width + 7) / 8);
  std::size_t zeros = 0;
  bool stopped = false;
  auto put = [&](std::uint64_t v) {
    // Only zeros are counted, and the one too many is not kept. With stop_zeros 2 the levels 0 1 0
    // 1 1 0 give the first five: two whole rows, the second with all its levels.
    if (v == 0 && zeros++ == stop_zeros) {
      stopped = true;
      return;
    }
    out.push_back(v);
  };
  while (out.size() < count && !stopped) {
    const std::uint64_t header = c.varint();
    if (!c.ok) return false;
    // An odd header is a bit-packed run of header / 2 groups of eight values, an even one a single
    // value repeated header / 2 times. With a width of 3, header 3 is followed by 3 bytes for 8
    // values; header 8 by one byte for 4 equal ones.
    if (header & 1) {
      const std::uint64_t groups = header >> 1;
      // Bounds the number of groups by the bytes left before it is multiplied by the width, so the
      // product cannot wrap.
      if (groups == 0 || groups > c.left()) return false;
      const std::string_view packed = c.take(static_cast<std::size_t>(groups) * static_cast<std::size_t>(width));
      if (!c.ok) return false;
      // The last group is filled up to eight values, so `count` decides where the real ones end.
      for (std::uint64_t i = 0; i < groups * 8 && out.size() < count && !stopped; ++i)
        put(width == 0 ? 0 : bits_at(packed, i * static_cast<std::uint64_t>(width), width));
    } else {
      const std::uint64_t run = header >> 1;
      if (run == 0) return false;
      const std::string_view value = c.take(byte_width);
      if (!c.ok) return false;
      const std::uint64_t v = le(value, 0, static_cast<int>(byte_width));
      // A run may claim far more values than the page has; `count` keeps the work and the memory
      // within what was asked for.
      for (std::uint64_t i = 0; i < run && out.size() < count && !stopped; ++i) put(v);
    }
  }
  return true;
}

// The bits needed for levels from 0 to `max`: 1 gives 1, 3 gives 2, 4 gives 3, and 0 gives 0.
int bit_width(std::int32_t max) {
  int w = 0;
  while (max > 0) {
    ++w;
    max >>= 1;
  }
  return w;
}

// DELTA_BINARY_PACKED: the first `count` integers of those its header
// counts; the blocks of the rest are passed over (without a step a value),
// so that what follows them is found.
bool read_delta(Cursor& c, std::size_t count, std::vector<std::int64_t>& out) {
  // The header holds the block size, the miniblocks in a block, the number of values and the first
  // value itself.
  const std::uint64_t block = c.varint();
  const std::uint64_t minis = c.varint();
  const std::uint64_t total = c.varint();
  std::int64_t value = c.zigzag();
  if (!c.ok || block == 0 || block % 128 != 0 || minis == 0 || block % minis != 0 || block > (1u << 20)) return false;
  const std::uint64_t per_mini = block / minis;
  // A multiple of 32 values makes each miniblock a whole number of bytes whatever its width: 32
  // values of 5 bits are 20 bytes. The division by 8 below is therefore exact.
  if (per_mini % 32 != 0) return false;
  if (total == 0) return true;
  // May be less than `count` without an error; callers that need them all compare the size of
  // `out` afterwards.
  const std::size_t want = std::min<std::uint64_t>(count, total);
  if (want > 0) out.push_back(value);
  // The first value came with the header, so it counts as seen before any block is read.
  std::uint64_t seen = 1;
  while (seen < total) {
    const std::int64_t min_delta = c.zigzag();
    const std::string_view widths = c.take(static_cast<std::size_t>(minis));
    if (!c.ok) return false;
    // A block lists a width for each of its miniblocks, but those after the last value have no
    // bytes, so the loop ends with the values and not with the list.
    for (std::uint64_t m = 0; m < minis && seen < total; ++m) {
      const int width = static_cast<unsigned char>(widths[m]);
      if (width > 64) return false;
      const std::string_view packed = c.take(static_cast<std::size_t>(per_mini * static_cast<std::uint64_t>(width) / 8));
      if (!c.ok) return false;
      // The last miniblock is filled up to its full length: its bytes were all taken above, but
      // only the remaining values count.
      const std::uint64_t in_mini = std::min<std::uint64_t>(per_mini, total - seen);
      // Once enough values are out this loop does nothing, while the take above still moves the
      // cursor past the miniblock.
      for (std::uint64_t i = 0; i < in_mini && out.size() < want; ++i) {
        const std::uint64_t delta = bits_at(packed, i * static_cast<std::uint64_t>(width), width);
        // Each step is the block's smallest delta plus the packed number: after 7, with a minimum
        // of -2 and a packed 5, comes 10. The sum is made unsigned because it may wrap, which is
        // undefined for signed numbers.
        value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) + static_cast<std::uint64_t>(min_delta) +
                                          delta);
        out.push_back(value);
      }
      seen += in_mini;
    }
  }
  return true;
}

// Reads `count` values laid end to end. On false `out` may already hold some of them; add_page
// takes them back out.
bool read_plain(Cursor& c, const ParquetSchemaNode& leaf, std::size_t count, std::vector<ParquetValue>& out) {
  using K = ParquetValue::Kind;
  if (leaf.type == kBoolean) {
    // Booleans take one bit each, lowest first, so ten of them need two bytes.
    const std::string_view bits = c.take((count + 7) / 8);
    if (!c.ok) return false;
    for (std::size_t i = 0; i < count; ++i) out.push_back(number_value(K::Bool, static_cast<std::int64_t>(bits_at(bits, i, 1))));
    return true;
  }
  for (std::size_t i = 0; i < count; ++i) {
    ParquetValue v;
    switch (leaf.type) {
      case kInt32: {
        const std::string_view b = c.take(4);
        v.kind = K::Int32;
        if (c.ok) v.integer = static_cast<std::int32_t>(le(b, 0, 4));
        break;
      }
      case kInt64: {
        const std::string_view b = c.take(8);
        v.kind = K::Int64;
        if (c.ok) v.integer = static_cast<std::int64_t>(le(b, 0, 8));
        break;
      }
      case kInt96: {
        const std::string_view b = c.take(12);
        v.kind = K::Int96;
        if (c.ok) {
          // The twelve bytes are split into the first eight and the last four and left
          // uninterpreted here.
          v.integer = static_cast<std::int64_t>(le(b, 0, 8));
          v.day = static_cast<std::int64_t>(le(b, 8, 4));
        }
        break;
      }
      case kFloat: {
        const std::string_view b = c.take(4);
        v.kind = K::Float;
        float f = 0;
        if (c.ok) std::memcpy(&f, b.data(), 4);
        v.real = f;
        break;
      }
      case kDouble: {
        const std::string_view b = c.take(8);
        v.kind = K::Double;
        if (c.ok) std::memcpy(&v.real, b.data(), 8);
        break;
      }
      case kByteArray: {
        const std::string_view length = c.take(4);
        v.kind = K::Bytes;
        // A length beyond the page makes the inner take fail, which the test after the switch sees
        // before the value is kept.
        if (c.ok) v.bytes = std::string(c.take(static_cast<std::size_t>(le(length, 0, 4))));
        break;
      }
      case kFixed:
        v.kind = K::Bytes;
        // Tested before the cast, which would turn a negative length into a huge one.
        if (leaf.type_length < 0) return false;
        v.bytes = std::string(c.take(static_cast<std::size_t>(leaf.type_length)));
        break;
      default: return false;
    }
    if (!c.ok) return false;
    out.push_back(std::move(v));
  }
  return true;
}

// The bytes of a value `width` bytes wide, given stream by stream.
bool read_split(Cursor& c, const ParquetSchemaNode& leaf, std::size_t count, std::vector<ParquetValue>& out) {
  std::size_t width = 0;
  switch (leaf.type) {
    case kInt32: case kFloat: width = 4; break;
    case kInt64: case kDouble: width = 8; break;
    case kFixed: width = leaf.type_length > 0 ? static_cast<std::size_t>(leaf.type_length) : 0; break;
    default: return false;
  }
  // The streams fill the rest of the page: their length is the number of
  // values in it, of which the first `count` are taken.
  if (width == 0 || c.left() % width != 0) return false;
  const std::size_t total = c.left() / width;
  if (count > total) return false;
  const std::string_view all = c.take(total * width);
  // Puts each value's bytes side by side again. With 3 values of 4 bytes, value 1 is gathered from
  // positions 1, 4, 7 and 10.
  std::string joined(count * width, '\0');
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t k = 0; k < width; ++k) joined[i * width + k] = all[k * total + i];
  if (leaf.type == kFixed) {
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(bytes_value(joined.substr(i * width, width)));
    return true;
  }
  // What was joined is now in plain form, so read_plain gives the numbers their kinds. The cursor
  // only views `joined`, which has to outlive it.
  Cursor plain{joined};
  return read_plain(plain, leaf, count, out);
}

// All lengths stand before the first text. read_delta passes over the lengths that are not wanted
// too, so the cursor is at the texts when they are taken.
bool read_delta_lengths(Cursor& c, std::size_t count, std::vector<std::string>& out) {
  std::vector<std::int64_t> lengths;
  if (!read_delta(c, count, lengths)) return false;
  for (const std::int64_t length : lengths) {
    if (length < 0) return false;
    out.emplace_back(c.take(static_cast<std::size_t>(length)));
    if (!c.ok) return false;
  }
  return true;
}

// `count` is the number of values present, without the nulls, and may be lower than the page's own
// number when only its first rows are wanted.
bool read_values(Cursor& c, std::int32_t encoding, const ParquetSchemaNode& leaf, std::size_t count,
                 const std::vector<ParquetValue>& dictionary, std::vector<ParquetValue>& out) {
  using K = ParquetValue::Kind;
  switch (encoding) {
    case kPlain: return read_plain(c, leaf, count, out);
    case kPlainDictionary:
    case kRleDictionary: {
      // A page of nothing but nulls may lack even the byte for the width.
      if (count == 0) return true;
      const std::string_view width = c.take(1);
      if (!c.ok) return false;
      std::vector<std::uint64_t> indexes;
      if (!read_hybrid(c, static_cast<unsigned char>(width[0]), count, indexes)) return false;
      for (const std::uint64_t i : indexes) {
        // An index must lie within the dictionary; without a dictionary page that is empty and no
        // index passes.
        if (i >= dictionary.size()) return false;
        out.push_back(dictionary[i]);
      }
      return true;
    }
    case kRle: {
      if (leaf.type != kBoolean) return false;
      const std::string_view length = c.take(4);
      if (!c.ok) return false;
      // A cursor of its own keeps the runs within the length given, while `c` already stands
      // behind them.
      Cursor run{c.take(static_cast<std::size_t>(le(length, 0, 4)))};
      std::vector<std::uint64_t> bits;
      if (!c.ok || !read_hybrid(run, 1, count, bits)) return false;
      for (const std::uint64_t b : bits) out.push_back(number_value(K::Bool, static_cast<std::int64_t>(b)));
      return true;
    }
    case kDeltaBinaryPacked: {
      if (leaf.type != kInt32 && leaf.type != kInt64) return false;
      std::vector<std::int64_t> numbers;
      if (!read_delta(c, count, numbers) || numbers.size() < count) return false;
      // The deltas were added in 64 bits; for a 32-bit column the sum is cut back to 32, where the
      // writer's sums may have wrapped.
      for (const std::int64_t n : numbers)
        out.push_back(number_value(leaf.type == kInt32 ? K::Int32 : K::Int64,
                                   leaf.type == kInt32 ? static_cast<std::int32_t>(n) : n));
      return true;
    }
    case kDeltaLengthByteArray: {
      std::vector<std::string> texts;
      if (!read_delta_lengths(c, count, texts) || texts.size() < count) return false;
      for (std::string& t : texts) out.push_back(bytes_value(std::move(t)));
      return true;
    }
    case kDeltaByteArray: {
      std::vector<std::int64_t> prefixes;
      if (!read_delta(c, count, prefixes) || prefixes.size() < count) return false;
      std::vector<std::string> suffixes;
      if (!read_delta_lengths(c, count, suffixes) || suffixes.size() < count) return false;
      std::string previous;
      for (std::size_t i = 0; i < count; ++i) {
        // The first prefix must be 0, since there is no text before it. After "house", the prefix
        // 3 and the suffix "r" give "hour".
        if (prefixes[i] < 0 || static_cast<std::uint64_t>(prefixes[i]) > previous.size()) return false;
        previous = previous.substr(0, static_cast<std::size_t>(prefixes[i])) + suffixes[i];
        out.push_back(bytes_value(previous));
      }
      return true;
    }
    case kByteStreamSplit: return read_split(c, leaf, count, out);
    default: return false;
  }
}

// The sizes start at -1 so that a header without them is refused. A missing type also stays -1,
// and such a page is passed over.
struct PageHeader {
  std::int32_t type = -1;
  std::int64_t uncompressed = -1;
  std::int64_t compressed = -1;
  std::int64_t values = 0;
  std::int32_t encoding = 0;
  std::int64_t definition_bytes = 0;  // v2
  std::int64_t repetition_bytes = 0;  // v2
  bool compressed_values = true;      // v2
};

// Serves three structures: data pages v1 and dictionary pages have their encoding in field 2, data
// pages v2 in field 4, where the level sizes and the compression flag follow. Other fields, such
// as statistics, are skipped but still have to be read through.
void read_page_kind(ThriftReader& r, PageHeader& h, bool v2) {
  r.fields([&](const ThriftField& f) {
    if (f.id == 1) h.values = r.integer();
    else if (!v2 && f.id == 2) h.encoding = static_cast<std::int32_t>(r.integer());
    else if (v2 && f.id == 4) h.encoding = static_cast<std::int32_t>(r.integer());
    else if (v2 && f.id == 5) h.definition_bytes = r.integer();
    else if (v2 && f.id == 6) h.repetition_bytes = r.integer();
    else if (v2 && f.id == 7) h.compressed_values = r.boolean(f);
    else r.skip(f.type);
  });
}

// False also means that `bytes` ended inside the header, so the caller tries again with more of
// them.
bool read_page_header(std::string_view bytes, PageHeader& h, std::size_t& length) {
  ThriftReader r(bytes);
  std::int16_t last = 0;
  for (;;) {
    const ThriftField f = r.field(last);
    if (r.failed()) return false;
    if (f.type == ThriftType::Stop) break;
    switch (f.id) {
      case 1: h.type = static_cast<std::int32_t>(r.integer()); break;
      case 2: h.uncompressed = r.integer(); break;
      case 3: h.compressed = r.integer(); break;
      case 5:
      case 7:
        if (f.type == ThriftType::Struct) read_page_kind(r, h, false);
        else r.skip(f.type);
        break;
      case 8:
        if (f.type == ThriftType::Struct) read_page_kind(r, h, true);
        else r.skip(f.type);
        break;
      default: r.skip(f.type); break;
    }
    if (r.failed()) return false;
    // Thrift's compact form may store a field's number as the step from the one before, so the
    // reader needs the last one.
    last = f.id;
  }
  // The header does not state its own length; what the reader consumed tells where the body
  // begins.
  length = r.consumed();
  return h.uncompressed >= 0 && h.compressed >= 0 && h.values >= 0 &&
         static_cast<std::uint64_t>(h.uncompressed) <= kMaxPage;
}

// The levels of a page, at most `count`, stopping before the zero that
// would be zero number `stop_zeros` + 1 (a repetition level of 0 begins a
// row). More than kMaxLevels levels for the rows wanted is an error.
bool read_levels(Cursor& c, std::int32_t max, std::size_t count, std::vector<std::uint64_t>& out,
                 std::size_t stop_zeros = SIZE_MAX) {
  // Such levels are not stored, as each could only be 0. For a column without repetition each
  // level begins a row, so the number of rows wanted limits them directly.
  if (max == 0) {
    out.assign(std::min(count, stop_zeros), 0);
    return true;
  }
  const std::size_t capped = std::min(count, kMaxLevels);
  if (!read_hybrid(c, bit_width(max), capped, out, stop_zeros)) return false;
  // A full list is an error only when the page holds more than that; with exactly 4194304 levels
  // it is complete.
  return !(out.size() == kMaxLevels && count > kMaxLevels);
}

// The levels of a v1 page, at the front of its plain bytes: `c` is left
// at its values.
bool read_v1_levels(Cursor& c, std::int32_t max_repetition, std::int32_t max_definition, std::size_t count,
                    std::size_t rows_left, std::vector<std::uint64_t>& repetition,
                    std::vector<std::uint64_t>& definition) {
  // Repetition comes first in the page and has to be read first: how many of its levels are kept
  // decides how many definition levels are needed.
  for (const auto& [max, levels] : {std::pair{max_repetition, &repetition}, std::pair{max_definition, &definition}}) {
    const bool reps = levels == &repetition;
    const std::size_t wanted = reps ? count : repetition.size();
    if (max == 0) {
      if (!read_levels(c, 0, wanted, *levels, reps ? rows_left : SIZE_MAX)) return false;
      continue;
    }
    const std::string_view length = c.take(4);
    // The cursor moves over the whole stated length, even when the reading inside stops early.
    // That is what leaves it at the next levels or at the values.
    Cursor run{c.take(static_cast<std::size_t>(c.ok ? le(length, 0, 4) : 0))};
    if (!c.ok || !read_levels(run, max, wanted, *levels, reps ? rows_left : SIZE_MAX)) return false;
  }
  return true;
}

// A data page's values, read from `c`, and its levels added to `data`;
// nullptr, or what did not read, with `data` left as it was.
const char* add_page(Cursor& c, std::int32_t encoding, const ParquetSchemaNode& leaf, std::int32_t max_definition,
                     const std::vector<ParquetValue>& dictionary, const std::vector<std::uint64_t>& repetition,
                     const std::vector<std::uint64_t>& definition, ParquetColumnData& data, std::size_t& rows_begun) {
  // Only a level at the maximum has a value in the page; a lower one is a null or an empty list
  // somewhere on the way.
  std::size_t present = 0;
  for (const std::uint64_t d : definition)
    if (static_cast<std::int32_t>(d) == max_definition) ++present;
  const std::size_t before = data.values.size();
  const char* wrong = nullptr;
  if (!read_values(c, encoding, leaf, present, dictionary, data.values) || data.values.size() - before != present)
    wrong = "values";
  else if (definition.size() != repetition.size())
    wrong = "levels";
  // Values were appended straight to `data`, so they are taken off again. Levels and `rows_begun`
  // are touched only after this point, which lets a caller try the same page again with more
  // bytes.
  if (wrong != nullptr) {
    data.values.resize(before);
    return wrong;
  }
  std::size_t next = before;
  for (std::size_t i = 0; i < repetition.size(); ++i) {
    // -1 marks a level without a value, otherwise it is an index into data.values. With ten values
    // there before and a maximum of 1, the definitions 1, 0, 1 give 10, -1, 11.
    ParquetLevel level{static_cast<std::int32_t>(repetition[i]), static_cast<std::int32_t>(definition[i]), -1};
    if (level.definition == max_definition) level.value = static_cast<std::int64_t>(next++);
    if (level.repetition == 0) ++rows_begun;
    data.levels.push_back(level);
  }
  return nullptr;
}

}  // namespace

// Walks the pages of one column chunk from its start and gathers levels and values until enough
// rows have begun. The result may run on into the row after those wanted, so the caller cuts it by
// the levels.
Result<ParquetColumnData> read_parquet_column(const ParquetSource& source, const ParquetSchemaNode& leaf,
                                              const ParquetColumnChunk& chunk, std::int32_t max_definition,
                                              std::int32_t max_repetition, std::size_t rows) {
  ParquetColumnData data;
  if (chunk.values <= 0) return data;
  std::vector<ParquetValue> dictionary;
  std::int64_t start = chunk.data_page_offset;
  // The dictionary page stands before the data pages that use it, so the walk begins there when
  // there is one.
  if (chunk.dictionary_page_offset > 0 && chunk.dictionary_page_offset < start) start = chunk.dictionary_page_offset;
  // The size is compared by subtraction once the start is known to lie in the file, so large
  // numbers cannot wrap.
  if (start < 0 || chunk.compressed_size < 0 || static_cast<std::uint64_t>(start) > source.size ||
      static_cast<std::uint64_t>(chunk.compressed_size) > source.size - static_cast<std::uint64_t>(start))
    return page_error("chunk");
  std::uint64_t at = static_cast<std::uint64_t>(start);
  const std::uint64_t end = at + static_cast<std::uint64_t>(chunk.compressed_size);
  std::int64_t values_seen = 0;
  std::size_t rows_begun = 0;
  std::string head;
  std::string body;
  // One row more than wanted has to begin: only then is it known that the last wanted row has all
  // its levels, since a row may go on in the next page.
  while (at < end && values_seen < chunk.values && rows_begun <= rows) {
    // A page header is small: a few hundred bytes are read first, more
    // only when it holds long statistics. What was read past the header is
    // the start of the page's body, which is not read again.
    PageHeader h;
    std::size_t head_length = 0;
    bool parsed = false;
    for (const std::size_t want : {std::size_t{256}, std::size_t{16384}, kMaxPageHeader}) {
      const std::size_t head_size = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, want));
      head.resize(head_size);
      if (!source.read(at, head_size, head.data())) return page_error("read");
      // A failed try may have filled some fields, so each begins with a fresh header.
      h = PageHeader{};
      parsed = read_page_header(head, h, head_length);
      if (parsed || head_size < want) break;
    }
    if (!parsed) return page_error("header");
    at += head_length;
    if (static_cast<std::uint64_t>(h.compressed) > end - at) return page_error("size");
    const auto body_size = static_cast<std::size_t>(h.compressed);
    const auto plain_size = static_cast<std::size_t>(h.uncompressed);
    // The body is read only as far as it is needed.
    std::size_t filled = std::min(head.size() - head_length, body_size);
    // These bytes came along with the header. `filled` counts how much of the body is there, and
    // read_body adds only what is missing.
    body.assign(head, head_length, filled);
    const std::uint64_t body_at = at;
    auto read_body = [&](std::size_t n) {
      if (n <= filled) return true;
      // May move the string's memory, so a view of `body` taken earlier must not be used after a
      // read.
      body.resize(n);
      if (!source.read(body_at + filled, n - filled, body.data() + filled)) return false;
      filled = n;
      return true;
    };
    // Moved on already here, so that each way to the next turn of the loop lands on the next page;
    // the body is read from `body_at`.
    at += static_cast<std::uint64_t>(h.compressed);
    const auto count = static_cast<std::size_t>(h.values);
    if (h.type == 2) {  // the dictionary
      if (!read_body(body_size)) return page_error("read");
      std::string plain = TRY(parquet_decompress(chunk.codec, body, plain_size));
      Cursor c{plain};
      dictionary.clear();
      // A plain value takes at least a bit, so a count far above eight a byte is refused before
      // the loop runs. The few extra leave room for a small or empty page.
      if (count > plain.size() * 8 + 8 || !read_plain(c, leaf, count, dictionary)) return page_error("dictionary");
      continue;
    }
    if (h.type != 0 && h.type != 3) continue;  // an index page
    // Levels are kept up to the one that begins the row after those wanted.
    const std::size_t rows_left = rows + 1 - rows_begun;
    std::vector<std::uint64_t> repetition;
    std::vector<std::uint64_t> definition;
    if (h.type == 0) {
      // The first rows of a large page lie in its first kilobytes: those
      // are decoded first, eight times as many while they do not hold the
      // rows wanted, and the whole page through its codec last. (Byte
      // stream split values are spread over the whole page.)
      bool done = false;
      // Only codecs that parquet_decompress_start can read. An uncompressed page whose two sizes
      // differ goes the long way, where it is reported.
      const bool by_start =
          h.encoding != kByteStreamSplit &&
          (chunk.codec == static_cast<std::int32_t>(ParquetCodec::Snappy) ||
           (chunk.codec == static_cast<std::int32_t>(ParquetCodec::Uncompressed) && body_size == plain_size));
      // A page of 1000000 plain bytes is tried with 16384, then with 131072, then whole, since
      // 1048576 is no longer below its size.
      for (std::size_t budget = kPageStart; by_start && !done && budget < plain_size; budget *= 8) {
        const std::size_t taken = std::min(body_size, budget);
        if (!read_body(taken)) return page_error("read");
        std::optional<std::string> start =
            parquet_decompress_start(chunk.codec, std::string_view(body).substr(0, taken), plain_size, budget);
        // These bytes cannot be read from the front; the whole page through its codec decides
        // whether that is an error.
        if (!start) break;
        // The level readers append, so what an earlier try left has to go.
        repetition.clear();
        definition.clear();
        Cursor c{*start};
        // A failure here is not yet an error: the start may just have been too short. add_page
        // leaves `data` as it was, so the next try adds nothing twice.
        done = read_v1_levels(c, max_repetition, max_definition, count, rows_left, repetition, definition) &&
               add_page(c, h.encoding, leaf, max_definition, dictionary, repetition, definition, data, rows_begun) ==
                   nullptr;
      }
      if (!done) {
        if (!read_body(body_size)) return page_error("read");
        const std::string page = TRY(parquet_decompress(chunk.codec, body, plain_size));
        repetition.clear();
        definition.clear();
        Cursor c{page};
        if (!read_v1_levels(c, max_repetition, max_definition, count, rows_left, repetition, definition))
          return page_error("levels");
        if (const char* wrong =
                add_page(c, h.encoding, leaf, max_definition, dictionary, repetition, definition, data, rows_begun))
          return page_error(wrong);
      }
    } else {
      // The levels stand uncompressed before the values.
      if (h.repetition_bytes < 0 || h.definition_bytes < 0 ||
          static_cast<std::uint64_t>(h.repetition_bytes) + static_cast<std::uint64_t>(h.definition_bytes) > body_size ||
          h.repetition_bytes + h.definition_bytes > h.uncompressed)
        return page_error("levels");
      // The checks above make the sum of both fit the body and the plain size, so the two
      // subtractions further down cannot go below 0.
      const auto rep_bytes = static_cast<std::size_t>(h.repetition_bytes);
      const auto def_bytes = static_cast<std::size_t>(h.definition_bytes);
      const std::size_t levels_size = rep_bytes + def_bytes;
      if (!read_body(levels_size)) return page_error("read");
      // No length stands before these levels, as it does in a v1 page: the header gives it. Both
      // are read to the end before the body grows again.
      Cursor rep{std::string_view(body).substr(0, rep_bytes)};
      Cursor def{std::string_view(body).substr(rep_bytes, def_bytes)};
      if (!read_levels(rep, max_repetition, count, repetition, rows_left) ||
          !read_levels(def, max_definition, repetition.size(), definition))
        return page_error("levels");
      const std::size_t packed_size = body_size - levels_size;
      // The plain size in the header includes the levels, which the codec has not touched.
      const std::size_t values_size = plain_size - levels_size;
      // A v2 page can say that its values were left uncompressed, whatever the chunk's codec.
      const std::int32_t codec =
          h.compressed_values ? chunk.codec : static_cast<std::int32_t>(ParquetCodec::Uncompressed);
      // The values from their start first, as in a v1 page.
      bool done = false;
      const bool by_start = h.encoding != kByteStreamSplit &&
                            (codec == static_cast<std::int32_t>(ParquetCodec::Snappy) ||
                             (codec == static_cast<std::int32_t>(ParquetCodec::Uncompressed) && packed_size == values_size));
      // Only the values are tried again with each budget; the levels are complete already.
      for (std::size_t budget = kPageStart; by_start && !done && budget < values_size; budget *= 8) {
        const std::size_t taken = std::min(packed_size, budget);
        if (!read_body(levels_size + taken)) return page_error("read");
        std::optional<std::string> start =
            parquet_decompress_start(codec, std::string_view(body).substr(levels_size, taken), values_size, budget);
        if (!start) break;
        Cursor c{*start};
        done = add_page(c, h.encoding, leaf, max_definition, dictionary, repetition, definition, data, rows_begun) ==
               nullptr;
      }
      if (!done) {
        if (!read_body(body_size)) return page_error("read");
        const std::string_view rest = std::string_view(body).substr(levels_size);
        std::string page;
        if (h.compressed_values) {
          std::string plain = TRY(parquet_decompress(chunk.codec, rest, values_size));
          page = std::move(plain);
        } else {
          page = std::string(rest);
        }
        Cursor c{page};
        if (const char* wrong =
                add_page(c, h.encoding, leaf, max_definition, dictionary, repetition, definition, data, rows_begun))
          return page_error(wrong);
      }
    }
    // Counts all levels the page states, nulls too and even those not kept, because chunk.values
    // counts them the same way.
    values_seen += h.values;
  }
  return data;
}

}  // namespace quendral
