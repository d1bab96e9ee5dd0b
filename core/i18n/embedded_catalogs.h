#pragma once
// The catalog fragments built into the program: every file
// core/i18n/catalogs/<language>/<area>.json becomes one entry, its text kept
// as it is. Nothing here is parsed until a catalog is first needed.

#include <cstdint>
#include <span>
#include <string_view>

namespace quendral {

struct EmbeddedFragment {
  std::string_view language;  // the folder name: a language table code
  std::string_view name;      // the file name, e.g. "stop.json"
  std::string_view text;      // the JSON text
};

// Sorted by language, then by name.
std::span<const EmbeddedFragment> embedded_catalog_fragments();

// One key of a language's catalog: where its name lies in the table's keys
// and its value's JSON text in the table's values.
struct EmbeddedCatalogRow {
  std::uint32_t key_at;
  std::uint32_t key_size;
  std::uint32_t value_at;
  std::uint32_t value_size;
};

// Sorted keys, the values' JSON texts, and a row per key in byte order of
// the keys.
struct EmbeddedCatalogPart {
  std::string_view keys;
  std::string_view values;
  std::span<const EmbeddedCatalogRow> rows;
};

// A language's fragments merged when the program was built, the way
// merge_catalog_fragments merges them, so that a lookup is a search among
// sorted keys: nothing is scanned, and only the pages of the keys a search
// passes and of the values found are read. The keys of the first screen
// (core/i18n/first_screen_keys.txt) lie in a small part of their own, looked
// in first, so that a start reads a page or two of the catalog; every key
// is in one of the two parts.
struct EmbeddedCatalogTable {
  std::string_view language;
  EmbeddedCatalogPart first;
  EmbeddedCatalogPart rest;
};

// One table per language folder, sorted by language.
std::span<const EmbeddedCatalogTable> embedded_catalog_tables();

}  // namespace quendral
