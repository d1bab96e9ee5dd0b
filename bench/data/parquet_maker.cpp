// Makes a large snappy Parquet file for bench/data_facts.sh with the tests'
// own writer: one row group of 20 required columns (8 INT64, 6 DOUBLE, 6
// UTF-8 strings of 16 letters), PLAIN pages of 65,536 rows, about `MB`
// megabytes in all.
//
//   quendral_parquet_maker OUT MB
//
// Prints "ROWS FOOTER FIRST_PAGES": the row count, the bytes at the file's
// end that hold its metadata (with its length and magic), and the bytes on
// disk of every column's first page (header and body) added up: what a
// reader needs for the first rows.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/data/parquet_writer.h"

namespace {

using namespace quendral::testing_parquet;

constexpr int kColumns = 20;
constexpr std::size_t kPageRows = 65536;
constexpr int kSnappy = 1;
constexpr int kInt64 = 2, kDouble = 5, kByteArray = 6;
constexpr int kUtf8 = 0;
// A row's bytes in the file: 232 plain, the strings' letters a little
// smaller through snappy.
constexpr std::size_t kRowBytes = 216;

int column_type(int column) { return column < 8 ? kInt64 : column < 14 ? kDouble : kByteArray; }

std::vector<SchemaElement> make_schema() {
  std::vector<SchemaElement> schema;
  schema.push_back({.name = "schema", .type = -1, .repetition = 0, .children = kColumns});
  for (int c = 0; c < kColumns; ++c) {
    const int type = column_type(c);
    const char* stem = type == kInt64 ? "n" : type == kDouble ? "x" : "s";
    schema.push_back({.name = stem + std::to_string(c), .type = type, .repetition = 0,
                      .converted = type == kByteArray ? kUtf8 : -1});
  }
  return schema;
}

// The PLAIN values of rows [first, first + count) of a column: the first
// column counts the rows, the others are pseudo-random.
std::string page_values(int column, std::uint64_t first, std::size_t count, std::mt19937_64& random) {
  std::string out;
  const int type = column_type(column);
  out.reserve(count * (type == kByteArray ? 20 : 8));
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEF";
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t bits = random();
    if (type == kInt64) {
      out += le(column == 0 ? first + i : bits, 8);
    } else if (type == kDouble) {
      out += plain_double({static_cast<double>(bits >> 11) / 9007199254740992.0 * 1000.0});
    } else {
      std::string word(16, 'a');
      std::uint64_t more = random();
      for (int k = 0; k < 16; ++k) word[k] = kLetters[((k < 12 ? bits : more) >> (5 * (k % 12))) & 31];
      out += le(16, 4) + word;
    }
  }
  return out;
}

Page data_page(std::string values, std::size_t rows) {
  Page page;
  page.kind = 0;
  page.encoding = 0;
  page.values = rows;
  page.data = std::move(values);
  return page;
}

// The bytes a page takes in a file: the writer's file of that one page,
// less its magic at both ends and its metadata.
std::size_t page_bytes_on_disk(const SchemaElement& column, const Page& page) {
  SchemaElement root{.name = "schema", .type = -1, .repetition = 0, .children = 1};
  const std::string one = parquet_file({root, column}, static_cast<std::int64_t>(page.values), {Chunk{kSnappy, {page}}});
  std::uint32_t footer = 0;
  for (int i = 3; i >= 0; --i) footer = footer << 8 | static_cast<unsigned char>(one[one.size() - 8 + i]);
  return one.size() - 4 - 8 - footer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: quendral_parquet_maker OUT MB\n", stderr);
    return 2;
  }
  const std::uint64_t megabytes = std::strtoull(argv[2], nullptr, 10);
  const std::uint64_t rows = std::max<std::uint64_t>(megabytes * 1048576 / kRowBytes, 21);
  const std::vector<SchemaElement> schema = make_schema();
  std::vector<Chunk> chunks(kColumns);
  std::size_t first_pages = 0;
  for (int c = 0; c < kColumns; ++c) {
    std::mt19937_64 random(static_cast<std::uint64_t>(c) * 7919 + 1);
    chunks[c].codec = kSnappy;
    for (std::uint64_t at = 0; at < rows; at += kPageRows) {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kPageRows, rows - at));
      chunks[c].pages.push_back(data_page(page_values(c, at, count, random), count));
    }
    first_pages += page_bytes_on_disk(schema[static_cast<std::size_t>(c) + 1], chunks[c].pages.front());
  }
  const std::string file = parquet_file(schema, static_cast<std::int64_t>(rows), chunks);
  chunks.clear();
  std::uint32_t footer = 0;
  for (int i = 3; i >= 0; --i) footer = footer << 8 | static_cast<unsigned char>(file[file.size() - 8 + i]);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  if (!out.flush()) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%llu %llu %zu\n", static_cast<unsigned long long>(rows), static_cast<unsigned long long>(footer) + 8,
              first_pages);
  return 0;
}
