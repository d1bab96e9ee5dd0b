#pragma once
// Parsed message catalogs and the lookup with its fallbacks. Internal to the
// message machinery and its tests; everyone else calls tr() (core/i18n/tr.h).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/i18n/catalog_source.h"
#include "core/i18n/embedded_catalogs.h"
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

// The members of one language's fragments, read the way merging them would:
// a later fragment's member replaces an earlier one, a fragment that is not
// one JSON object adds nothing. Building it only finds where each member's
// name and value lie in the texts; a value is parsed when it is first found,
// and a fragment is checked in full when one of its values is first found.
// Safe to read from several threads.
class CatalogIndex {
 public:
  // `fragments` must outlive the index unless they point into `owned`.
  explicit CatalogIndex(std::vector<std::string_view> fragments, std::deque<std::string> owned = {});
  // The members of a table merged ahead of time (not null; it must outlive
  // the index): nothing is scanned, a value is parsed when it is first found.
  explicit CatalogIndex(const EmbeddedCatalogTable* table);
  CatalogIndex(const CatalogIndex&) = delete;
  CatalogIndex& operator=(const CatalogIndex&) = delete;
  ~CatalogIndex();

  // The value of `key`, or nullptr when no well-formed fragment has it.
  const nlohmann::json* find(std::string_view key) const;

 private:
  struct Member {
    std::string_view key;    // as the name reads once unescaped
    std::size_t fragment;    // index into fragments_
    std::string_view value;  // the value's JSON text
  };

  bool fragment_well_formed(std::size_t fragment) const;
  // The value of member (or table row) `at`, parsed from `text` on first use.
  const nlohmann::json* value_of(std::size_t at, std::string_view text) const;
  const nlohmann::json* find_in_table(std::string_view key) const;

  const EmbeddedCatalogTable* table_ = nullptr;
  std::deque<std::string> owned_;
  std::vector<std::string_view> fragments_;
  std::vector<Member> members_;  // by key; members of one key in text order
  std::unique_ptr<std::atomic<signed char>[]> checked_;            // per fragment: 0 unknown, 1 ok, -1 not
  // The parsed values, per member or per row of the table, in blocks made at
  // the first value parsed in them: a start parses a few dozen values of
  // thousands.
  static constexpr std::size_t kParsedBlock = 64;
  struct ParsedBlock {
    std::atomic<const nlohmann::json*> values[kParsedBlock] = {};
  };
  void make_parsed_blocks(std::size_t count);
  std::unique_ptr<std::atomic<ParsedBlock*>[]> parsed_;
  std::size_t parsed_blocks_ = 0;
};

// One catalog per language row, each indexed at its first use and kept
// until the end.
class Catalogs {
 public:
  explicit Catalogs(std::shared_ptr<const CatalogSource> source);
  ~Catalogs();

  // The whole catalog of a row, parsed and merged (built on first call, apart
  // from what lookups use).
  const CatalogMap& catalog(std::size_t row) const;
  // The value of `key` for the language `tag`: the tag's own catalog, then
  // its base language (only for a tag with a region whose base is a table
  // language), then en-GB.
  const nlohmann::json* lookup(std::string_view tag, std::string_view key) const;

 private:
  // The fragment texts of a row, in merge order; `owned` keeps derived texts.
  std::vector<std::string_view> fragments(std::size_t row, std::deque<std::string>& owned) const;
  const CatalogIndex& index(std::size_t row) const;

  const nlohmann::json* find(std::string_view tag, std::string_view key) const;

  std::shared_ptr<const CatalogSource> source_;
  // Told apart from every other Catalogs made in the process, one made
  // where an ended one lay included: the lookups each thread keeps are
  // kept under it.
  const std::uint64_t serial_;
  mutable std::array<std::once_flag, kLanguageCount> index_once_;
  mutable std::array<std::unique_ptr<CatalogIndex>, kLanguageCount> indexes_;
  mutable std::array<std::once_flag, kLanguageCount> map_once_;
  mutable std::array<CatalogMap, kLanguageCount> maps_;
};

// The catalogs in use: the built-in ones unless a ScopedCatalogSource holds others.
const Catalogs& active_catalogs();

// `Catalogs::lookup` on the catalogs in use.
const nlohmann::json* catalog_lookup(std::string_view tag, std::string_view key);

}  // namespace quendral
