#pragma once
// Parsed message catalogs and the lookup with its fallbacks. Internal to the
// message machinery and its tests; everyone else calls tr() (core/i18n/tr.h).

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/i18n/catalog_source.h"
#include "core/i18n/language_table.h"

namespace quendral {

struct CatalogKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Key -> value: a text, or a plural object of category -> text.
using CatalogMap = std::unordered_map<std::string, nlohmann::json, CatalogKeyHash, std::equal_to<>>;

// Merges the members of each fragment into `into`; a later fragment's member
// replaces an earlier one. A fragment that is not one JSON object adds nothing.
void merge_catalog_fragments(std::span<const std::string_view> fragments, CatalogMap& into);

// Keys that occur more than once among the fragments, inside one fragment or
// across several, each named once. Fragments that do not parse are named as
// "<fragment N does not parse>".
std::vector<std::string> duplicate_catalog_keys(std::span<const std::string_view> fragments);

// One parsed catalog per language row, each built at its first use and kept
// until the end.
class Catalogs {
 public:
  explicit Catalogs(std::shared_ptr<const CatalogSource> source) : source_(std::move(source)) {}

  const CatalogMap& catalog(std::size_t row) const;
  // The value of `key` for the language `tag`: the tag's own catalog, then
  // its base language (only for a tag with a region whose base is a table
  // language), then en-GB. Catalogs without entries are passed over.
  const nlohmann::json* lookup(std::string_view tag, std::string_view key) const;

 private:
  CatalogMap build(std::size_t row) const;

  std::shared_ptr<const CatalogSource> source_;
  mutable std::array<std::once_flag, kLanguageCount> once_;
  mutable std::array<CatalogMap, kLanguageCount> maps_;
};

// The catalogs in use: the built-in ones unless a ScopedCatalogSource holds others.
const Catalogs& active_catalogs();

// `Catalogs::lookup` on the catalogs in use.
const nlohmann::json* catalog_lookup(std::string_view tag, std::string_view key);

}  // namespace quendral
