#include "core/i18n/catalog.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "core/i18n/embedded_catalogs.h"

namespace quendral {
namespace {

std::optional<nlohmann::json> parse_object(std::string_view text) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  return doc;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Swiss German writes "ss" for "ß" and guillemets for German quotation marks.
std::string swiss_spelling(std::string_view german) {
  std::string text(german);
  replace_all(text, "ß", "ss");
  replace_all(text, "\u1E9E", "SS");
  replace_all(text, "\u201E", "«");
  replace_all(text, "\u201C", "»");
  return text;
}

class EmbeddedCatalogSource : public CatalogSource {
 public:
  std::vector<std::string_view> fragments(std::string_view code) const override {
    std::vector<std::string_view> out;
    for (const EmbeddedFragment& f : embedded_catalog_fragments())
      if (f.language == code) out.push_back(f.text);
    return out;
  }
};

std::atomic<const Catalogs*> g_override{nullptr};

}  // namespace

void merge_catalog_fragments(std::span<const std::string_view> fragments, CatalogMap& into) {
  for (std::string_view text : fragments) {
    std::optional<nlohmann::json> doc = parse_object(text);
    if (!doc) continue;
    for (auto& [key, value] : doc->items()) into.insert_or_assign(key, std::move(value));
  }
}

std::vector<std::string> duplicate_catalog_keys(std::span<const std::string_view> fragments) {
  std::set<std::string, std::less<>> seen;
  std::vector<std::string> duplicates;
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    // The parser callback sees every member name, also those that a plain
    // parse would silently overwrite.
    auto note_key = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
      if (depth == 1 && event == nlohmann::json::parse_event_t::key) {
        std::string key = parsed.get<std::string>();
        if (!seen.insert(key).second &&
            std::find(duplicates.begin(), duplicates.end(), key) == duplicates.end())
          duplicates.push_back(std::move(key));
      }
      return true;
    };
    nlohmann::json doc = nlohmann::json::parse(fragments[i], note_key, /*allow_exceptions=*/false);
    if (!doc.is_object())
      duplicates.push_back("<fragment " + std::to_string(i) + " does not parse>");
  }
  return duplicates;
}

MemoryCatalogSource::MemoryCatalogSource(std::map<std::string, std::vector<std::string>, std::less<>> texts)
    : texts_(std::move(texts)) {}

std::vector<std::string_view> MemoryCatalogSource::fragments(std::string_view code) const {
  std::vector<std::string_view> out;
  if (auto it = texts_.find(code); it != texts_.end())
    for (const std::string& t : it->second) out.push_back(t);
  return out;
}

std::shared_ptr<const CatalogSource> embedded_catalog_source() {
  static const auto source = std::make_shared<const EmbeddedCatalogSource>();
  return source;
}

CatalogMap Catalogs::build(std::size_t row) const {
  std::string_view code = language_table()[row].code;
  CatalogMap map;
  if (code == "de-CH") {
    // The German catalog in Swiss spelling, under the Swiss overlay.
    std::vector<std::string> swiss;
    for (std::string_view text : source_->fragments("de")) swiss.push_back(swiss_spelling(text));
    std::vector<std::string_view> views(swiss.begin(), swiss.end());
    merge_catalog_fragments(views, map);
  }
  std::vector<std::string_view> own = source_->fragments(code);
  merge_catalog_fragments(own, map);
  return map;
}

const CatalogMap& Catalogs::catalog(std::size_t row) const {
  std::call_once(once_[row], [&] { maps_[row] = build(row); });
  return maps_[row];
}

const nlohmann::json* Catalogs::lookup(std::string_view tag, std::string_view key) const {
  std::string_view candidates[3];
  std::size_t count = 0;
  candidates[count++] = tag;
  if (std::size_t dash = tag.find('-'); dash != std::string_view::npos) {
    std::string_view base = tag.substr(0, dash);
    if (language_row(base)) candidates[count++] = base;
  }
  candidates[count++] = "en-GB";

  for (std::size_t i = 0; i < count; ++i) {
    std::optional<std::size_t> row = language_row(candidates[i]);
    if (!row) continue;
    const CatalogMap& map = catalog(*row);
    if (map.empty()) continue;
    if (auto it = map.find(key); it != map.end()) return &it->second;
  }
  return nullptr;
}

const Catalogs& active_catalogs() {
  if (const Catalogs* c = g_override.load(std::memory_order_acquire)) return *c;
  static const Catalogs embedded(embedded_catalog_source());
  return embedded;
}

const nlohmann::json* catalog_lookup(std::string_view tag, std::string_view key) {
  return active_catalogs().lookup(tag, key);
}

ScopedCatalogSource::ScopedCatalogSource(std::shared_ptr<const CatalogSource> source)
    : catalogs_(std::make_unique<Catalogs>(std::move(source))),
      previous_(g_override.exchange(catalogs_.get(), std::memory_order_acq_rel)) {}

ScopedCatalogSource::~ScopedCatalogSource() { g_override.store(previous_, std::memory_order_release); }

}  // namespace quendral
