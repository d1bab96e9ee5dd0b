#pragma once
// The catalog fragments built into the program: every file
// core/i18n/catalogs/<language>/<area>.json becomes one entry, its text kept
// as it is. Nothing here is parsed until a catalog is first needed.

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

}  // namespace quendral
