/*
 * Turns a decoded request into its reply. dispatch_request picks the branch for the request's
 * type, and the branch calls the index, the store or the chat model and copies the outcome into
 * reply types. The store pointer may be null, so handlers test it before use and then mostly
 * answer with an absent, empty or zero result. An empty optional is different: it ends the
 * connection without a reply. Ask pieces and answer_name_search write to the connection from here;
 * the other replies are returned for the caller to write.
 */
#include "core/helper/dispatch.h"

#include <mutex>
#include <type_traits>
#include <variant>

#include "core/helper/ask_passages.h"
#include "core/helper/connection.h"
#include "core/helper/document_server.h"
#include "core/helper/name_search_reply.h"
#include "core/helper/store_opening.h"
#include "core/i18n/render.h"
#include "core/index/name_search.h"
#include "core/meaning/chat_lifecycle.h"
#include "core/models/builtin_models.h"
#include "core/models/chat_model.h"
#include "core/models/model_stores.h"
#include "core/indexer/index_pass.h"
#include "core/store/chess_positions.h"
#include "core/store/find_request.h"
#include "core/store/forget_everything.h"
#include "core/store/long_files_cost.h"
#include "core/store/meaning_search.h"
#include "core/store/status_counts.h"
#include "core/store/store_sizes.h"
#include "core/helper/transcription_worker.h"
#include "core/store/transcripts.h"

namespace quendral::helper {
namespace {

// The helper's side of an ask: every piece, empty ones too, is one line on
// the asking connection; a line that cannot be written ends the answer and
// the connection, with no closing reply.
std::optional<Reply> ask_reply(const Request::Ask& request, int write_fd) {
  const BuiltinModel* model = builtin_model(request.model);
  // An Answered with text carries the reason an ask failed; one without text closes an answer that
  // succeeded. An unknown model is therefore a normal reply and keeps the connection.
  if (model == nullptr) return Reply{Reply::Answered{"no built-in model " + request.model}};
  bool broken = false;
  const auto send_answer_piece = [&](std::string_view text) {
    // The flag is never reset: after one failed write each later call returns false too, even if
    // its own write went through.
    if (!write_reply_line(write_fd, Reply{Reply::Piece{std::string(text)}})) broken = true;
    return !broken;
  };
  std::vector<AskTurn> earlier;
  for (const auto& turn : request.earlier) earlier.push_back(AskTurn{turn.question, turn.answer});
  std::vector<AskSource> sources;
  for (const auto& source : request.sources) sources.push_back(AskSource{source.path, source.text});
  auto answered = answer_with_builtin_model(*model, request.cpu, request.think, earlier, request.question, sources,
                                            send_answer_piece);
  // Tested before the model's own result, because a peer that could not take a piece gets no error
  // reply either, whatever the model returned.
  if (broken) return std::nullopt;
  if (!answered) return Reply{Reply::Answered{render(answered.error())}};
  return Reply{Reply::Answered{}};
}

// An absent scope stays absent instead of becoming an empty string, so the searches can tell no
// scope from a scope.
std::optional<std::string> scope_text(const std::optional<std::filesystem::path>& scope) {
  if (!scope) return std::nullopt;
  return scope->string();
}

Hit to_hit(const SearchHit& hit) { return Hit{hit.path, hit.is_dir, hit.snippet, hit.similar}; }

Group to_group(const FindGroup& group) {
  Group out;
  out.total = group.total;
  for (const SearchHit& hit : group.hits) out.hits.push_back(to_hit(hit));
  return out;
}

Off to_off(const FindOff& off) {
  // The reason crosses from one enum to the other by its number, so both must list their reasons
  // in the same order; a reason inserted into only one of them would shift the ones after it.
  Off out = Off::of(static_cast<Off::Reason>(static_cast<int>(off.reason)));
  // The detail is a folder for NotRead and plain text for the other reasons; find_off_text reads
  // it back from the same two fields. A missing detail becomes an empty one.
  if (off.reason == FindOffReason::NotRead) out.folder = off.detail.value_or("");
  else out.text = off.detail.value_or("");
  return out;
}

Reply search_reply(HelperState& state, const Request::Search& search) {
  const auto scope = scope_text(search.scope);
  // The index gets a view into the local scope string, which therefore has to live until the call
  // returns. answer_name_search makes the same call with the same arguments; a change to one
  // belongs in both, or the two ways of answering a search drift apart.
  NameResults found = handle_name_search(
      state.name_index->index, search.query,
      scope ? std::optional<std::string_view>(*scope) : std::nullopt, search.max);
  Results results;
  results.total = found.total;
  results.micros = found.micros;
  results.hits.reserve(found.hits.size());
  for (SearchHit& hit : found.hits)
    results.hits.push_back(Hit{std::move(hit.path), hit.is_dir, std::move(hit.snippet), hit.similar});
  return Reply{std::move(results)};
}

Reply find_reply(HelperState& state, const Request::Find& find) {
  // The query kind is carried over by its number, as the reason is in to_off, so the two enums
  // have to keep the same order.
  FindRequest request{find.query, scope_text(find.scope), static_cast<QueryKind>(static_cast<int>(find.kind)),
                      find.rows, find.about_later};
  // Without a store the find still runs: the TextOff reason stands in the store's place, and the
  // name index and the model stores can still be searched.
  StoreOrOff store = state.store ? StoreOrOff(state.store.get()) : StoreOrOff(FindOff{FindOffReason::TextOff, {}});
  FindSources sources;
  sources.model_files = [](std::string_view text, const std::optional<std::string>& scope, std::uint64_t rows) {
    return search_model_stores(text, scope ? std::optional<std::filesystem::path>(*scope) : std::nullopt, rows);
  };
  // The source for files about the query is set only when there is a store to search; otherwise it
  // stays unset. The lambda keeps a bare pointer to the store, which is enough because sources
  // does not outlive this call.
  if (state.store) {
    SearchStore* searched = state.store.get();
    sources.about_files = [searched](std::string_view text, std::int64_t limit,
                                     const std::optional<std::string>& scope) {
      std::vector<MeaningFound> found;
      // A negative limit means no limit: -1 becomes UINT64_MAX, while 20 stays 20. A bare cast
      // would give other negative limits merely huge values.
      const std::uint64_t rows = limit < 0 ? UINT64_MAX : static_cast<std::uint64_t>(limit);
      for (quendral::MeaningHit& hit : find_about_files(*searched, text, rows, scope))
        found.push_back(MeaningFound{std::move(hit.path), hit.score, (*hit.passages)[hit.n].text});
      return found;
    };
  }
  const FindAnswer answer = handle_find(state.name_index->index, store, *state.roots, request, sources);
  Found found;
  found.names = to_group(answer.names);
  found.in_files = to_group(answer.in_files);
  found.about = to_group(answer.about);
  found.history = to_group(answer.history);
  for (const FindOff& off : answer.off) found.off.push_back(to_off(off));
  found.about_later = answer.about_later;
  return Reply{std::move(found)};
}

Reply size_reply(HelperState& state, const Request::Size& size) {
  Reply::Size out;
  // The size stays absent without a store or a summary for the folder, which is not the same as 0
  // bytes in 0 files: folder_size_lookup returns nothing for an absent size but would take zeros
  // as a real figure.
  if (state.store) {
    if (const auto summary = folder_store_summary(*state.store, size.path.string()))
      out.size = Reply::Size::Figures{static_cast<std::uint64_t>(summary->bytes),
                                      static_cast<std::uint64_t>(summary->files), summary->index_time};
  }
  return Reply{out};
}

void empty_status_cache(HelperState& state) {
  // The lock is needed because connections run on threads of their own and share this cache.
  // Dropping the counts keeps the next status from being served figures taken before the change.
  std::lock_guard guard(state.status_cache->lock);
  state.status_cache->counts.reset();
}

Reply transcript_reply(HelperState& state, const Request::Transcript& request) {
  Reply::Transcript out;
  if (state.store) {
    if (auto stored = transcript_of_path(*state.store, request.path.string())) {
      Transcript t;
      t.text = std::move(stored->text);
      t.finished = stored->finished;
      t.failed = stored->failed;
      // Clamped before the cast, since a stored -1 would otherwise turn into 18446744073709551615.
      // The length below is treated alike, but stays absent when the store has none, so an unknown
      // length is not shown as 0.
      t.done = static_cast<std::uint64_t>(std::max<std::int64_t>(stored->done, 0));
      if (stored->length) t.length = static_cast<std::uint64_t>(std::max<std::int64_t>(*stored->length, 0));
      t.place = stored->place;
      out.transcript = std::move(t);
    }
  }
  return Reply{std::move(out)};
}

Reply games_reply(HelperState& state, const Request::Positions& request) {
  Reply::Games out;
  if (state.store) {
    if (auto games = positions_search(*state.store, request.hash, request.max)) {
      // Makes the list present before it is filled, so a search that found no game gives an empty
      // list, while a missing store or a failed search leaves it absent.
      out.games.emplace();
      for (PositionGame& g : *games) out.games->push_back(Reply::Games::Game{std::move(g.path), g.game});
    }
  }
  return Reply{std::move(out)};
}

std::optional<Reply> transcribe_reply(HelperState& state, const Request::Transcribe& request) {
  // Without a store nothing can be queued: the walk of the folders is not
  // made at all (a request for "/" would otherwise list the whole disk).
  if (!state.store) return Reply{Reply::Transcribing{0}};
  std::vector<std::string> paths;
  for (const auto& p : request.paths) paths.push_back(p.string());
  const TranscriptionPlan plan = queue_transcriptions(paths, state.recording_facts);
  auto queued = store_transcribe_request(state.store.get(), std::uint64_t{0}, plan.files);
  // A store that fails to take the request ends the connection without a reply; only a helper
  // without a store answers 0 for that reason.
  if (!queued) return std::nullopt;
  return Reply{Reply::Transcribing{*queued}};
}

// What the store would gain and give back under the rule asked about, the
// files no document reader takes counted as plain text; none without a
// store or when its rows cannot be read. It walks every plain file's row on
// this connection's thread, never the accept loop's.
Reply long_files_reply(HelperState& state, const Request::LongFiles& request) {
  Reply::LongFiles out;
  if (!state.store) return Reply{out};
  LongFilesRule rule;
  rule.everything = request.rule.everything;
  for (const auto& folder : request.rule.whole) rule.whole.push_back(folder.string());
  for (const auto& folder : request.rule.sample) rule.sample.push_back(folder.string());
  // The six figures are passed by position, so their order here must follow the order of Cost's
  // fields.
  if (const auto cost = long_files_cost(rule, *state.store, read_as_plain_text))
    out.cost = Cost{cost->files, cost->passages, cost->bytes, cost->read, cost->back, cost->freed};
  return Reply{out};
}

}  // namespace

bool answer_name_search(HelperState& state, const Request::Search& search, int write_fd) {
  const auto scope = scope_text(search.scope);
  const NameResults found = handle_name_search(
      state.name_index->index, search.query,
      scope ? std::optional<std::string_view>(*scope) : std::nullopt, search.max);
  std::string line;
  write_name_search_reply(found, line);
  // send_reply_text sends the line as it stands, so the newline that ends the reply has to be
  // added here.
  line.push_back('\n');
  return send_reply_text(write_fd, line).ok();
}

std::atomic<bool>& transcription_paused() {
  // One flag for the whole process, made on the first call. It is atomic because connection
  // threads write it while the transcription worker reads it.
  static std::atomic<bool> paused{false};
  return paused;
}

// The figures are read one after another, not under one lock, so a status taken while indexing
// runs may mix values from slightly different moments.
Status compose_status(HelperState& state) {
  Status status;
  status.state = state.name_index->state.load();
  status.len = live_entry_count(state.name_index->index);
  status.unwatched = state.name_index->unwatched_folders.load();
  status.late = state.name_index->rescan_seconds.load();
  status.settings = state.settings_read;
  // Called without a store too, with a null pointer, so index_status_counts has to cope with one.
  const IndexCounts counts = index_status_counts(state.store.get(), *state.status_cache);
  status.texts = counts.texts;
  status.meaning_pending = counts.meaning_pending;
  status.meaning_done = counts.meaning_done;
  status.meaning_changing = counts.meaning_changing;
  status.meaning_passages = counts.meaning_passages;
  for (const RootEntry& root : counts.roots) {
    RootSummary summary;
    summary.folder = root.folder;
    if (root.location) summary.on_disk = *root.location;
    // Negative totals are shown as 0; cast directly they would become enormous unsigned numbers.
    summary.bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(root.totals.bytes, 0));
    summary.files = static_cast<std::uint64_t>(std::max<std::int64_t>(root.totals.files, 0));
    status.roots.push_back(std::move(summary));
  }
  for (const ToolPresence& tool : counts.tools) status.tools.push_back(ToolFound{tool.name, tool.present});
  status.tika = tika_service_state(tika_server());
  if (const std::optional<ChatInfo> chat = quendral::loaded_chat_info())
    status.chat_loaded = ChatLoaded{chat->model_id, chat->on_graphics_device};
  if (SearchStore* store = state.store.get()) {
    status.pending = store->pending.load();
    status.bytes = counts.bytes;
    status.meaning = store->meaning_on.load();
    status.meaning_renewing = store->renew.load();
    status.meaning_ms_per_passage = store->ms_per_passage.load();
    status.meaning_engine = loaded_meaning_model_key(*store).value_or("");
    {
      // Each of the store's three locks is held in a block of its own, just for the copying, so
      // this function never holds two at once and cannot deadlock over their order.
      std::lock_guard guard(store->meaning_error_lock);
      status.meaning_error = store->meaning_error;
    }
    status.meaning_runs = meaning_device_state(*store);
    {
      std::lock_guard guard(store->error_lock);
      status.error = store->error;
    }
    // This is the store's own pause flag; the one behind transcription_paused() is separate.
    status.paused = store->paused.load();
    {
      std::lock_guard guard(store->clouds_lock);
      for (const CloudPlace& cloud : store->clouds) status.clouds.push_back(CloudFolder{cloud.service, cloud.folder});
    }
    status.transcripts = transcript_counts(*store);
  } else {
    // Without a store the error field tells why there is none, and the store's other fields keep
    // their defaults.
    status.error = state.store_problem;
  }
  return status;
}

std::optional<Reply> dispatch_request(HelperState& state, Request request, int write_fd) {
  return std::visit(
      [&](auto& r) -> std::optional<Reply> {
        using T = std::decay_t<decltype(r)>;
        // r is a reference, so its type must be decayed first; otherwise none of these comparisons
        // would match.
        if constexpr (std::is_same_v<T, Request::Hello>) {
          return std::nullopt;  // answered by the connection itself
        } else if constexpr (std::is_same_v<T, Request::Search>) {
          return search_reply(state, r);
        } else if constexpr (std::is_same_v<T, Request::Find>) {
          return find_reply(state, r);
        } else if constexpr (std::is_same_v<T, Request::Status>) {
          return Reply{compose_status(state)};
        } else if constexpr (std::is_same_v<T, Request::Passages>) {
          Reply::Passages out;
          if (state.store) out = handle_passages_request(*state.store, r.query, scope_text(r.scope), r.bytes);
          return Reply{std::move(out)};
        } else if constexpr (std::is_same_v<T, Request::Size>) {
          return size_reply(state, r);
        } else if constexpr (std::is_same_v<T, Request::IndexNow>) {
          // Only raises a flag: Done means the wish was noted, not that an indexing pass has
          // finished.
          if (state.store) state.store->index_now = true;
          empty_status_cache(state);
          return Reply{Reply::Done{}};
        } else if constexpr (std::is_same_v<T, Request::Forget>) {
          // A failed forget ends the connection without a reply and leaves the cached counts
          // alone; with no store there is nothing to forget and the answer is Done.
          if (state.store && !forget_everything(*state.store)) return std::nullopt;
          empty_status_cache(state);
          return Reply{Reply::Done{}};
        } else if constexpr (std::is_same_v<T, Request::Restart>) {
          state.leaving->exchange(true);
          return Reply{Reply::Done{}};
        } else if constexpr (std::is_same_v<T, Request::Ask>) {
          // Only the built-in chat models answer inside the helper.
          return ask_reply(r, write_fd);
        } else if constexpr (std::is_same_v<T, Request::Unload>) {
          unload_chat_model();
          return Reply{Reply::Done{}};
        } else if constexpr (std::is_same_v<T, Request::Transcribe>) {
          return transcribe_reply(state, r);
        } else if constexpr (std::is_same_v<T, Request::TranscribePause>) {
          // Stored before the unfinished transcripts are dropped, and kept even if dropping them
          // fails and the connection ends without a reply.
          transcription_paused() = r.pause;
          if (r.stop && state.store && !drop_unfinished_transcripts(*state.store)) return std::nullopt;
          return Reply{Reply::Done{}};
        } else if constexpr (std::is_same_v<T, Request::Transcript>) {
          return transcript_reply(state, r);
        } else if constexpr (std::is_same_v<T, Request::Positions>) {
          return games_reply(state, r);
        } else {
          // A request type added to the variant without a branch above lands here and stops the
          // build instead of being handled as long files.
          static_assert(std::is_same_v<T, Request::LongFiles>);
          return long_files_reply(state, r);
        }
      },
      request.value);
}

}  // namespace quendral::helper
