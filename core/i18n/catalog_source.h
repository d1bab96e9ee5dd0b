#pragma once
// Where catalog texts come from. The program reads the fragments built into
// it; tests put small catalogs of their own in place for a scope.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

class Catalogs;
struct EmbeddedCatalogTable;

class CatalogSource {
 public:
  virtual ~CatalogSource() = default;
  // The JSON texts (one object each) whose members together make the
  // catalog of `code`; empty when the language has no catalog of its own.
  virtual std::vector<std::string_view> fragments(std::string_view code) const = 0;
  // The same members merged and sorted ahead of time, when the source has
  // them; a lookup then searches them instead of indexing the fragments.
  virtual const EmbeddedCatalogTable* table(std::string_view code) const { return nullptr; }
};

// The fragments built into the program.
std::shared_ptr<const CatalogSource> embedded_catalog_source();

// Catalogs held in memory: language code -> fragment texts.
class MemoryCatalogSource : public CatalogSource {
 public:
  explicit MemoryCatalogSource(std::map<std::string, std::vector<std::string>, std::less<>> texts);
  std::vector<std::string_view> fragments(std::string_view code) const override;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> texts_;
};

// For the length of a scope, `tr` and its relatives read catalogs built from
// `source` instead of the built-in ones. Meant for tests; not for use while
// other threads translate.
class ScopedCatalogSource {
 public:
  explicit ScopedCatalogSource(std::shared_ptr<const CatalogSource> source);
  ~ScopedCatalogSource();
  ScopedCatalogSource(const ScopedCatalogSource&) = delete;
  ScopedCatalogSource& operator=(const ScopedCatalogSource&) = delete;

 private:
  std::unique_ptr<Catalogs> catalogs_;
  const Catalogs* previous_;
};

}  // namespace quendral
