/*
 * Data flows one way: the value encoders return strings, a test puts them into Page and Chunk, and
 * parquet_file lays them out. It writes all pages first and notes their offsets, because the
 * footer at the end has to list them. Thrift builds the page headers and the footer, and its
 * varint also serves the run and delta headers. Nothing checks that a page's encoding, counts and
 * bytes agree, so the caller has to keep them consistent.
 */
#pragma once
// A small Parquet writer for the reader's tests: the thrift compact footer,
// column chunks of pages (v1 or v2, with a dictionary), the levels and the
// value encodings made byte by byte, and every codec through the same
// libraries the reader opens.

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/loaded_zlib.h"
#include "core/platform/loaded_zstd.h"

namespace quendral::testing_parquet {

// Appends thrift compact bytes to `out`. Field ids are written as steps from the previous id in
// the same struct, so fields have to be written in the order they should appear, and each nested
// struct needs its own previous id.
class Thrift {
 public:
  std::string out;
  void field(int id, int type) {
    // A step of 1 to 15 shares one byte with the type: id 3 of type 5 after id 1 gives 0x25. A
    // larger or backward step writes the type alone and then the full id.
    const int delta = id - last_.back();
    if (delta > 0 && delta <= 15) {
      out.push_back(static_cast<char>(delta << 4 | type));
    } else {
      out.push_back(static_cast<char>(type));
      varint(zigzag(id));
    }
    last_.back() = id;
  }
  void i32(int id, std::int64_t v) { field(id, 5), varint(zigzag(v)); }
  void i64(int id, std::int64_t v) { field(id, 6), varint(zigzag(v)); }
  // The value is carried by the type itself, 1 for true and 2 for false, so no byte follows the
  // header.
  void boolean(int id, bool v) { field(id, v ? 1 : 2); }
  void binary(int id, const std::string& s) { field(id, 8), bytes(s); }
  // Ids inside the new struct count from 0 again. end() writes the stop byte and goes back to the
  // outer struct's last id, so each begin needs its end.
  void begin(int id) { field(id, 12), last_.push_back(0); }
  void end() { out.push_back(0), last_.pop_back(); }
  // Writes only the header: up to 14 elements the count shares a byte with the element type, from
  // 15 on it follows as a varint. The caller must then write exactly n elements, which carry no
  // field headers of their own.
  void list(int id, int element, std::size_t n) {
    field(id, 9);
    if (n < 15) {
      out.push_back(static_cast<char>(n << 4 | element));
    } else {
      out.push_back(static_cast<char>(0xF0 | element));
      varint(n);
    }
  }
  // A struct as a list element.
  void begin_element() { last_.push_back(0); }
  void element_binary(const std::string& s) { bytes(s); }
  // Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      out.push_back(static_cast<char>(v | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<char>(v));
  }

 private:
  // Maps 0, -1, 1, -2 to 0, 1, 2, 3, so that small negative numbers also stay short as varints.
  static std::uint64_t zigzag(std::int64_t v) { return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63); }
  void bytes(const std::string& s) { varint(s.size()), out += s; }
  // The first entry belongs to the outermost struct, which has no begin. Its stop byte is
  // therefore appended by hand, as end() would remove this entry.
  std::vector<int> last_{0};
};

// The lowest n bytes of v, least significant first: le(5, 4) is 05 00 00 00.
inline std::string le(std::uint64_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}

// Values as PLAIN writes them.
inline std::string plain_i32(const std::vector<std::int32_t>& v) {
  std::string out;
  for (auto x : v) out += le(static_cast<std::uint32_t>(x), 4);
  return out;
}
inline std::string plain_i64(const std::vector<std::int64_t>& v) {
  std::string out;
  for (auto x : v) out += le(static_cast<std::uint64_t>(x), 8);
  return out;
}
inline std::string plain_double(const std::vector<double>& v) {
  std::string out;
  for (double x : v) {
    char b[8];
    // Copies the double as it lies in memory, which matches Parquet's little-endian order on a
    // little-endian machine.
    std::memcpy(b, &x, 8);
    out.append(b, 8);
  }
  return out;
}
inline std::string plain_bytes(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += le(s.size(), 4) + s;
  return out;
}

// One RLE run of `count` times `value`, `width` bits wide.
inline std::string rle_run(std::uint64_t count, std::uint64_t value, int width) {
  Thrift t;
  // A lowest bit of 0 marks a repeated run. Five times the value 1 at width 1 gives 0A 01; the
  // value takes whole bytes, so a width of 9 needs two.
  t.varint(count << 1);
  return t.out + le(value, (width + 7) / 8);
}
// One bit-packed run of the values (padded to a multiple of 8).
inline std::string bit_packed(std::vector<std::uint64_t> values, int width) {
  while (values.size() % 8 != 0) values.push_back(0);
  Thrift t;
  // A lowest bit of 1 marks a packed run, and the rest counts groups of eight values, not values.
  // Three values are padded to one group, so the header is 03.
  t.varint((values.size() / 8) << 1 | 1);
  std::string packed(values.size() * static_cast<std::size_t>(width) / 8, '\0');
  // Runs on across values, so one may straddle two bytes; each byte is filled from its lowest bit.
  std::size_t bit = 0;
  for (auto v : values)
    for (int i = 0; i < width; ++i, ++bit)
      if ((v >> i) & 1) packed[bit / 8] = static_cast<char>(packed[bit / 8] | (1 << (bit % 8)));
  return t.out + packed;
}

// DELTA_BINARY_PACKED with one block of 128 values in 4 miniblocks.
inline std::string delta_packed(const std::vector<std::int64_t>& values) {
  // The header gives block size, miniblocks per block, number of values and the first value. With
  // a single block there is room for 128 deltas, so at most 129 values may be passed.
  Thrift t;
  t.varint(128);
  t.varint(4);
  t.varint(values.size());
  auto zz = [](std::int64_t v) { return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63); };
  t.varint(values.empty() ? 0 : zz(values[0]));
  if (values.size() <= 1) return t.out;
  std::vector<std::int64_t> deltas;
  for (std::size_t i = 1; i < values.size(); ++i) deltas.push_back(values[i] - values[i - 1]);
  // Deltas are stored as their distance from the smallest, which keeps them from being negative.
  // For 1, 3, 4 the deltas are 2 and 1, the minimum is 1, and 1 and 0 are stored at width 1.
  const std::int64_t min = *std::min_element(deltas.begin(), deltas.end());
  t.varint(zz(min));
  std::vector<std::uint64_t> adjusted;
  int width = 0;
  for (auto d : deltas) {
    adjusted.push_back(static_cast<std::uint64_t>(d - min));
    while (width < 64 && (adjusted.back() >> width) != 0) ++width;
  }
  adjusted.resize(128, 0);
  // One width byte for each of the four miniblocks, also the unused ones. All share the width of
  // the largest adjusted delta.
  std::string out = t.out + std::string(4, static_cast<char>(width));
  // Only the miniblocks that hold values have bodies.
  const std::size_t used = (deltas.size() + 31) / 32;
  for (std::size_t m = 0; m < used; ++m) {
    std::vector<std::uint64_t> part(adjusted.begin() + static_cast<std::ptrdiff_t>(m * 32), adjusted.begin() + static_cast<std::ptrdiff_t>((m + 1) * 32));
    // 32 values are four groups, so the run header is 4 << 1 | 1 = 9, a single byte, and cutting
    // one character removes exactly that.
    out += bit_packed(part, width).substr(1);  // the bits without a run header
  }
  return out;
}

// The compressed bytes of a page for Parquet's codec number.
inline std::string compress(int codec, const std::string& in) {
  // The encoder libraries are loaded when a page is compressed, so a test that picks a codec needs
  // its library installed.
  switch (codec) {
    case 0: return in;
    case 1: {
      void* lib = dlopen("libsnappy.so.1", RTLD_NOW);
      auto bound = reinterpret_cast<std::size_t (*)(std::size_t)>(dlsym(lib, "snappy_max_compressed_length"));
      auto pack = reinterpret_cast<int (*)(const char*, std::size_t, char*, std::size_t*)>(dlsym(lib, "snappy_compress"));
      std::string out(bound(in.size()), '\0');
      // Goes in as the room in the buffer and comes back as the number of bytes written.
      std::size_t n = out.size();
      pack(in.data(), in.size(), out.data(), &n);
      out.resize(n);
      return out;
    }
    case 2: {
      const ZlibLibrary& z = **zlib_library();
      z_stream s{};
      // Window bits of 31 are 15 plus 16, which asks zlib for a gzip wrapper instead of its own.
      z.deflateInit2_(&s, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY, z.zlibVersion(), sizeof(z_stream));
      // Small input can grow when compressed, through the gzip header and trailer alone. The spare
      // room lets a single deflate call finish the stream.
      std::string out(in.size() + 1024, '\0');
      s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
      s.avail_in = static_cast<uInt>(in.size());
      s.next_out = reinterpret_cast<Bytef*>(out.data());
      s.avail_out = static_cast<uInt>(out.size());
      z.deflate(&s, Z_FINISH);
      out.resize(s.total_out);
      z.deflateEnd(&s);
      return out;
    }
    case 4: {
      void* lib = dlopen("libbrotlienc.so.1", RTLD_NOW);
      auto pack = reinterpret_cast<int (*)(int, int, int, std::size_t, const std::uint8_t*, std::size_t*, std::uint8_t*)>(
          dlsym(lib, "BrotliEncoderCompress"));
      std::string out(in.size() + 1024, '\0');
      std::size_t n = out.size();
      pack(5, 22, 0, in.size(), reinterpret_cast<const std::uint8_t*>(in.data()), &n,
           reinterpret_cast<std::uint8_t*>(out.data()));
      out.resize(n);
      return out;
    }
    case 5:
    case 7: {
      void* lib = dlopen("liblz4.so.1", RTLD_NOW);
      auto pack = reinterpret_cast<int (*)(const char*, char*, int, int)>(dlsym(lib, "LZ4_compress_default"));
      std::string out(in.size() + 1024, '\0');
      const int n = pack(in.data(), out.data(), static_cast<int>(in.size()), static_cast<int>(out.size()));
      out.resize(static_cast<std::size_t>(n));
      // Codec 7 is the bare LZ4 block. Codec 5 puts two big-endian sizes of four bytes before it,
      // first the plain one, then the compressed one.
      if (codec == 7) return out;
      auto be = [](std::size_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
      };
      return be(in.size()) + be(out.size()) + out;  // Hadoop's framing
    }
    case 6: {
      const ZstdCodec& z = **zstd_codec();
      ZSTD_CCtx* ctx = z.ZSTD_createCCtx();
      std::string out(in.size() + 1024, '\0');
      ZSTD_inBuffer src{in.data(), in.size(), 0};
      ZSTD_outBuffer dst{out.data(), out.size(), 0};
      // ZSTD_e_end closes the frame in this one call as long as the output fits; dst.pos is then
      // the compressed length.
      z.ZSTD_compressStream2(ctx, &dst, &src, ZSTD_e_end);
      z.ZSTD_freeCCtx(ctx);
      out.resize(dst.pos);
      return out;
    }
    default: return in;
  }
}

// The defaults stand for "not given": parquet_file leaves out a type or converted type below 0,
// and a length, scale, precision or child count of 0.
struct SchemaElement {
  std::string name;
  int type = -1;  // -1: a group
  int repetition = 0;
  int children = 0;
  int converted = -1;
  int type_length = 0;
  int scale = 0;
  int precision = 0;
};

struct Page {
  int kind = 0;  // 0 data v1, 3 data v2, 2 dictionary
  int encoding = 0;
  std::size_t values = 0;  // levels in the page (values of a dictionary)
  std::size_t rows = 0;    // v2
  std::string repetition;  // the hybrid runs (no length: the writer adds it for v1)
  std::string definition;
  std::string data;
};

struct Chunk {
  int codec = 0;
  std::vector<Page> pages;
};

// A file of one row group: the schema (root first), its row count, a chunk
// per leaf column.
inline std::string parquet_file(const std::vector<SchemaElement>& schema, std::int64_t rows,
                                const std::vector<Chunk>& chunks) {
  std::string file = "PAR1";
  struct Written {
    std::int64_t start = 0, dictionary = -1, data = -1, size = 0, values = 0;
  };
  std::vector<Written> written;
  for (const Chunk& chunk : chunks) {
    Written w;
    w.start = static_cast<std::int64_t>(file.size());
    for (const Page& page : chunk.pages) {
      std::string plain;
      std::string body;
      if (page.kind == 0) {
        // In a v1 page the levels are compressed together with the values, each set behind its
        // length in four bytes. An empty set is left out with its length, as for a column that
        // needs no levels.
        if (!page.repetition.empty()) plain += le(page.repetition.size(), 4) + page.repetition;
        if (!page.definition.empty()) plain += le(page.definition.size(), 4) + page.definition;
        plain += page.data;
        body = compress(chunk.codec, plain);
      } else if (page.kind == 3) {
        plain = page.repetition + page.definition + page.data;
        // A v2 page keeps its levels uncompressed before the values. Their lengths go into the
        // page header instead, so they get no prefix here.
        body = page.repetition + page.definition + compress(chunk.codec, page.data);
      } else {
        plain = page.data;
        body = compress(chunk.codec, plain);
      }
      Thrift h;
      h.i32(1, page.kind);
      // Both sizes count the body without this header; for a v2 page both include the levels.
      h.i32(2, static_cast<std::int64_t>(plain.size()));
      h.i32(3, static_cast<std::int64_t>(body.size()));
      if (page.kind == 0) {
        h.begin(5);
        h.i32(1, static_cast<std::int64_t>(page.values));
        h.i32(2, page.encoding);
        h.i32(3, 3);
        h.i32(4, 3);
        h.end();
        // Only data pages add to the chunk's value count; the entries of a dictionary are not
        // values of the column.
        w.values += static_cast<std::int64_t>(page.values);
      } else if (page.kind == 2) {
        h.begin(7);
        h.i32(1, static_cast<std::int64_t>(page.values));
        h.i32(2, 0);
        h.end();
      } else {
        h.begin(8);
        h.i32(1, static_cast<std::int64_t>(page.values));
        h.i32(2, 0);
        h.i32(3, static_cast<std::int64_t>(page.rows));
        h.i32(4, page.encoding);
        h.i32(5, static_cast<std::int64_t>(page.definition.size()));
        h.i32(6, static_cast<std::int64_t>(page.repetition.size()));
        h.end();
        w.values += static_cast<std::int64_t>(page.values);
      }
      h.out.push_back(0);
      // The footer needs the offset of the dictionary and that of the first data page, so later
      // data pages leave w.data alone.
      if (page.kind == 2) w.dictionary = static_cast<std::int64_t>(file.size());
      else if (w.data < 0) w.data = static_cast<std::int64_t>(file.size());
      file += h.out + body;
    }
    // The size covers the page headers as well as the bodies.
    w.size = static_cast<std::int64_t>(file.size()) - w.start;
    written.push_back(w);
  }
  Thrift m;
  m.i32(1, 1);
  m.list(2, 12, schema.size());
  for (const SchemaElement& e : schema) {
    m.begin_element();
    if (e.type >= 0) m.i32(1, e.type);
    if (e.type_length > 0) m.i32(2, e.type_length);
    // The root is the one element without a repetition, and it is recognised by its address as the
    // first in the list.
    if (&e != &schema.front()) m.i32(3, e.repetition);
    m.binary(4, e.name);
    if (e.children > 0) m.i32(5, e.children);
    if (e.converted >= 0) m.i32(6, e.converted);
    if (e.scale > 0) m.i32(7, e.scale);
    if (e.precision > 0) m.i32(8, e.precision);
    m.end();
  }
  m.i64(3, rows);
  m.list(4, 12, 1);
  m.begin_element();
  m.list(1, 12, chunks.size());
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    m.begin_element();
    m.i64(2, written[i].start);
    m.begin(3);
    // Type 0 and two empty lists are written for every chunk, so nothing here names the column:
    // chunks have to be passed in the order of the schema's leaves.
    m.i32(1, 0);
    m.list(2, 5, 0);
    m.list(3, 8, 0);
    m.i32(4, chunks[i].codec);
    m.i64(5, written[i].values);
    m.i64(6, written[i].size);
    m.i64(7, written[i].size);
    m.i64(9, written[i].data);
    if (written[i].dictionary >= 0) m.i64(11, written[i].dictionary);
    // Closes the column's metadata; the next end closes the chunk around it.
    m.end();
    m.end();
  }
  m.i64(2, 0);
  m.i64(3, rows);
  m.end();
  m.out.push_back(0);
  // A reader starts from the last eight bytes: the footer's length and the closing mark tell it
  // where the footer begins.
  return file + m.out + le(m.out.size(), 4) + "PAR1";
}

}  // namespace quendral::testing_parquet
