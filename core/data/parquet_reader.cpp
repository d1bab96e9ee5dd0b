/*
 * Turns the footer at the end of a Parquet file into a ParquetMetadata and hands the reading of
 * rows to the page code. read_parquet_metadata finds the footer from the file's last eight bytes
 * and gives it to parse_parquet_footer, which walks its Thrift fields through one shared
 * ThriftReader. The element readers each consume exactly their part of that stream, so a value
 * that is not wanted still has to be skipped. The schema arrives as a flat list and becomes a tree
 * only once all fields are read. Rows are read afterwards, with the metadata passed back in and
 * the file opened again.
 */
#include "core/data/parquet_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

#include "core/base/utf8.h"
#include "core/data/parquet_codecs.h"
#include "core/data/parquet_pages.h"
#include "core/data/parquet_thrift.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Bounds the string allocated for the footer, as its length comes from the file itself: 64 MiB.
constexpr std::uint64_t kMaxFooter = 64u << 20;
constexpr std::size_t kMaxSchema = 100000;

Error footer_error(const char* what) { return Error::message("parquet.bad_metadata", {{"what", what}}); }

// The logical type union: only which member is set matters, and a time's
// unit.
void read_logical(ThriftReader& r, ParquetSchemaNode& node) {
  static constexpr const char* kKinds[] = {"",     "STRING", "MAP",  "LIST",    "ENUM", "DECIMAL", "DATE",
                                           "TIME", "TIMESTAMP", "",  "INTEGER", "NULL", "JSON",    "BSON",
                                           "UUID", "FLOAT16"};
  r.fields([&](const ThriftField& f) {
    // The id indexes kKinds, so this test keeps it within entries 1 to 15.
    if (f.type != ThriftType::Struct || f.id <= 0 || f.id >= 16) {
      r.skip(f.type);
      return;
    }
    node.logical = kKinds[f.id];
    // TIME and TIMESTAMP: {1: isAdjustedToUTC, 2: unit {1 millis, 2 micros, 3 nanos}}
    // DECIMAL: {1: scale, 2: precision}; INTEGER: {1: bitWidth, 2: isSigned}.
    r.fields([&](const ThriftField& g) {
      // The unit is itself a union, told by which member is set. A TIMESTAMP in microseconds comes
      // as field 8 whose unit has member 2, so time_unit becomes 1; millis give 0 and nanos 2.
      if ((f.id == 7 || f.id == 8) && g.id == 2 && g.type == ThriftType::Struct) {
        if (!r.enter()) return;
        // field takes the id of the field before it, 0 at the start of a struct, because the
        // compact protocol can write an id as a step from the last one.
        const ThriftField unit = r.field(0);
        if (unit.type == ThriftType::Struct) {
          node.time_unit = unit.id - 1;
          r.skip(ThriftType::Struct);
          const ThriftField end = r.field(unit.id);
          if (end.type != ThriftType::Stop) r.skip(end.type);
        }
        r.leave();
      } else if (f.id == 5 && g.id == 1 && g.type == ThriftType::I32) {
        node.scale = static_cast<std::int32_t>(r.integer());
      } else if (f.id == 5 && g.id == 2 && g.type == ThriftType::I32) {
        node.precision = static_cast<std::int32_t>(r.integer());
      } else if (f.id == 10 && g.id == 2) {
        // The compact protocol keeps a boolean's value in the field header, hence the whole field
        // is passed and not just its type.
        if (!r.boolean(g)) node.time_unit = -1;  // unsigned, kept in time_unit's place
      } else {
        r.skip(g.type);
      }
    });
  });
}

// Reads one entry of the flat schema list. The node has no children linked yet; build_tree does
// that from the count left in type_length.
ParquetSchemaNode read_schema_element(ThriftReader& r) {
  ParquetSchemaNode node;
  std::int32_t children = 0;
  r.fields([&](const ThriftField& f) {
    switch (f.id) {
      case 1: node.type = static_cast<std::int32_t>(r.integer()); break;
      case 2: node.type_length = static_cast<std::int32_t>(r.integer()); break;
      case 3: node.repetition = static_cast<std::int32_t>(r.integer()); break;
      case 4: node.name = to_valid_utf8(r.binary()); break;
      case 5: children = static_cast<std::int32_t>(r.integer()); break;
      case 6: node.converted = static_cast<std::int32_t>(r.integer()); break;
      case 7: node.scale = static_cast<std::int32_t>(r.integer()); break;
      case 8: node.precision = static_cast<std::int32_t>(r.integer()); break;
      case 10:
        if (f.type == ThriftType::Struct) read_logical(r, node);
        else r.skip(f.type);
        break;
      default: r.skip(f.type); break;
    }
  });
  // A group is known by its children; its count is kept in `type_length`'s
  // place until the tree is built.
  if (children > 0) {
    // Replaces whatever physical type was read, so that build_tree can take type >= 0 as the mark
    // of a leaf.
    node.type = -1;
    node.type_length = children;
  }
  return node;
}

ParquetColumnChunk read_column_meta(ThriftReader& r) {
  ParquetColumnChunk chunk;
  r.fields([&](const ThriftField& f) {
    switch (f.id) {
      case 4: chunk.codec = static_cast<std::int32_t>(r.integer()); break;
      case 5: chunk.values = r.integer(); break;
      case 7: chunk.compressed_size = r.integer(); break;
      case 9: chunk.data_page_offset = r.integer(); break;
      case 11: chunk.dictionary_page_offset = r.integer(); break;
      default: r.skip(f.type); break;
    }
  });
  return chunk;
}

ParquetColumnChunk read_column_chunk(ThriftReader& r) {
  ParquetColumnChunk chunk;
  r.fields([&](const ThriftField& f) {
    // A chunk without this struct keeps its defaults but is still returned, so it counts towards
    // its row group's number of columns.
    if (f.id == 3 && f.type == ThriftType::Struct) chunk = read_column_meta(r);
    else r.skip(f.type);
  });
  return chunk;
}

std::pair<std::int64_t, std::vector<ParquetColumnChunk>> read_row_group(ThriftReader& r) {
  std::pair<std::int64_t, std::vector<ParquetColumnChunk>> group;
  r.fields([&](const ThriftField& f) {
    if (f.id == 1 && f.type == ThriftType::List) {
      ThriftType element{};
      const std::uint64_t n = r.list(element);
      // The count comes from the file and may promise more than the bytes hold; the loop ends at
      // the first failed read, and parse_parquet_footer then rejects the whole footer.
      for (std::uint64_t i = 0; i < n && !r.failed(); ++i) {
        if (element == ThriftType::Struct) group.second.push_back(read_column_chunk(r));
        else r.skip(element);
      }
    } else if (f.id == 3 && f.type == ThriftType::I64) {
      group.first = r.integer();
    } else {
      r.skip(f.type);
    }
  });
  return group;
}

// Links each group to its children, in the depth-first order of the list;
// false when the counts do not make one tree.
bool build_tree(ParquetMetadata& meta) {
  // Index of the next unclaimed schema entry, shared by the whole recursion. For root (2
  // children), a, b (1 child), c, the walk claims 1, 2 and 3, records leaves 1 and 3 with paths
  // "a" and "b.c", and ends with next at 4, the size of the list.
  std::size_t next = 1;
  struct Walk {
    ParquetMetadata& meta;
    std::size_t& next;
    int depth = 0;
    bool node(std::size_t at, const std::string& path, int level) {
      // Bounds the recursion, whose depth is set by the file.
      if (level > 64) return false;
      ParquetSchemaNode& n = meta.schema[at];
      if (n.type >= 0) {
        meta.leaves.push_back(at);
        meta.leaf_paths.push_back(path);
        return true;
      }
      // Takes the borrowed count out and clears it, so type_length holds no child count in the
      // finished tree. A second walk would therefore find no children.
      const std::int32_t count = n.type_length;
      n.type_length = 0;
      for (std::int32_t i = 0; i < count; ++i) {
        if (next >= meta.schema.size()) return false;
        const std::size_t child = next++;
        meta.schema[at].children.push_back(child);
        const std::string child_path =
            path.empty() ? meta.schema[child].name : path + "." + meta.schema[child].name;
        if (!node(child, child_path, level + 1)) return false;
      }
      return true;
    }
  };
  if (meta.schema.empty() || meta.schema[0].type >= 0) return false;
  meta.schema[0].repetition = 0;
  Walk walk{meta, next};
  // Entries left over after the root's subtree mean the counts are wrong, just as running out of
  // entries does.
  return walk.node(0, "", 0) && next == meta.schema.size();
}

}  // namespace

std::string parquet_type_name(std::int32_t type) {
  static constexpr const char* kNames[] = {"BOOLEAN", "INT32",      "INT64", "INT96",
                                           "FLOAT",   "DOUBLE",     "BYTE_ARRAY", "FIXED_LEN_BYTE_ARRAY"};
  // A number outside the table is shown as digits, so 9 gives "9".
  if (type >= 0 && type < 8) return kNames[type];
  return std::to_string(type);
}

Result<ParquetMetadata> parse_parquet_footer(std::string_view footer) {
  ThriftReader r(footer);
  ParquetMetadata meta;
  std::int16_t last = 0;
  if (!r.enter()) return footer_error("nesting");
  for (;;) {
    const ThriftField f = r.field(last);
    if (r.failed()) return footer_error("field");
    if (f.type == ThriftType::Stop) break;
    if (f.id == 2 && f.type == ThriftType::List) {
      ThriftType element{};
      const std::uint64_t n = r.list(element);
      // Checked before any element is read, so an oversized list is refused without storing nodes.
      if (n > kMaxSchema || element != ThriftType::Struct) return footer_error("schema");
      for (std::uint64_t i = 0; i < n && !r.failed(); ++i) meta.schema.push_back(read_schema_element(r));
    } else if (f.id == 3 && f.type == ThriftType::I64) {
      meta.rows = r.integer();
    } else if (f.id == 4 && f.type == ThriftType::List) {
      ThriftType element{};
      const std::uint64_t n = r.list(element);
      for (std::uint64_t i = 0; i < n && !r.failed(); ++i) {
        if (element == ThriftType::Struct) meta.row_groups.push_back(read_row_group(r));
        else r.skip(element);
      }
    } else {
      r.skip(f.type);
    }
    if (r.failed()) return footer_error("field");
    // The next call to field needs this id to work out its own.
    last = f.id;
  }
  // Waits for the loop's end because it needs the full schema, and comes before the row group
  // check because it fills leaves.
  if (!build_tree(meta)) return footer_error("schema");
  // Chunks are matched to leaves by position, so three leaves need exactly three chunks in every
  // group.
  for (const auto& group : meta.row_groups)
    if (group.second.size() != meta.leaves.size()) return footer_error("row group");
  return meta;
}

Result<ParquetMetadata> read_parquet_metadata(const fs::path& path) {
  Result<RegularFile> file = open_regular(path.string());
  if (!file) return std::move(file).error();
  const std::uint64_t size = file->size();
  // Twelve bytes are the opening magic, the footer length and the closing magic. The test also
  // keeps size - 8 and size - 12 below from wrapping around.
  if (size < 12) return Error::message("parquet.too_small");
  char tail[8];
  if (read_file_at(*file, size - 8, tail, 8) != 8) return Error::os(EIO, path.string());
  if (std::memcmp(tail + 4, "PAR1", 4) != 0) return Error::message("parquet.no_magic");
  std::uint32_t length = 0;
  // The length is little-endian, so the highest byte goes in first: 10 02 00 00 in hex gives
  // 0x210, or 528. In a file of 1000 bytes the footer then starts at 1000 - 8 - 528 = 464.
  for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(tail[i]);
  if (length > size - 12 || length > kMaxFooter) return footer_error("length");
  std::string footer(length, '\0');
  if (read_file_at(*file, size - 8 - length, footer.data(), length) != length) return Error::os(EIO, path.string());
  return parse_parquet_footer(footer);
}

Result<std::vector<std::vector<std::string>>> read_parquet_rows(const fs::path& path, const ParquetMetadata& meta,
                                                                std::size_t limit) {
  Result<RegularFile> opened = open_regular(path.string());
  if (!opened) return std::move(opened).error();
  const RegularFile& file = *opened;
  // The callback holds a reference to the local file, so the source must not be used after this
  // function returns. A short read counts as a failure.
  const ParquetSource source{file.size(), [&file](std::uint64_t offset, std::size_t size, char* out) {
                               return read_file_at(file, offset, out, size) == size;
                             }};
  return parquet_rows_from(source, meta, limit);
}

}  // namespace quendral
