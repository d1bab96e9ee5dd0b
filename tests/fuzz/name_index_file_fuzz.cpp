// Fuzzes the reading of index.bin: any bytes either read as an index or give
// "bad index file". An index that reads must hold together: its lower-case
// names as long as its names, every entry's name inside the names text, and
// a search, the path of every entry and the lookup of every folder by its
// path stay within bounds. The same bytes as a file read in place give the
// same index.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/index/name_index_file.h"
#include "core/index/name_search.h"
#include "tests/fuzz/memory_file.h"

namespace {

using namespace quendral;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto read = parse_name_index(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read) {
    check(read.error().msg().key == "index.bad_file");
    return 0;
  }
  const NameIndex& index = *read;
  check(index.lower_names.size() == index.names.size());
  for (std::uint32_t id = 0; id < index.entries.size(); ++id) {
    const NameEntry& e = index.entries[id];
    check(std::size_t{e.name_offset} + e.name_length < index.names.size());
    check(e.is_root() || e.parent < id);
    if (auto path = entry_path(index, id); path && e.is_folder() && !e.is_deleted()) (void)find_entry_by_path(index, *path);
  }
  for (std::string_view query : {"a", "!a", "*", "ext:txt", "a/b"}) {
    const NameResults results = name_search(index, query, std::nullopt, 50);
    check(results.hits.size() <= 50 && results.hits.size() <= results.total);
  }
  if (!index.roots.empty()) (void)name_search(index, "e", std::string_view(index.roots.front()), 10);
  // Written again and read back, it reads the same way.
  auto again = parse_name_index(name_index_bytes(index));
  check(again.ok() && again->entries.size() == index.entries.size() && again->names == index.names);

  const MemoryFile file(data, size);
  check(file.ok());
  auto mapped = map_name_index(file.fd());
  check(mapped.ok() && mapped->names == index.names && mapped->lower_names == index.lower_names &&
        mapped->entries.size() == index.entries.size());
  for (std::uint32_t id = 0; id < index.entries.size(); ++id)
    check(mapped->entries[id].parent == index.entries[id].parent && mapped->entries[id].flags == index.entries[id].flags);
  check(name_search(*mapped, "a", std::nullopt, 50).total == name_search(index, "a", std::nullopt, 50).total);
  return 0;
}
