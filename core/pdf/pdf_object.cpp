/*
 * Implements the dictionary, stream and typed accessors of the PDF object model. A dictionary is a
 * plain vector searched from the front, which keeps the written order; the parser can append
 * freely and settle repeated keys once with dedupe(). Pointers from get() lead into that vector,
 * so adding or removing entries can invalidate them. A stream pairs a view with the shared owner
 * of its bytes, and the two must change together.
 */
#include "core/pdf/pdf_object.h"

#include <unordered_map>

namespace quendral::pdf {

const PdfObject* PdfDict::get(std::string_view key) const {
  for (const Entry& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

PdfObject* PdfDict::get(std::string_view key) {
  for (Entry& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

void PdfDict::set(std::string key, PdfObject value) {
  if (PdfObject* existing = get(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

std::optional<PdfObject> PdfDict::remove(std::string_view key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      PdfObject taken = std::move(it->second);
      entries_.erase(it);
      return taken;
    }
  }
  return std::nullopt;
}

void PdfDict::append_unchecked(std::string key, PdfObject value) {
  entries_.emplace_back(std::move(key), std::move(value));
}

// For A=1, B=2, A=3 the result is A=3, B=2.
void PdfDict::dedupe() {
  const std::size_t n = entries_.size();
  if (n < 2) return;
  // Small dictionaries are compared pair by pair, which spares building the map when no key
  // repeats.
  if (n <= 16) {
    bool twice = false;
    for (std::size_t i = 1; i < n && !twice; ++i)
      for (std::size_t j = 0; j < i && !twice; ++j) twice = entries_[i].first == entries_[j].first;
    if (!twice) return;
  }
  // For each key: where it first stands, and which value came last.
  std::unordered_map<std::string_view, std::size_t> first;
  first.reserve(n);
  // SIZE_MAX marks an entry that is not the first of its key. In the example above, `last` becomes
  // 2, 1, SIZE_MAX.
  std::vector<std::size_t> last(n, SIZE_MAX);
  for (std::size_t i = 0; i < n; ++i) {
    // The map's keys are views of the strings in entries_, so those must not be moved until this
    // loop is done.
    auto [it, added] = first.try_emplace(entries_[i].first, i);
    last[it->second] = i;
  }
  std::vector<Entry> kept;
  kept.reserve(first.size());
  for (std::size_t i = 0; i < n; ++i)
    if (last[i] != SIZE_MAX) kept.emplace_back(std::move(entries_[i].first), std::move(entries_[last[i]].second));
  entries_ = std::move(kept);
}

bool PdfDict::operator==(const PdfDict& o) const { return entries_ == o.entries_; }

// `data` must lie within the bytes `owner` keeps alive.
void PdfStream::set_view(std::shared_ptr<const std::string> owner, std::string_view data) {
  owner_ = std::move(owner);
  data_ = data;
}

void PdfStream::set_data(std::string bytes) {
  auto own = std::make_shared<const std::string>(std::move(bytes));
  // The view is taken before `own` is moved from, as it would be null afterwards. It stays valid
  // because the string itself does not move.
  data_ = *own;
  owner_ = std::move(own);
}

void PdfStream::set_plain_content(std::string bytes) {
  dict.remove("Filter");
  dict.remove("DecodeParms");
  // The size is read here, before the bytes are moved away below.
  dict.set("Length", PdfObject(static_cast<std::int64_t>(bytes.size())));
  set_data(std::move(bytes));
}

// Compares the bytes, not who owns them.
bool PdfStream::operator==(const PdfStream& o) const { return dict == o.dict && data_ == o.data_; }

std::optional<double> PdfObject::as_number() const {
  // Integers beyond 2^53 may be rounded in the conversion.
  if (const auto* i = as_int()) return static_cast<double>(*i);
  if (const auto* r = as_real()) return *r;
  return std::nullopt;
}

const std::string* PdfObject::as_name() const {
  const auto* n = std::get_if<PdfName>(&value);
  return n != nullptr ? &n->bytes : nullptr;
}

const std::string* PdfObject::as_string() const {
  const auto* s = std::get_if<PdfString>(&value);
  return s != nullptr ? &s->bytes : nullptr;
}

const PdfDict* PdfObject::dict_of() const {
  if (const PdfDict* d = as_dict()) return d;
  if (const PdfStream* s = as_stream()) return &s->dict;
  return nullptr;
}

PdfDict* PdfObject::dict_of() {
  if (PdfDict* d = as_dict()) return d;
  if (PdfStream* s = as_stream()) return &s->dict;
  return nullptr;
}

bool PdfObject::is_name(std::string_view name) const {
  const std::string* n = as_name();
  return n != nullptr && *n == name;
}

}  // namespace quendral::pdf
