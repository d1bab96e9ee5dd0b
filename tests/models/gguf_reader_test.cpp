/*
 * Puts GGUF headers together with Raw and checks what read_gguf_header and read_gguf_tensor make
 * of them, down to the wording of each error. Calls on Raw append in file order, so a chain must
 * follow the layout: counts, metadata entries, then the tensor table. The counts given to
 * Raw::header are only claims, which lets a test promise more than it writes. Tensor data is read
 * in a second step, from the same input and with the header read before.
 */
#include "core/models/gguf_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/platform/regular_file.h"

namespace quendral {
namespace {

// Little-endian pieces of a GGUF file, put together by hand so that every
// field can be wrong on purpose.
struct Raw {
  std::string b;
  // Decides the width of counts, lengths and dimensions, 4 bytes in version 1 and 8 otherwise, so
  // it must be set before the first of them is appended.
  std::uint32_t version = 3;

  // Appends the low bytes of v, lowest first, and drops what does not fit the width: n(64, 2)
  // gives the bytes 0x40 0x00.
  Raw& n(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  Raw& u32(std::uint64_t v) { return n(v, 4); }
  Raw& u64(std::uint64_t v) { return n(v, 8); }
  Raw& count(std::uint64_t v) { return n(v, version == 1 ? 4 : 8); }
  Raw& str(const std::string& s) {
    count(s.size());
    b += s;
    return *this;
  }
  // Unlike str this puts no length in front, which suits padding and values broken by hand.
  Raw& bytes(const std::string& s) {
    b += s;
    return *this;
  }
  // Magic, version and the two counts.
  static Raw header(std::uint64_t tensors, std::uint64_t entries, std::uint32_t version = 3) {
    Raw r;
    r.version = version;
    r.b = "GGUF";
    r.u32(version).count(tensors).count(entries);
    return r;
  }
  Raw& tensor(const std::string& name, std::vector<std::uint64_t> dims_innermost_first, std::uint32_t type,
              std::uint64_t offset) {
    str(name).u32(dims_innermost_first.size());
    for (auto d : dims_innermost_first) n(d, version == 1 ? 4 : 8);
    return u32(type).u64(offset);
  }
};

// A good read becomes the text "read", so success and failure go through the same comparison.
std::string header_error(const std::string& bytes) {
  GgufInput in(bytes);
  auto read = read_gguf_header(in);
  return read ? std::string("read") : read.error;
}

TEST(GgufReader, RefusesDamagedHeadersWithTheirTexts) {
  const std::string cap = "1073741824";
  // Before any entry is read, the bytes left must cover the least size of all that is declared: 24
  // for a tensor, 13 for a metadata entry. Some bodies are padded to get past that check to their
  // own fault; the 8 bytes of an oversized string length alone would be stopped as too few. A
  // tensor count of 2^30 passes the cap and fails on size: 2^30 * 24 = 25,769,803,776.
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"zero magic", std::string(24, '\0'), "unknown magic 0x00000000"},
      {"version 4", Raw::header(0, 0).b.replace(4, 1, "\x04"), "gguf: unsupported magic/version Gguf/4"},
      {"version 0", Raw::header(0, 0).b.replace(4, 1, std::string(1, '\0')), "gguf: unsupported magic/version Gguf/0"},
      {"tensor count over", Raw::header((1ull << 30) + 1, 0).b,
       "gguf: tensor_count 1073741825 exceeds max " + cap},
      {"tensor count at the cap meets the size check", Raw::header(1ull << 30, 0).b,
       "gguf: header declares 1073741824 tensors and 0 metadata entries, needs at least 25769803776 bytes, only 0 "
       "remaining"},
      {"metadata count over", Raw::header(0, (1ull << 30) + 1).b,
       "gguf: metadata_kv_count 1073741825 exceeds max " + cap},
      {"both over: tensors first", Raw::header(UINT64_MAX, UINT64_MAX).b,
       "gguf: tensor_count 18446744073709551615 exceeds max " + cap},
      {"value type 13", Raw::header(0, 1).str("k").u32(13).u64(0).b, "unrecognized value-type 0x00000d"},
      {"bool of 2", Raw::header(0, 1).str("k").u32(7).bytes("\x02").bytes(std::string(12, '\0')).b,
       "unexpected bool value 2"},
      {"string over the cap", Raw::header(0, 1).u64((1ull << 30) + 1).bytes(std::string(16, '\0')).b,
       "gguf: string length 1073741825 exceeds max " + cap},
      {"string past the end", Raw::header(0, 1).u64(20).bytes(std::string(13, 'a')).b,
       "gguf: string length 20 exceeds remaining file bytes 13"},
      {"array over the cap", Raw::header(0, 1).str("k").u32(9).u32(0).u64((1ull << 30) + 1).b,
       "gguf: array length 1073741825 exceeds max " + cap},
      {"array of u32 past the end", Raw::header(0, 1).str("k").u32(9).u32(4).u64(1000).bytes(std::string(3999, 'x')).b,
       "gguf: array of 1000 elements needs at least 4000 bytes, only 3999 remaining"},
      {"array of texts in version 3", Raw::header(0, 1).str("k").u32(9).u32(8).u64(1000).bytes(std::string(10, 'x')).b,
       "gguf: array of 1000 elements needs at least 8000 bytes, only 10 remaining"},
      {"array of texts in version 1",
       Raw::header(0, 1, 1).str("k").u32(9).u32(8).count(1000).bytes(std::string(10, 'x')).b,
       "gguf: array of 1000 elements needs at least 4000 bytes, only 10 remaining"},
      {"five dimensions", Raw::header(1, 0).str("x").u32(5).bytes(std::string(64, '\0')).b,
       "gguf: tensor 'x' has 5 dimensions, max is 4"},
      {"tensor type not accepted", Raw::header(1, 0).tensor("t", {32}, 16, 0).b, "unknown dtype for tensor 16"},
      {"end inside the header", Raw::header(0, 1).str("k").u32(4).bytes("\x01\x02").b,
       "unexpected end of file"},
  };
  for (const Case& c : cases) EXPECT_EQ(header_error(c.bytes), c.error) << c.what;
}

TEST(GgufReader, LeastHeaderSizeIsCheckedBeforeAnyEntry) {
  // 100 entries and 10 tensors need 1,540 bytes after the counts (1,100 in
  // version 1); one byte less fails before any entry is read, the exact
  // number passes on to reading the first entry.
  for (std::uint32_t version : {3u, 1u}) {
    // In version 3 this is 10 * 24 + 100 * 13 = 1,540. Version 1 saves 4 bytes on the length that
    // opens each entry: 10 * 20 + 100 * 9 = 1,100.
    const std::uint64_t least = version == 1 ? 1100 : 1540;
    const std::string head = Raw::header(10, 100, version).b;
    EXPECT_EQ(header_error(head + std::string(least - 1, '\0')),
              "gguf: header declares 10 tensors and 100 metadata entries, needs at least " + std::to_string(least) +
                  " bytes, only " + std::to_string(least - 1) + " remaining")
        << version;
    // Zero-length keys of type u8 then a first tensor with an empty name.
    const std::string past = header_error(head + std::string(least, '\0'));
    // Only the size error is ruled out here; whatever else the reader says of the zero bytes is
    // left open.
    EXPECT_EQ(past.find("header declares"), std::string::npos) << past;
  }
}

TEST(GgufReader, ArraysNestSixtyFourLevelsBelowAValue) {
  // The type 9 of the value opens the first array, the loop adds levels - 1 more, and the
  // innermost holds one u32. So nested(64) has 64 arrays, the deepest nesting accepted.
  auto nested = [](int levels) {
    Raw r = Raw::header(0, 1);
    r.str("deep").u32(9);
    for (int i = 1; i < levels; ++i) r.u32(9).u64(1);
    r.u32(4).u64(1).u32(7);
    return r.b;
  };
  EXPECT_EQ(header_error(nested(64)), "read");
  EXPECT_EQ(header_error(nested(65)), "gguf: value nesting depth exceeds max 64");
}

TEST(GgufReader, ReadsValuesKeysAndTensorTable) {
  Raw r = Raw::header(2, 6);
  // The explicit length of 5 keeps the two zero bytes, which a plain literal would lose. The
  // reader drops them from the end of the key, so this entry and the later abc share one key and
  // only U64(9) remains.
  r.str(std::string("abc\0\0", 5)).u32(4).u32(7);
  r.str("").u32(8).str("empty key");
  r.str("neg").u32(5).u32(0xFFFFFFFE);
  r.str("list").u32(9).u32(8).u64(2).str("x").str("\xff");
  r.str("abc").u32(10).u64(9);  // a repeated key replaces the earlier value
  r.str("general.alignment").u32(2).n(64, 2);
  r.tensor("w", {8, 4}, 0, 0).tensor("e", {32}, 8, 128);
  GgufInput in(r.b);
  auto read = read_gguf_header(in);
  ASSERT_TRUE(read) << read.error;
  const GgufHeader& h = *read.value;
  EXPECT_EQ(h.metadata.at("abc").debug(), "U64(9)");
  EXPECT_EQ(h.metadata.at("").debug(), "String(\"empty key\")");
  EXPECT_EQ(h.metadata.at("neg").debug(), "I32(-2)");
  // The byte 0xFF is not valid UTF-8 and comes out as the replacement character U+FFFD, which is
  // EF BF BD in UTF-8.
  EXPECT_EQ(h.metadata.at("list").debug(), "Array([String(\"x\"), String(\"\xEF\xBF\xBD\")])");
  // The file holds the dimensions innermost first, as 8 and 4; the reader turns them round.
  EXPECT_EQ(h.tensors.at("w").dims, (std::vector<std::uint64_t>{4, 8}));
  EXPECT_EQ(h.tensors.at("e").type, GgmlType::Q8_0);
  EXPECT_EQ(in.position(), r.b.size());
  EXPECT_EQ(h.data_offset, (r.b.size() + 63) / 64 * 64);
}

TEST(GgufReader, DataOffsetFollowsUsableAlignmentsOnly) {
  auto offset_with = [](const std::string& alignment_entry, int entries) {
    Raw r = Raw::header(0, entries);
    r.bytes(alignment_entry);
    GgufInput in(r.b);
    auto read = read_gguf_header(in);
    EXPECT_TRUE(read) << read.error;
    return std::pair{read ? read.value->data_offset : 0, r.b.size()};
  };
  auto entry = [](std::uint32_t type, std::uint64_t v, int width) {
    Raw e;
    e.str("general.alignment").u32(type).n(v, width);
    return e.b;
  };
  struct Case {
    const char* what;
    std::string entry;
    std::uint64_t alignment;
  } cases[] = {
      {"absent", "", 32},
      {"u16 64", entry(2, 64, 2), 64},
      {"u32 0", entry(4, 0, 4), 32},
      {"negative i32", entry(5, 0xFFFFFFC0u, 4), 32},
      {"u64", entry(10, 64, 8), 32},
      {"i8 16", entry(1, 16, 1), 16},
  };
  for (const Case& c : cases) {
    auto [offset, end] = offset_with(c.entry, c.entry.empty() ? 0 : 1);
    // Rounds the end of the header up to the next multiple. With no entry the header ends at byte
    // 24, and (24 + 31) / 32 * 32 = 32.
    EXPECT_EQ(offset, (end + c.alignment - 1) / c.alignment * c.alignment) << c.what;
  }
  // A position already on the boundary stays where it is: a second key
  // grown until the header ends on a multiple of 8.
  std::string pad = "p";
  Raw r;
  // Each round builds the header anew with a key one byte longer, so a multiple of 8 comes within
  // eight rounds. It stops at 72 bytes with a key of four letters; the default alignment of 32
  // would give 96, so the result also shows that the 8 was used.
  do {
    pad += 'p';
    r = Raw::header(0, 2);
    r.bytes(entry(2, 8, 2)).str(pad).u32(0).n(0, 1);
  } while (r.b.size() % 8 != 0);
  ASSERT_EQ(r.b.size() % 8, 0u) << r.b.size();
  GgufInput in(r.b);
  auto read = read_gguf_header(in);
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(read.value->data_offset, r.b.size());
}

TEST(GgufReader, ReadsTensorsFromAFileWithinItsBytes) {
  // The header reads well although odd and far cannot be loaded: whole blocks and the file's end
  // are checked only when a tensor is asked for.
  Raw r = Raw::header(4, 0);
  r.tensor("f32", {4, 2}, 0, 0)           // 32 bytes
      .tensor("q8", {32}, 8, 32)          // 34 bytes, ends at the end of the file
      .tensor("odd", {33}, 8, 0)          // not whole blocks
      .tensor("far", {4}, 0, 1ull << 40); // past the end
  while (r.b.size() % 32) r.b += '\0';
  // The zero padding ends the header on a multiple of 32, the default alignment, so this is the
  // position from which the tensor offsets count.
  const std::uint64_t data = r.b.size();
  // The 66 bytes are 32 for f32 and 34 for q8. Each byte holds its own index, so the last byte of
  // each tensor, 31 and 65, tells whether the right range was read.
  for (int i = 0; i < 66; ++i) r.b += static_cast<char>(i);
  const auto path = std::filesystem::path(::testing::TempDir()) / "gguf_reader_tensors.gguf";
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // it is opened for reading.
  std::ofstream(path, std::ios::binary) << r.b;
  auto file = open_regular(path.string());
  ASSERT_TRUE(file);
  GgufInput in(*file, file->size());
  auto header = read_gguf_header(in);
  ASSERT_TRUE(header) << header.error;
  EXPECT_EQ(header.value->data_offset, data);

  auto f32 = read_gguf_tensor(in, *header.value, "f32");
  ASSERT_TRUE(f32) << f32.error;
  EXPECT_EQ(f32.value->dims, (std::vector<std::uint64_t>{2, 4}));
  ASSERT_EQ(f32.value->bytes.size(), 32u);
  EXPECT_EQ(f32.value->bytes[31], 31);
  auto q8 = read_gguf_tensor(in, *header.value, "q8");
  ASSERT_TRUE(q8) << q8.error;
  EXPECT_EQ(q8.value->bytes.back(), 65);

  EXPECT_EQ(read_gguf_tensor(in, *header.value, "none").error, "cannot find tensor info for none");
  EXPECT_EQ(read_gguf_tensor(in, *header.value, "odd").error,
            "the number of elements 33 is not divisible by the block size 32");
  EXPECT_EQ(read_gguf_tensor(in, *header.value, "far").error,
            "tensor needs 16 bytes at offset " + std::to_string(data + (1ull << 40)) + ", only 0 remaining in file");
  std::filesystem::remove(path);
}

// 2^32 * 2^32 is 2^64 elements, one more than 64 bits can hold. 2^62 elements can still be
// counted, but at 4 bytes each they take 2^64 bytes. Either product would wrap round to 0 and look
// like an empty tensor if it were not checked.
TEST(GgufReader, RefusesTensorsWhoseSizesPassSixtyFourBits) {
  Raw r = Raw::header(2, 0);
  r.tensor("many", {1ull << 32, 1ull << 32}, 0, 0).tensor("wide", {1ull << 62}, 0, 0);
  GgufInput in(r.b);
  auto header = read_gguf_header(in);
  ASSERT_TRUE(header) << header.error;
  EXPECT_EQ(read_gguf_tensor(in, *header.value, "many").error, "tensor many has more elements than 64 bits count");
  EXPECT_EQ(read_gguf_tensor(in, *header.value, "wide").error, "tensor wide has more bytes than 64 bits count");
}

}  // namespace
}  // namespace quendral
