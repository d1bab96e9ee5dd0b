#include "core/i18n/catalog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>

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
  const EmbeddedCatalogTable* table(std::string_view code) const override {
    for (const EmbeddedCatalogTable& t : embedded_catalog_tables())
      if (t.language == code) return &t;
    return nullptr;
  }
};

// Swiss German is derived from the German catalog (swiss_spelling) under
// an overlay of its own: its members are merged at their first use.
constexpr std::string_view kSwissGerman = "de-CH";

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

namespace {

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_space(std::string_view text, std::size_t& at) {
  while (at < text.size() && json_space(text[at])) ++at;
}

// From the opening quote to just past the closing one; false at the end of
// the text. Sets `escaped` when the string holds a backslash.
bool skip_string(std::string_view text, std::size_t& at, bool& escaped) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') {
      escaped = true;
      ++at;
    } else if (text[at] == '"') {
      ++at;
      return true;
    }
  }
  return false;
}

// Past one value: a string, an object or array with all it holds, or a
// literal or number (up to the next delimiter). Only the nesting is followed;
// whether the value is well-formed is for the full check.
bool skip_value(std::string_view text, std::size_t& at) {
  bool escaped = false;
  if (at >= text.size()) return false;
  if (text[at] == '"') return skip_string(text, at, escaped);
  if (text[at] == '{' || text[at] == '[') {
    std::size_t depth = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '"') {
        if (!skip_string(text, at, escaped)) return false;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) {
        ++at;
        return true;
      }
      ++at;
    }
    return false;
  }
  const std::size_t from = at;
  while (at < text.size() && !json_space(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
  return at > from;
}

struct FoundMember {
  std::string_view key;  // the raw name between its quotes
  bool escaped;
  std::string_view value;
};

// Hands each member of a text that reads as one JSON object to `found`, in
// order; false when the text turns out not to have that shape (the members
// handed on before it did are to be dropped).
template <typename Found>
bool scan_object(std::string_view text, Found&& found) {
  std::size_t at = 0;
  if (text.starts_with("\xEF\xBB\xBF")) at = 3;  // a byte order mark, which the parser skips too
  skip_space(text, at);
  if (at >= text.size() || text[at] != '{') return false;
  ++at;
  skip_space(text, at);
  if (at < text.size() && text[at] == '}') {
    ++at;
  } else {
    while (true) {
      if (at >= text.size() || text[at] != '"') return false;
      FoundMember member{};
      const std::size_t key_from = at;
      if (!skip_string(text, at, member.escaped)) return false;
      member.key = text.substr(key_from + 1, at - key_from - 2);
      skip_space(text, at);
      if (at >= text.size() || text[at] != ':') return false;
      ++at;
      skip_space(text, at);
      const std::size_t value_from = at;
      if (!skip_value(text, at)) return false;
      member.value = text.substr(value_from, at - value_from);
      found(member);
      skip_space(text, at);
      if (at < text.size() && text[at] == ',') {
        ++at;
        skip_space(text, at);
        continue;
      }
      if (at < text.size() && text[at] == '}') {
        ++at;
        break;
      }
      return false;
    }
  }
  skip_space(text, at);
  if (at != text.size()) return false;
  return true;
}

}  // namespace

CatalogIndex::CatalogIndex(std::vector<std::string_view> fragments, std::deque<std::string> owned)
    : owned_(std::move(owned)), fragments_(std::move(fragments)) {
  // Counted first, so that the list is made once at its full size.
  std::size_t count = 0;
  for (std::string_view text : fragments_) scan_object(text, [&](const FoundMember&) { ++count; });
  members_.reserve(count);
  for (std::size_t f = 0; f < fragments_.size(); ++f) {
    const std::size_t first = members_.size();
    bool usable = true;
    const bool shaped = scan_object(fragments_[f], [&](const FoundMember& m) {
      if (!usable) return;
      std::string_view key = m.key;
      if (m.escaped) {
        nlohmann::json name =
            nlohmann::json::parse("\"" + std::string(m.key) + "\"", nullptr, /*allow_exceptions=*/false);
        if (!name.is_string()) {
          usable = false;
          return;
        }
        key = owned_.emplace_back(name.get<std::string>());
      }
      members_.push_back({key, f, m.value});
    });
    if (!shaped || !usable) members_.resize(first);
  }
  std::stable_sort(members_.begin(), members_.end(),
                   [](const Member& a, const Member& b) { return a.key < b.key; });
  checked_ = std::make_unique<std::atomic<signed char>[]>(fragments_.size());
  make_parsed_blocks(members_.size());
}

CatalogIndex::CatalogIndex(const EmbeddedCatalogTable* table) : table_(table) {
  make_parsed_blocks(table->first.rows.size() + table->rest.rows.size());
}

void CatalogIndex::make_parsed_blocks(std::size_t count) {
  parsed_blocks_ = (count + kParsedBlock - 1) / kParsedBlock;
  parsed_ = std::make_unique<std::atomic<ParsedBlock*>[]>(parsed_blocks_);
}

CatalogIndex::~CatalogIndex() {
  for (std::size_t b = 0; b < parsed_blocks_; ++b) {
    ParsedBlock* block = parsed_[b].load(std::memory_order_relaxed);
    if (block == nullptr) continue;
    for (auto& value : block->values) delete value.load(std::memory_order_relaxed);
    delete block;
  }
}

bool CatalogIndex::fragment_well_formed(std::size_t fragment) const {
  signed char state = checked_[fragment].load(std::memory_order_acquire);
  if (state == 0) {
    state = nlohmann::json::accept(fragments_[fragment]) ? 1 : -1;
    checked_[fragment].store(state, std::memory_order_release);
  }
  return state > 0;
}

const nlohmann::json* CatalogIndex::value_of(std::size_t at, std::string_view text) const {
  std::atomic<ParsedBlock*>& block_of = parsed_[at / kParsedBlock];
  ParsedBlock* block = block_of.load(std::memory_order_acquire);
  if (block == nullptr) {
    auto made = std::make_unique<ParsedBlock>();
    if (block_of.compare_exchange_strong(block, made.get(), std::memory_order_acq_rel))
      block = made.release();  // else another thread made it first: `block` is theirs
  }
  std::atomic<const nlohmann::json*>& slot = block->values[at % kParsedBlock];
  const nlohmann::json* value = slot.load(std::memory_order_acquire);
  if (value != nullptr) return value;
  auto fresh = std::make_unique<const nlohmann::json>(nlohmann::json::parse(text));
  if (slot.compare_exchange_strong(value, fresh.get(), std::memory_order_acq_rel)) return fresh.release();
  return value;  // another thread parsed it first
}

const nlohmann::json* CatalogIndex::find_in_table(std::string_view key) const {
  // The rows of the first part, then those of the rest, are numbered in turn.
  std::size_t numbered = 0;
  for (const EmbeddedCatalogPart* part : {&table_->first, &table_->rest}) {
    const std::span<const EmbeddedCatalogRow> rows = part->rows;
    auto key_of = [part](const EmbeddedCatalogRow& row) { return part->keys.substr(row.key_at, row.key_size); };
    auto it = std::lower_bound(rows.begin(), rows.end(), key,
                               [&](const EmbeddedCatalogRow& row, std::string_view k) { return key_of(row) < k; });
    if (it != rows.end() && key_of(*it) == key)
      return value_of(numbered + static_cast<std::size_t>(it - rows.begin()),
                      part->values.substr(it->value_at, it->value_size));
    numbered += rows.size();
  }
  return nullptr;
}

const nlohmann::json* CatalogIndex::find(std::string_view key) const {
  if (table_ != nullptr) return find_in_table(key);
  auto [from, to] = std::equal_range(members_.begin(), members_.end(), key, [](const auto& a, const auto& b) {
    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, Member>)
      return a.key < b;
    else
      return a < b.key;
  });
  // The last member of the name in a well-formed fragment is the one merging keeps.
  for (auto it = to; it != from;) {
    --it;
    if (fragment_well_formed(it->fragment))
      return value_of(static_cast<std::size_t>(it - members_.begin()), it->value);
  }
  return nullptr;
}

namespace {
std::atomic<std::uint64_t> g_catalogs_made{0};
}  // namespace

Catalogs::Catalogs(std::shared_ptr<const CatalogSource> source)
    : source_(std::move(source)), serial_(g_catalogs_made.fetch_add(1, std::memory_order_relaxed) + 1) {}

Catalogs::~Catalogs() = default;

std::vector<std::string_view> Catalogs::fragments(std::size_t row, std::deque<std::string>& owned) const {
  std::string_view code = language_table()[row].code;
  std::vector<std::string_view> views;
  if (code == kSwissGerman) {
    // The German catalog in Swiss spelling, under the Swiss overlay.
    for (std::string_view text : source_->fragments("de")) views.push_back(owned.emplace_back(swiss_spelling(text)));
  }
  std::vector<std::string_view> own = source_->fragments(code);
  views.insert(views.end(), own.begin(), own.end());
  return views;
}

const CatalogIndex& Catalogs::index(std::size_t row) const {
  std::call_once(index_once_[row], [&] {
    const std::string_view code = language_table()[row].code;
    if (code != kSwissGerman) {
      if (const EmbeddedCatalogTable* table = source_->table(code)) {
        indexes_[row] = std::make_unique<CatalogIndex>(table);
        return;
      }
    }
    std::deque<std::string> owned;
    std::vector<std::string_view> views = fragments(row, owned);
    indexes_[row] = std::make_unique<CatalogIndex>(std::move(views), std::move(owned));
  });
  return *indexes_[row];
}

const CatalogMap& Catalogs::catalog(std::size_t row) const {
  std::call_once(map_once_[row], [&] {
    std::deque<std::string> owned;
    std::vector<std::string_view> views = fragments(row, owned);
    merge_catalog_fragments(views, maps_[row]);
  });
  return maps_[row];
}

const nlohmann::json* Catalogs::lookup(std::string_view tag, std::string_view key) const {
  // A frame of a screen looks up its words by the hundred, the same ones
  // frame after frame; a lookup's answer never changes for the same
  // catalogs, language and key (a value, once parsed, stays where it is),
  // so each thread keeps the answers it found for the catalogs and the
  // language it asked last.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  struct Found {
    std::uint64_t catalogs = 0;
    std::string tag;
    std::unordered_map<std::string, const nlohmann::json*, KeyHash, std::equal_to<>> values;
  };
  thread_local Found found;
  // The keys asked are the program's own, a few thousand at most; a
  // thread that somehow asked for more starts its answers afresh.
  constexpr std::size_t kMostKept = 8192;
  if (found.catalogs != serial_ || found.tag != tag || found.values.size() >= kMostKept) {
    found.catalogs = serial_;
    found.tag = std::string(tag);
    found.values.clear();
  }
  if (auto it = found.values.find(key); it != found.values.end()) return it->second;
  const nlohmann::json* value = find(tag, key);
  found.values.emplace(std::string(key), value);
  return value;
}

const nlohmann::json* Catalogs::find(std::string_view tag, std::string_view key) const {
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
    if (const nlohmann::json* value = index(*row).find(key)) return value;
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
