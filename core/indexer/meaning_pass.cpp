#include "core/indexer/meaning_pass.h"

#include <optional>

#include "core/base/try.h"
#include "core/indexer/index_error_log.h"
#include "core/meaning/query_embedding.h"
#include "core/store/meaning_search.h"
#include "core/store/sign_index.h"
#include "core/store/text_passages.h"
#include "core/store/vector_commit.h"

namespace quendral {
namespace {

constexpr std::string_view kModelKey = "meaning_model";

std::string_view without_latest(std::string_view key) {
  if (key.starts_with("ollama:") && key.ends_with(":latest")) key.remove_suffix(7);
  return key;
}

// A new model's vectors do not compare with the old ones: they all go, and
// the key is written, in one transaction.
Status adopt_model(SearchStore& store, const std::string& key) {
  auto connection = lock_store(store);
  const std::optional<std::string> stored = store_meta_get(*connection, kModelKey);
  if (stored && same_model_key(*stored, key)) return {};
  return in_vector_transaction(store, *connection, SignIndexChange::Clear, [&](StoreConnection& c) -> Status {
    if (Status s = c.exec("DELETE FROM chunks; UPDATE files SET embedded = NULL WHERE embedded IS NOT NULL"); !s)
      return s;
    return store_meta_set(c, kModelKey, key);
  });
}

struct UnembeddedFile {
  std::int64_t id = 0;
  std::string path;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  std::string body;
};

// The newest settled file still without vectors, with its text; none when
// there is none left.
Result<std::optional<UnembeddedFile>> next_candidate(SearchStore& store) {
  const std::int64_t cutoff = std::max<std::int64_t>(0, store_now_seconds() - store.settle_seconds);
  auto connection = lock_store(store);
  auto row = connection->cached(
      "SELECT id, path, size, modified FROM files WHERE has_text = 1 AND embedded IS NULL AND id > 0 AND "
      "(modified <= ?1 OR settled = modified) ORDER BY modified DESC LIMIT 1");
  if (!row) return row.error();
  row->bind_int(1, cutoff);
  if (!TRY(row->step())) return std::optional<UnembeddedFile>();
  UnembeddedFile found{row->int_at(0), row->text_at(1), row->int_at(2), row->int_at(3), {}};
  auto text = connection->cached("SELECT body FROM text WHERE rowid = ?1");
  if (!text) return text.error();
  text->bind_int(1, found.id);
  if (TRY(text->step())) found.body = text->text_at(0);
  return std::optional<UnembeddedFile>(std::move(found));
}

// Ends the file's turn: its `embedded` mark and, when it has vectors, its
// rows; nothing at all when the file changed since it was read.
Status write_file_vectors(SearchStore& store, const UnembeddedFile& file, int mark, const std::vector<Passage>& passages,
                          const std::vector<std::string>& vectors) {
  auto connection = lock_store(store);
  bool changed = false;
  Status written = in_vector_transaction(
      store, *connection, SignIndexChange::set_file(file.id, vectors, true), [&](StoreConnection& c) -> Status {
        auto mark_row = c.cached("UPDATE files SET embedded = ?4 WHERE id = ?1 AND size = ?2 AND modified = ?3");
        if (!mark_row) return mark_row.error();
        mark_row->bind_int(1, file.id).bind_int(2, file.size).bind_int(3, file.modified).bind_int(4, mark);
        if (Status s = mark_row->run(); !s) return s;
        if (c.changes() != 1) {
          changed = true;
          return Error::message("store.changed_meanwhile");
        }
        auto drop = c.cached("DELETE FROM chunks WHERE file = ?1");
        if (!drop) return drop.error();
        drop->bind_int(1, file.id);
        if (Status s = drop->run(); !s) return s;
        for (std::size_t n = 0; n < vectors.size(); ++n) {
          auto insert = c.cached(
              "INSERT INTO chunks(file, n, vector, passage, heading, starts) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
          if (!insert) return insert.error();
          insert->bind_int(1, file.id).bind_int(2, static_cast<std::int64_t>(n)).bind_blob(3, vectors[n]);
          insert->bind_text(4, passages[n].text).bind_text(5, passages[n].heading).bind_int(6, passages[n].starts);
          if (Status s = insert->run(); !s) return s;
        }
        return {};
      });
  if (changed) return {};  // read again as a new candidate
  return written;
}

}  // namespace

bool same_model_key(std::string_view a, std::string_view b) { return without_latest(a) == without_latest(b); }

Result<bool> meaning_pass(SearchStore& store, const StopFlag& leave, std::chrono::seconds slice) {
  const std::shared_ptr<MeaningEngine> engine = current_meaning_engine(store);
  if (!engine) return false;
  TRY(adopt_model(store, engine_model_key(*engine)));
  const auto deadline = std::chrono::steady_clock::now() + slice;
  while (true) {
    if (leave.requested() || store.stop_work.load() || std::chrono::steady_clock::now() >= deadline) return true;
    auto next = TRY(next_candidate(store));
    if (!next) return false;
    const UnembeddedFile& file = *next;
    // Cut and embedded with the store free for everyone else.
    const std::vector<Passage> passages = stored_passages_of_text(file.body, file.path);
    std::vector<std::string> texts;
    texts.reserve(passages.size());
    for (const Passage& p : passages) texts.push_back(p.text);
    const EmbedResult embedded = embed_passages(*engine, texts);
    if (const auto* error = std::get_if<EmbedError>(&embedded)) {
      record_meaning_error(store, file.path, error->message);
      // A server out of use ends the pass; texts it refused are marked and
      // tried again by the upkeep.
      if (error->kind == EmbedError::Kind::Unusable) return false;
      TRY(write_file_vectors(store, file, 0, {}, {}));
      continue;
    }
    std::vector<std::string> vectors;
    for (const MeaningVector& v : std::get<std::vector<MeaningVector>>(embedded)) vectors.push_back(quantize_vector(v));
    TRY(write_file_vectors(store, file, 1, passages, vectors));
  }
}

}  // namespace quendral
