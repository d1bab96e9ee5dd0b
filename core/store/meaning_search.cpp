/*
 * Answers a query with the stored passages closest to it in meaning. Both searches go through
 * score_query: the query is embedded, the sign index picks candidates before the caller's store
 * lock is taken, and their stored vectors are then scored exactly, sorted and cut. That lock stays
 * with the caller, whose loop turns scores into hits while looking up paths and passages.
 * search_by_meaning spreads its hits over files within fixed limits, and find_about_files gives
 * one hit a file. Failures to embed are kept in the store, where later finds consult them before
 * asking a server again.
 */
#include "core/store/meaning_search.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "core/index/path_components.h"
#include "core/meaning/query_embedding.h"
#include "core/store/sign_index.h"
#include "core/store/store_keys.h"
#include "core/store/text_passages.h"
#include "core/text/unicode_case.h"

namespace quendral {
namespace {

constexpr std::size_t kMostAskHits = 48;
constexpr std::size_t kMostAskFiles = 16;
constexpr std::uint64_t kMostPerFile = 4;
constexpr std::int64_t kLazyPassages = 1024;
constexpr auto kLoadRetry = std::chrono::minutes(1);

const float kNearDuplicate = std::bit_cast<float>(0x3F7851ECU);  // 0.97

using PassageList = std::vector<Passage>;

// The same lock covers find_wait_ran_out, so find_may_ask reads the message and the time of the
// last wait under one hold.
void set_meaning_error(SearchStore& store, std::optional<std::string> error) {
  std::lock_guard guard(store.meaning_error_lock);
  store.meaning_error = std::move(error);
}

struct Scored {
  std::int64_t file = 0;
  std::uint32_t n = 0;
  float score = 0;
  std::string vector;  // only when near-duplicates are looked for
};

// The first stage under the index lock: queued changes applied, the index
// loaded when it is not (or loaded again a minute after a failed load), and
// the candidates picked. The lock is let go before anything else.
std::vector<Candidate> first_stage(SearchStore& store, const MeaningVector& query) {
  VectorsSlot& slot = store.vectors;
  std::lock_guard index_hold(slot.index_lock);
  const auto now = std::chrono::steady_clock::now();
  // An index next to a failure time is the empty one put in after a failed load; dropping it makes
  // the loop below load again.
  if (slot.index && slot.load_failed_at && now - *slot.load_failed_at >= kLoadRetry) slot.index.reset();
  // The queue is emptied again after a load, so changes that came in while it ran are applied
  // before the scoring.
  while (true) {
    std::vector<SignIndexChange> queued;
    {
      std::lock_guard queue(slot.queue_lock);
      queued.swap(slot.queue);
    }
    for (const SignIndexChange& c : queued) {
      if (c.kind == SignIndexChange::Kind::Clear) ++slot.clears_applied;
      apply_sign_index_change(c, slot.index, true);
    }
    if (slot.index) break;
    Result<SignIndex> loaded = load_sign_index(store);
    if (loaded) {
      slot.index = std::move(*loaded);
      slot.load_failed_at.reset();
    } else {
      // Searched empty for now; a later search loads again.
      slot.index.emplace();
      slot.load_failed_at = now;
      set_meaning_error(store, "the stored vectors could not be read: " + loaded.error().debug_text());
    }
  }
  const std::string quantized = quantize_vector(query);
  const std::vector<std::uint64_t> words = vector_sign_bits(quantized);
  return score_vectors_parallel(*slot.index, words);
}

// A read transaction on the connection for the life of the object, when it
// is not inside one already: the statements in it share one snapshot and take
// the database's locks once.
class ReadTransaction {
 public:
  explicit ReadTransaction(StoreConnection& c) : connection_(c) {
    // Stays false when a transaction is already open, or when BEGIN fails; the destructor then
    // leaves the connection as it is.
    began_ = !connection_.in_transaction() && static_cast<bool>(connection_.exec("BEGIN"));
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;
  ~ReadTransaction() {
    if (!began_) return;
    // A failed commit may leave the transaction open, and the shared connection would carry it
    // into later statements.
    if (!connection_.exec("COMMIT") && connection_.in_transaction()) (void)connection_.exec("ROLLBACK");
  }

 private:
  StoreConnection& connection_;
  bool began_ = false;
};

// Steps 1 to 6 of both searches: the scored entries at or above the cut,
// best first. The caller then holds the store lock.
struct Scoring {
  std::shared_ptr<MeaningEngine> engine;
  std::vector<Scored> kept;
};

// How long a search waits for its query's vector from a model server: Ask's
// sources kAskQueryWait, a find kFindQueryWait.
enum class QueryWait { ForAsk, ForAFind };

// After a find gave up waiting, the finds of the next kFindQueryQuiet do
// not ask the server again while that failure stands: they say at once
// what the last one met.
bool find_may_ask(SearchStore& store) {
  // A find is held back only when an earlier wait ran out, a message still stands and the quiet
  // time has not passed. An Ask that gets its vector clears the message, so finds may ask again at
  // once.
  std::lock_guard guard(store.meaning_error_lock);
  return !store.find_wait_ran_out || !store.meaning_error ||
         std::chrono::steady_clock::now() - *store.find_wait_ran_out >= kFindQueryQuiet;
}

std::variant<MeaningVector, std::string> embed_for(SearchStore& store, const MeaningEngine& engine,
                                                   std::string_view query, QueryWait wait) {
  if (wait == QueryWait::ForAsk) return embed_query(engine, query, kAskQueryWait);
  const auto began = std::chrono::steady_clock::now();
  auto embedded = embed_query(engine, query, kFindQueryWait);
  // A failure that took about the whole wait is the wait running out; a
  // refused connection fails at once.
  const auto most_of_the_wait = std::chrono::milliseconds(kFindQueryWait) * 9 / 10;
  const bool ran_out = std::holds_alternative<std::string>(embedded) && !engine.builtin &&
                       std::chrono::steady_clock::now() - began >= most_of_the_wait;
  std::lock_guard guard(store.meaning_error_lock);
  // A quick failure changes nothing here; only a vector clears the record.
  if (ran_out) store.find_wait_ran_out = std::chrono::steady_clock::now();
  else if (std::holds_alternative<MeaningVector>(embedded)) store.find_wait_ran_out.reset();
  return embedded;
}

// None when there is no engine or a find may not ask the server yet; none
// too when the query got no vector or its rows could not be read, and then
// `failed` holds why.
std::optional<Scoring> score_query(SearchStore& store, std::string_view query, bool keep_vectors,
                                   std::optional<StoreGuard>& guard, QueryWait wait,
                                   std::optional<std::string>& failed) {
  Scoring scoring;
  scoring.engine = current_meaning_engine(store);
  if (!scoring.engine) return std::nullopt;
  if (wait == QueryWait::ForAFind && !scoring.engine->builtin && !find_may_ask(store)) return std::nullopt;
  auto embedded = embed_for(store, *scoring.engine, query, wait);
  if (auto* why = std::get_if<std::string>(&embedded)) {
    set_meaning_error(store, *why);
    failed = *why;
    return std::nullopt;
  }
  // Cleared before the first stage, which may set a message of its own when the vectors do not
  // load.
  set_meaning_error(store, std::nullopt);
  const MeaningVector& vector = std::get<MeaningVector>(embedded);
  const std::vector<Candidate> candidates = first_stage(store, vector);

  // Taken only after the embedding and the first stage, so a slow model server does not hold up
  // the store. The guard is the caller's: on success the hold goes on through its hit loop, and
  // with the earlier returns it is still empty.
  guard.emplace(store);
  // The candidates' rows are read in key order, where neighbours share
  // pages, inside one read transaction rather than one a row; each score
  // keeps its candidate's place, which orders equal scores below.
  std::vector<std::size_t> by_key(candidates.size());
  for (std::size_t i = 0; i < by_key.size(); ++i) by_key[i] = i;
  std::sort(by_key.begin(), by_key.end(), [&candidates](std::size_t a, std::size_t b) {
    const Candidate& x = candidates[a];
    const Candidate& y = candidates[b];
    return x.file != y.file ? x.file < y.file : x.n < y.n;
  });
  // The vectors are gathered end to end in one buffer, each candidate's
  // place in it kept, and scored together once all are read.
  std::string bytes;
  bytes.reserve(candidates.size() * (vector.size() + 4));
  std::vector<std::pair<std::size_t, std::size_t>> spans(candidates.size());
  std::vector<bool> found_rows(candidates.size(), false);
  if (!candidates.empty()) {
    ReadTransaction snapshot(**guard);
    auto row = (*guard)->cached("SELECT vector FROM chunks WHERE file = ?1 AND n = ?2");
    if (!row) {
      failed = "the stored vectors could not be read: " + row.error().debug_text();
      return std::nullopt;
    }
    for (std::size_t i : by_key) {
      const Candidate& c = candidates[i];
      row->reset().bind_int(1, c.file).bind_int(2, c.n);
      auto found = row->step();
      // The row may have gone since the index was searched, so the candidate is dropped without
      // failing the search.
      if (!found || !*found) continue;
      const std::string_view blob = row->blob_view_at(0);
      // Offsets rather than views, since the buffer may move as it grows; the views are made once
      // it is complete.
      spans[i] = {bytes.size(), blob.size()};
      bytes.append(blob);
      found_rows[i] = true;
    }
  }
  std::vector<std::string_view> stored;
  std::vector<std::size_t> stored_of;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!found_rows[i]) continue;
    stored.push_back(std::string_view(bytes).substr(spans[i].first, spans[i].second));
    // With three candidates and the second missing, stored_of holds 0 and 2, which leads score 1
    // back to candidate 2.
    stored_of.push_back(i);
  }
  std::vector<float> scores(stored.size());
  exact_scores(vector, stored, scores);
  for (std::size_t k = 0; k < stored.size(); ++k) {
    const Candidate& c = candidates[stored_of[k]];
    Scored s{c.file, c.n, scores[k], {}};
    if (keep_vectors) s.vector = std::string(stored[k]);
    scoring.kept.push_back(std::move(s));
  }
  // strong_order ranks NaN too, where a plain comparison would give the sort no valid order.
  std::stable_sort(scoring.kept.begin(), scoring.kept.end(), [](const Scored& a, const Scored& b) {
    return std::strong_order(a.score, b.score) > 0;
  });
  if (!scoring.kept.empty()) {
    const float cut = meaning_cut(*scoring.engine, scoring.kept.front().score);
    // The negated test also drops a NaN score, which s.score < cut would keep.
    std::erase_if(scoring.kept, [cut](const Scored& s) { return !(s.score >= cut); });
  }
  return scoring;
}

std::vector<KeyRange> withheld_ranges(SearchStore& store) {
  std::lock_guard guard(store.withheld_lock);
  std::vector<KeyRange> ranges;
  for (const std::string& folder : store.withheld_folders) ranges.push_back(path_range_keys(folder));
  return ranges;
}

struct FileEntry {
  bool left_out = true;
  std::string shown;
  std::string stored;
};

// Looks up and caches the file's path; left out when missing, unreadable or
// under a withheld folder.
const FileEntry& file_entry(StoreConnection& c, std::int64_t file, const std::vector<KeyRange>& withheld,
                            std::unordered_map<std::int64_t, FileEntry>& cache) {
  auto known = cache.find(file);
  if (known != cache.end()) return known->second;
  FileEntry entry;
  if (auto row = c.cached("SELECT path FROM files WHERE id = ?1")) {
    row->bind_int(1, file);
    if (auto found = row->step(); found && *found) {
      std::string path = row->text_at(0);
      const bool withheld_path = std::any_of(withheld.begin(), withheld.end(), [&](const KeyRange& r) {
        return path > r.low && path < r.high;
      });
      if (!withheld_path) {
        entry.left_out = false;
        // Hits and scope tests use the shown path; the stored one keeps the prefix for the
        // fallback in read_passages.
        entry.shown = path.starts_with("git:") ? path.substr(4) : path;
        entry.stored = std::move(path);
      }
    }
  }
  // A file left out is kept too, so its other passages cost no second lookup. References into an
  // unordered_map survive later insertions, so the caller's entry stays valid.
  return cache.emplace(file, std::move(entry)).first->second;
}

struct FilePassagesSlot {
  // Shared with the hits of the file, so passages filled in for a later hit appear in the lists of
  // earlier ones.
  std::shared_ptr<PassageList> list;
  bool lazy = false;
};

FilePassagesSlot read_passages(StoreConnection& c, std::int64_t file, const std::string& stored_path) {
  FilePassagesSlot slot;
  slot.list = std::make_shared<PassageList>();
  std::int64_t count = 0;
  if (auto row = c.cached("SELECT count(*) FROM chunks WHERE file = ?1 AND passage IS NOT NULL")) {
    row->bind_int(1, file);
    if (auto found = row->step(); found && *found) count = row->int_at(0);
  }
  // 1,025 passages give a list of that many empty entries, filled around each hit by fill_around;
  // 1,024 are still read in full.
  if (count > kLazyPassages) {
    slot.list->resize(static_cast<std::size_t>(count));
    slot.lazy = true;
    return slot;
  }
  // A hit's n is used as an index into this list, hence the order by n.
  if (auto rows = c.cached(
          "SELECT passage, coalesce(heading, '') FROM chunks WHERE file = ?1 AND passage IS NOT NULL ORDER BY n")) {
    rows->bind_int(1, file);
    while (true) {
      auto found = rows->step();
      if (!found || !*found) break;
      slot.list->push_back(Passage{rows->text_at(0), rows->text_at(1), false});
    }
  }
  if (slot.list->empty()) {
    if (auto row = c.cached("SELECT body FROM text WHERE rowid = ?1")) {
      row->bind_int(1, file);
      if (auto found = row->step(); found && *found)
        *slot.list = stored_passages_of_text(row->text_view_at(0), stored_path);
    }
  }
  return slot;
}

bool fill_around(StoreConnection& c, std::int64_t file, std::uint64_t n, PassageList& list) {
  auto rows = c.cached(
      "SELECT n, passage, coalesce(heading, '') FROM chunks WHERE file = ?1 AND n BETWEEN ?2 AND ?3 AND passage IS "
      "NOT NULL");
  if (!rows) return false;
  // For n = 5 this reads 4 to 6. n = 0 starts at 0, because n - 1 would wrap.
  rows->bind_int(1, file).bind_int(2, static_cast<std::int64_t>(n == 0 ? 0 : n - 1)).bind_int(
      3, static_cast<std::int64_t>(n + 1));
  while (true) {
    auto found = rows->step();
    if (!found || !*found) break;
    const auto at = static_cast<std::uint64_t>(rows->int_at(0));
    if (at < list.size()) list[at] = Passage{rows->text_at(1), rows->text_at(2), false};
  }
  return true;
}

// The per-hit loop shared by both searches.
struct HitLoop {
  StoreConnection& connection;
  std::vector<KeyRange> withheld;
  std::unordered_map<std::int64_t, FileEntry> files;
  std::unordered_map<std::int64_t, FilePassagesSlot> passages;

  // The file's passages, read on its first arrival; none when the entry
  // is to be dropped.
  const FilePassagesSlot* passages_for(std::int64_t file, std::uint64_t n, const FileEntry& entry) {
    auto known = passages.find(file);
    if (known == passages.end()) known = passages.emplace(file, read_passages(connection, file, entry.stored)).first;
    FilePassagesSlot& slot = known->second;
    // A long file is filled in on each hit, not just the first, since its hits may lie far apart.
    if (slot.lazy && !fill_around(connection, file, n, *slot.list)) return nullptr;
    if (n >= slot.list->size()) return nullptr;
    return &slot;
  }
};

bool within_scope(const std::optional<std::string>& scope, const std::string& shown) {
  // The shown path is tested, so a history entry counts by the path behind its prefix.
  return !scope || path_lies_in(shown, *scope);
}

}  // namespace

std::shared_ptr<MeaningEngine> current_meaning_engine(SearchStore& store) {
  std::lock_guard guard(store.meaning_engine_lock);
  if (!store.meaning_on.load()) return nullptr;
  return store.meaning_engine;
}

float meaning_cut(const MeaningEngine& engine, float best) {
  const bool e5 = engine.builtin || engine.server.model.find("e5") != std::string::npos;
  // For e5 the floor is about 0.77 and the margin 0.1, otherwise 0.45 and 0.15. A best e5 score of
  // 0.90 cuts at 0.80; one of 0.80 would cut at 0.70 and gets the floor instead, and a best below
  // the floor leaves no hits.
  const float floor = std::bit_cast<float>(e5 ? 0x3F451EB8U : 0x3EE66666U);
  const float margin = std::bit_cast<float>(e5 ? 0x3DCCCCCDU : 0x3E19999AU);
  const float lowered = best - margin;
  // A NaN best can sort first, and no score would pass a NaN cut.
  if (std::isnan(lowered)) return floor;
  return std::max(lowered, floor);
}

bool is_translation_file(std::string_view path) {
  const auto parts = path_components(path);
  if (parts.empty()) return false;
  const std::string_view name = parts.back();
  if (name == "." || name == "..") return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string ext = lower_case(name.substr(dot + 1));
  for (const char* always : {"po", "pot", "xlf", "arb", "resx", "xliff", "strings", "stringsdict"})
    if (ext == always) return true;
  bool by_folder = false;
  for (const char* maybe : {"ts", "js", "yml", "json", "yaml", "toml", "properties"})
    if (ext == maybe) by_folder = true;
  // These extensions are common outside translations, so the direct parent decides:
  // locales/en.json counts, locales/en/app.json does not.
  if (!by_folder || parts.size() < 2) return false;
  const std::string folder = lower_case(parts[parts.size() - 2]);
  for (const char* known : {"i18n", "l10n", "lang", "langs", "locale", "locales", "strings", "messages", "languages",
                            "translations"})
    if (folder == known) return true;
  return false;
}

AskHits search_by_meaning(SearchStore& store, std::string_view query, const std::optional<std::string>& scope,
                          SimilarFiles* similar, FileCounts& counts) {
  std::optional<StoreGuard> guard;
  AskHits result;
  auto scoring = score_query(store, query, similar != nullptr, guard, QueryWait::ForAsk, result.failed);
  if (!scoring) return result;
  HitLoop loop{**guard, withheld_ranges(store), {}, {}};
  struct Accepted {
    std::int64_t file;
    MeaningHit hit;
    std::string vector;
  };
  std::vector<Accepted> accepted;
  const auto count_key = [&](const std::string& shown) -> FileCounts::iterator {
    // Walked with same_path rather than looked up, so spellings it takes as equal share one count.
    // The counts are the caller's, so files from an earlier call keep using up the limits.
    for (auto it = counts.begin(); it != counts.end(); ++it)
      if (same_path(it->first, shown)) return it;
    return counts.end();
  };
  for (Scored& s : scoring->kept) {
    // Sixteen files of four would make 64, so this limit can end the loop first.
    if (accepted.size() >= kMostAskHits) break;
    const FileEntry& entry = file_entry(loop.connection, s.file, loop.withheld, loop.files);
    // Near-duplicates are folded before the limits are counted, so they use up none of their
    // file's places. A passage is compared only with accepted hits of other files, which score at
    // least as high.
    if (similar != nullptr) {
      if (entry.left_out) continue;
      bool folded = false;
      for (const Accepted& a : accepted) {
        if (a.file == s.file) continue;
        const auto cosine = int8_cosine(s.vector, a.vector);
        if (cosine && *cosine > kNearDuplicate) {
          (*similar)[a.hit.path].insert(entry.shown);
          folded = true;
          break;
        }
      }
      if (folded) continue;
    }
    if (entry.left_out) continue;
    if (!within_scope(scope, entry.shown)) continue;
    if (is_translation_file(entry.shown)) continue;
    auto counted = count_key(entry.shown);
    if (counted == counts.end()) {
      // A new file is passed over, but the loop goes on: later passages of the files counted
      // already may still fit.
      if (counts.size() >= kMostAskFiles) continue;
      counted = counts.emplace(entry.shown, 0).first;
    }
    // The fifth passage brings the count to 5 and is refused, so the count can end above the hits
    // given.
    if (++counted->second > kMostPerFile) continue;
    const FilePassagesSlot* slot = loop.passages_for(s.file, s.n, entry);
    if (slot == nullptr) continue;
    accepted.push_back(Accepted{s.file, MeaningHit{entry.shown, s.n, s.score, slot->list}, std::move(s.vector)});
  }
  result.hits.reserve(accepted.size());
  for (Accepted& a : accepted) result.hits.push_back(std::move(a.hit));
  return result;
}

std::vector<MeaningHit> find_about_files(SearchStore& store, std::string_view query, std::uint64_t limit,
                                         const std::optional<std::string>& scope) {
  if (limit == 0) return {};
  std::optional<StoreGuard> guard;
  std::optional<std::string> failed;  // the store's meaning error tells the find
  auto scoring = score_query(store, query, false, guard, QueryWait::ForAFind, failed);
  if (!scoring) return {};
  struct Grouped {
    std::int64_t file;
    std::uint32_t best_n;
    float best;
    std::uint64_t count;
    float rank = 0;
  };
  std::vector<Grouped> grouped;
  std::unordered_map<std::int64_t, std::size_t> at;
  for (const Scored& s : scoring->kept) {
    // The scores run best first, so a file's first passage is its best and the rest only raise the
    // count.
    auto [it, fresh] = at.emplace(s.file, grouped.size());
    if (fresh) grouped.push_back(Grouped{s.file, s.n, s.score, 1});
    else ++grouped[it->second].count;
  }
  for (Grouped& g : grouped) {
    // Each further passage adds 0.005, up to four: three passages with a best of 0.80 rank at
    // 0.81, ahead of a lone one at 0.805. The count starts at 1, so the subtraction cannot wrap.
    const float bonus = 0.005F * static_cast<float>(std::min<std::uint64_t>(g.count - 1, 4));
    g.rank = g.best + bonus;
  }
  // File ids are distinct here, so equal ranks still get one fixed order.
  std::sort(grouped.begin(), grouped.end(), [](const Grouped& a, const Grouped& b) {
    const auto order = std::strong_order(a.rank, b.rank);
    if (order != 0) return order > 0;
    return a.file < b.file;
  });
  HitLoop loop{**guard, withheld_ranges(store), {}, {}};
  std::vector<MeaningHit> hits;
  for (const Grouped& g : grouped) {
    // Counted in accepted hits, so files withheld or out of scope do not eat into the limit.
    if (hits.size() >= limit) break;
    const FileEntry& entry = file_entry(loop.connection, g.file, loop.withheld, loop.files);
    if (entry.left_out || !within_scope(scope, entry.shown)) continue;
    const FilePassagesSlot* slot = loop.passages_for(g.file, g.best_n, entry);
    if (slot == nullptr) continue;
    // The score given is the rank with its bonus, where search_by_meaning gives the bare score.
    hits.push_back(MeaningHit{entry.shown, g.best_n, g.rank, slot->list});
  }
  return hits;
}

}  // namespace quendral
