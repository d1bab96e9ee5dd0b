/*
 * Turns passages into quantized vectors and stores them as chunk rows, keeping each file's
 * `embedded` mark in step with those rows. embed_round starts a producer thread and takes its
 * batches one by one: short files gather until a flush sends them through embed_pending and
 * after_request, while a file flagged too long goes through embed_long_file. Either way the mark
 * is set through set_embedded_if_unchanged, so work on a file whose row has since changed is
 * dropped. A long file's rows sit under its negated id until end_long_file moves them over or
 * deletes them.
 */
#include "core/indexer/passage_vectors.h"

#include <algorithm>
#include <thread>
#include <variant>

#include "core/base/try.h"
#include "core/indexer/index_error_log.h"
#include "core/indexer/reading_pass.h"
#include "core/meaning/query_embedding.h"
#include "core/store/sign_index.h"
#include "core/store/vector_commit.h"

namespace quendral {

namespace {

using Clock = std::chrono::steady_clock;

// Inputs gathered before a request goes: more than 63 of them.
constexpr std::size_t kRequestInputs = 64;
// Passages of a long file embedded and written at a time.
constexpr std::size_t kPortionPassages = 64;

void clear_meaning_error(SearchStore& store) {
  std::lock_guard guard(store.meaning_error_lock);
  store.meaning_error.reset();
}

// The caller must keep from + count within `vectors`; nothing here checks it. The callers test the
// answer with one_vector_each first.
std::vector<std::string> quantized(const std::vector<MeaningVector>& vectors, std::size_t from, std::size_t count) {
  std::vector<std::string> blobs;
  blobs.reserve(count);
  for (std::size_t i = from; i < from + count; ++i) blobs.push_back(quantize_vector(vectors[i]));
  return blobs;
}

// What went wrong with an answer that came: the server's words, or the
// count that did not match.
std::string answer_fault(const EmbedResult& result, std::size_t asked) {
  // `asked` only goes into the last message; an engine error is passed on in its own words.
  if (const auto* error = std::get_if<EmbedError>(&result)) return error->message;
  const std::size_t got = std::get<std::vector<MeaningVector>>(result).size();
  if (got == 0) return "no vectors in the answer";
  return "the answer holds " + std::to_string(got) + " vectors for " + std::to_string(asked) + " passages";
}

// Tells a fault of the engine itself, which ends the round, from one that is laid at a single
// file's door.
bool unusable(const EmbedResult& result) {
  const auto* error = std::get_if<EmbedError>(&result);
  return error && error->kind == EmbedError::Kind::Unusable;
}

// Vectors are paired with passages by position alone, so an answer of any other length cannot be
// matched up and counts as a failure.
bool one_vector_each(const EmbedResult& result, std::size_t asked) {
  const auto* vectors = std::get_if<std::vector<MeaningVector>>(&result);
  return vectors && vectors->size() == asked;
}

// `n` is the passage's place in its file, counted from 0. `file` is negative while a long file's
// attempt is under way.
Status insert_chunk(StoreConnection& c, std::int64_t file, std::size_t n, const std::string& vector,
                    const Passage& passage) {
  auto insert =
      c.cached("INSERT INTO chunks(file, n, vector, passage, heading, starts) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!insert) return insert.error();
  insert->bind_int(1, file).bind_int(2, static_cast<std::int64_t>(n)).bind_blob(3, vector);
  insert->bind_text(4, passage.text).bind_text(5, passage.heading).bind_int(6, passage.starts ? 1 : 0);
  return insert->run();
}

Status delete_chunks(StoreConnection& c, std::int64_t file) {
  auto drop = c.cached("DELETE FROM chunks WHERE file = ?1");
  if (!drop) return drop.error();
  return drop->bind_int(1, file).run();
}

// A file's vectors in one transaction with its mark; nothing at all when
// the file changed since it was chosen (it comes round again).
Status write_file_vectors(SearchStore& store, const PassageBatch& batch, std::vector<std::string> vectors) {
  auto connection = lock_store(store);
  const PassageJob& file = batch.job;
  bool changed = false;
  // `vectors` is not moved into the index change, because the body still reads it to write the
  // rows.
  Status written = in_vector_transaction(
      store, *connection, SignIndexChange::set_file(file.file_id, vectors, true), [&](StoreConnection& c) -> Status {
        // The mark goes first, so a changed file is found out before its old rows are touched. The
        // empty inner optional sets `partial` to NULL, whereas std::nullopt would leave that
        // column alone.
        if (!TRY(set_embedded_if_unchanged(c, file, 1, std::optional<std::int64_t>()))) {
          changed = true;
          return Error::message("store.changed_meanwhile");
        }
        TRY(delete_chunks(c, file.file_id));
        // An empty `vectors` is allowed: the old rows go, none are written and the file is still
        // marked 1.
        for (std::size_t n = 0; n < vectors.size(); ++n) TRY(insert_chunk(c, file.file_id, n, vectors[n], batch.passages[n]));
        return {};
      });
  // The error returned above only serves to leave the transaction; for the caller a changed file
  // is no failure.
  if (changed) return {};
  return written;
}

// Sets the mark to 0 and leaves old rows and `partial` as they are. A file that changed meanwhile
// is passed over silently.
Status mark_refused(SearchStore& store, const PassageJob& file) {
  auto connection = lock_store(store);
  auto marked = set_embedded_if_unchanged(*connection, file, 0, std::nullopt);
  if (!marked) return marked.error();
  return {};
}

enum class ListEnd { Done, Stopped };

// One request for every pending file; when its answer does not fit, a
// request a file, so that one refused text costs only its own file.
Result<ListEnd> embed_pending(SearchStore& store, const MeaningEngine& engine, const std::vector<PassageBatch>& pending) {
  if (pending.empty()) return ListEnd::Done;
  std::vector<std::string> inputs;
  // The texts of all files are laid end to end in the order of `pending`, and `at` below walks the
  // answer in the same order. Files with 10, 30 and 30 passages make 70 inputs and take their
  // vectors from 0, 10 and 40.
  for (const PassageBatch& batch : pending) inputs.insert(inputs.end(), batch.inputs.begin(), batch.inputs.end());
  const EmbedResult together = embed_passages(engine, inputs);
  if (one_vector_each(together, inputs.size())) {
    clear_meaning_error(store);
    const auto& vectors = std::get<std::vector<MeaningVector>>(together);
    std::size_t at = 0;
    for (const PassageBatch& batch : pending) {
      TRY(write_file_vectors(store, batch, quantized(vectors, at, batch.inputs.size())));
      at += batch.inputs.size();
    }
    return ListEnd::Done;
  }
  // Asking file by file would not help here. The error is noted under the first file's path, and
  // no file's mark is touched, so none is blamed for the engine.
  if (unusable(together)) {
    record_meaning_error(store, pending.front().job.path, answer_fault(together, inputs.size()));
    return ListEnd::Stopped;
  }
  for (const PassageBatch& batch : pending) {
    // With a single file pending, the request for it alone would be the one just made, so its
    // answer is used again.
    const EmbedResult alone = pending.size() == 1 ? together : embed_passages(engine, batch.inputs);
    if (one_vector_each(alone, batch.inputs.size())) {
      clear_meaning_error(store);
      TRY(write_file_vectors(store, batch, quantized(std::get<std::vector<MeaningVector>>(alone), 0, batch.inputs.size())));
      continue;
    }
    record_meaning_error(store, batch.job.path, answer_fault(alone, batch.inputs.size()));
    // Checked before the mark, so a file is only marked refused when the engine itself still
    // works.
    if (unusable(alone)) return ListEnd::Stopped;
    TRY(mark_refused(store, batch.job));
  }
  return ListEnd::Done;
}

// After a request: the rest, and the measured time a passage takes.
Result<bool> after_request(SearchStore& store, const MeaningEngine& engine, Clock::time_point started,
                           std::size_t inputs, const StopFlag& stop, Clock::time_point deadline) {
  if (stop_or_interrupt(store, stop)) return false;
  // `started` was set before the batches were gathered, so this covers waiting for the producer
  // and writing the rows as well as the engine's answer.
  const Clock::duration elapsed = Clock::now() - started;
  // A built-in engine rests as long as it worked, any other a quarter of that. For the latter, 4 s
  // over 80 passages gives a 1 s rest, a total of 5000 ms and so 62 ms a passage.
  const Clock::duration rest = engine.builtin ? elapsed : elapsed / 4;
  const auto total = elapsed + std::min<Clock::duration>(rest, std::chrono::seconds(2));
  const auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(total).count()) /
                  std::max<std::size_t>(inputs, 1);
  rest_after_work(store, rest, stop, deadline);
  const std::uint64_t before = store.ms_per_passage.load();
  // A running average in which the new figure weighs one eighth; 0 means nothing measured yet.
  // With 100 before and 62 now, (62 + 700) / 8 gives 95.
  const std::uint64_t now = before == 0 ? ms : (ms + 7 * before) / 8;
  store.ms_per_passage = now;
  TRY(store_meta_put(store, "ms_per_passage", std::to_string(now)));
  return true;
}

// The passages of a long file as they come off the disk, embedded and
// written in portions under the file's negated id.
struct LongFileAttempt {
  SearchStore& store;
  const MeaningEngine& engine;
  const PassageJob& file;
  const StopFlag& stop;
  std::vector<Passage> portion;
  std::vector<std::string> vectors;  // every row written, for the in-memory index
  // Set together with `halted`, as is `failed`. When `halted` stands alone, the attempt ended on a
  // stop or an interrupt.
  std::optional<Error> store_error;
  std::optional<EmbedResult> failed;
  bool halted = false;

  void take(Passage passage) {
    // The callback cannot tell the reader to end, so passages that still come after a halt are
    // dropped here.
    if (halted) return;
    portion.push_back(std::move(passage));
    if (portion.size() >= kPortionPassages) embed_portion();
  }

  // Runs for each full portion, and once more from embed_long_file for a shorter last one.
  void embed_portion() {
    if (halted || portion.empty()) return;
    if (stop_or_interrupt(store, stop)) {
      halted = true;
      return;
    }
    std::vector<std::string> inputs;
    inputs.reserve(portion.size());
    for (const Passage& p : portion) inputs.push_back(passage_input_text(file.path, p));
    EmbedResult result = embed_passages(engine, inputs);
    if (!one_vector_each(result, inputs.size())) {
      failed = std::move(result);
      halted = true;
      return;
    }
    std::vector<std::string> blobs = quantized(std::get<std::vector<MeaningVector>>(result), 0, inputs.size());
    auto connection = lock_store(store);
    Status written = in_transaction(*connection, [&](StoreConnection& c) -> Status {
      // Numbering goes on from the rows already written: after two full portions `vectors` holds
      // 128, so the third starts at 128.
      for (std::size_t i = 0; i < blobs.size(); ++i)
        TRY(insert_chunk(c, -file.file_id, vectors.size() + i, blobs[i], portion[i]));
      return {};
    });
    if (!written) {
      store_error = written.error();
      halted = true;
      return;
    }
    // Added only once the transaction has succeeded, so `vectors` matches the rows under the
    // negated id and gives the right next number.
    for (std::string& blob : blobs) vectors.push_back(std::move(blob));
    portion.clear();
  }
};

struct LongFileStart {
  bool present = false;
  // True when there are no old rows or the file is marked partial; a reading cut short then still
  // embeds its last, unfilled portion.
  bool fresh = false;
  std::int64_t old_rows = 0;
};

Result<LongFileStart> begin_long_file(SearchStore& store, PassageJob& file) {
  auto connection = lock_store(store);
  // Clears what an earlier attempt may have left under the negated id, which would otherwise mix
  // with the new rows.
  TRY(delete_chunks(*connection, -file.file_id));
  auto row = connection->cached("SELECT size, modified, partial IS NOT NULL FROM files WHERE id = ?1 AND path = ?2");
  if (!row) return row.error();
  row->bind_int(1, file.file_id).bind_text(2, file.path);
  if (!TRY(row->step())) return LongFileStart{};
  // The job takes the row's present size and time, so the check at the end asks whether the file
  // changed since this attempt began, not since it was chosen.
  file.size = row->int_at(0);
  file.modified = row->int_at(1);
  const bool partial = row->int_at(2) != 0;
  auto count = connection->cached("SELECT count(*) FROM chunks WHERE file = ?1");
  if (!count) return count.error();
  count->bind_int(1, file.file_id);
  TRY(count->step());
  const std::int64_t old_rows = count->int_at(0);
  return LongFileStart{true, old_rows == 0 || partial, old_rows};
}

// Ends an attempt: the new rows take the old ones' place when `replace`,
// else they go; the file's mark is set only while it is unchanged.
Status end_long_file(SearchStore& store, const PassageJob& file, int state,
                     std::optional<std::optional<std::int64_t>> partial, bool replace,
                     std::vector<std::string> vectors) {
  auto connection = lock_store(store);
  bool changed = false;
  auto body = [&](StoreConnection& c) -> Status {
    if (!TRY(set_embedded_if_unchanged(c, file, state, partial))) {
      changed = true;
      return Error::message("store.changed_meanwhile");
    }
    if (!replace) return delete_chunks(c, -file.file_id);
    // The old rows must go before the move; afterwards both sets would share one id and the delete
    // would take the new ones too.
    TRY(delete_chunks(c, file.file_id));
    return move_chunks(c, file.file_id, -file.file_id);
  };
  // Without `replace` the file's own rows stay as they are, so the in-memory index needs no change
  // and a plain transaction will do.
  Status done = replace ? in_vector_transaction(store, *connection,
                                                SignIndexChange::set_file(file.file_id, std::move(vectors), true), body)
                        : in_transaction(*connection, body);
  if (!changed) return done;
  // The portions were committed as they came, so leaving this transaction does not remove them;
  // they are deleted separately.
  return delete_chunks(*connection, -file.file_id);
}

Status drop_attempt(SearchStore& store, const PassageJob& file) {
  auto connection = lock_store(store);
  return delete_chunks(*connection, -file.file_id);
}

// A whole file whose stored text was cut off: read again from disk and
// embedded in portions.
Result<ListEnd> embed_long_file(SearchStore& store, const MeaningEngine& engine, PassageJob file,
                                const StopFlag& stop, const TextStreamer& stream) {
  const LongFileStart start = TRY(begin_long_file(store, file));
  if (!start.present) return ListEnd::Done;
  LongFileAttempt attempt{store, engine, file, stop, {}, {}, {}, {}, false};
  const TextReadOutcome read =
      stream_long_file_passages(file.path, stream, [&](Passage p) { attempt.take(std::move(p)); });
  // Passages short of a full portion are still waiting here. Of 150 passages 128 are written by
  // now and 22 are left; when a file with complete old rows was cut short, those 22 are left out.
  if (read == TextReadOutcome::Complete || (read == TextReadOutcome::Stopped && start.fresh)) attempt.embed_portion();
  if (attempt.store_error) return *attempt.store_error;
  if (attempt.failed) {
    TRY(drop_attempt(store, file));
    record_meaning_error(store, file.path, answer_fault(*attempt.failed, kPortionPassages));
    // On an engine out of use the file keeps its mark; on any other fault it is marked 0 below and
    // keeps its old rows.
    if (unusable(*attempt.failed)) return ListEnd::Stopped;
    TRY(end_long_file(store, file, 0, std::nullopt, false, {}));
    return ListEnd::Done;
  }
  if (attempt.halted) {
    TRY(drop_attempt(store, file));
    return ListEnd::Stopped;
  }
  clear_meaning_error(store);
  // Counted before the switch, since the calls below move `vectors` away in the same argument list
  // that compares the count.
  const auto written = static_cast<std::int64_t>(attempt.vectors.size());
  switch (read) {
    case TextReadOutcome::Complete:
      // A complete reading replaces the old rows even when it has fewer of them.
      TRY(end_long_file(store, file, 1, std::optional<std::int64_t>(), true, std::move(attempt.vectors)));
      break;
    case TextReadOutcome::Stopped:
      log_index_error(store, file.path, "read only in part: its reader's time ran out");
      // With nothing to fall back on, the part that was read is kept, marked 3 with the present
      // time in `partial`. Otherwise the mark is 2 and the new rows win only if there are more of
      // them: against 300 old rows, 320 replace them and 300 do not.
      if (start.old_rows == 0)
        TRY(end_long_file(store, file, 3, std::optional<std::int64_t>(store_now_seconds()), true,
                          std::move(attempt.vectors)));
      else
        TRY(end_long_file(store, file, 2, std::nullopt, written > start.old_rows, std::move(attempt.vectors)));
      break;
    case TextReadOutcome::NotText:
      log_index_error(store, file.path, "could not be read to its end");
      // Marked 2 if the file will have rows, old or new, and 0 if it has none at all.
      TRY(end_long_file(store, file, start.old_rows > 0 || written > 0 ? 2 : 0, std::nullopt,
                        written > start.old_rows, std::move(attempt.vectors)));
      break;
  }
  return ListEnd::Done;
}

// Joins the producer on every way out of a round, after telling it the
// receiver has gone.
struct ProducerThread {
  PassageHandOver& hand_over;
  std::thread thread;
  ~ProducerThread() {
    // Has to come before the join, which waits until the producer returns.
    hand_over.leave();
    // Not joinable when the thread could not be started; joining it then would throw.
    if (thread.joinable()) thread.join();
  }
};

}  // namespace

Result<bool> set_embedded_if_unchanged(StoreConnection& connection, const PassageJob& file, int state,
                                       std::optional<std::optional<std::int64_t>> partial) {
  // Check and write are one statement, so nothing can come between them. Without `partial` the
  // shorter statement is used, which has no sixth parameter to bind.
  auto update = connection.cached(
      partial ? "UPDATE files SET embedded = ?5, partial = ?6 WHERE id = ?1 AND path = ?2 AND size = ?3 AND modified = ?4"
              : "UPDATE files SET embedded = ?5 WHERE id = ?1 AND path = ?2 AND size = ?3 AND modified = ?4");
  if (!update) return update.error();
  update->bind_int(1, file.file_id).bind_text(2, file.path).bind_int(3, file.size).bind_int(4, file.modified);
  update->bind_int(5, state);
  if (partial) {
    if (*partial)
      update->bind_int(6, **partial);
    else
      update->bind_null(6);
  }
  TRY(update->run());
  return connection.changes() > 0;
}

// Row numbers are carried over unchanged, so `to` must have been emptied first, as end_long_file
// does.
Status move_chunks(StoreConnection& connection, std::int64_t to, std::int64_t from) {
  auto move = connection.cached("UPDATE chunks SET file = ?1 WHERE file = ?2");
  if (!move) return move.error();
  return move->bind_int(1, to).bind_int(2, from).run();
}

Result<RoundEnd> embed_round(SearchStore& store, const MeaningEngine& engine, std::vector<PassageJob> jobs,
                             const StopFlag& stop, Clock::time_point deadline, const TextStreamer& stream) {
  // Declared before the producer and so destroyed after it: the thread uses this object by
  // reference until it is joined.
  PassageHandOver hand_over;
  ProducerThread producer{hand_over, {}};
  producer.thread = std::thread(
      [&, jobs = std::move(jobs)]() mutable { run_passage_producer(std::move(jobs), store, hand_over, stream); });

  std::vector<PassageBatch> pending;
  std::size_t pending_inputs = 0;
  Clock::time_point started = Clock::now();
  // Embeds what is pending; false when the round is to end.
  auto flush = [&]() -> Result<std::optional<RoundEnd>> {
    if (pending.empty()) return std::optional<RoundEnd>();
    if (TRY(embed_pending(store, engine, pending)) == ListEnd::Stopped) return std::optional(RoundEnd::Stopped);
    if (!TRY(after_request(store, engine, started, pending_inputs, stop, deadline)))
      return std::optional(RoundEnd::Stopped);
    pending.clear();
    pending_inputs = 0;
    // Looked at only after the vectors are written, so a round that starts late still gets one
    // request done.
    if (Clock::now() >= deadline) return std::optional(RoundEnd::OutOfTime);
    // Set anew so that the rest just taken is not counted in the next request's time per passage.
    started = Clock::now();
    return std::optional<RoundEnd>();
  };

  while (true) {
    std::optional<PassageBatch> batch = hand_over.receive();
    if (!batch) {
      // The last request may itself run past the deadline, and the round then ends as OutOfTime
      // although no file is left.
      if (auto end = TRY(flush())) return *end;
      return RoundEnd::Finished;
    }
    if (batch->too_long) {
      // Pending files are written first, so the long file's time stays out of their measurement
      // and a stop during it does not lose them.
      if (auto end = TRY(flush())) return *end;
      started = Clock::now();
      if (TRY(embed_long_file(store, engine, std::move(batch->job), stop, stream)) == ListEnd::Stopped)
        return RoundEnd::Stopped;
      if (stop_or_interrupt(store, stop)) return RoundEnd::Stopped;
      // Rests as long as the file took, up to the limit in rest_after_work; long files do not
      // enter the time per passage.
      rest_after_work(store, Clock::now() - started, stop, deadline);
      if (Clock::now() >= deadline) return RoundEnd::OutOfTime;
      started = Clock::now();
      continue;
    }
    // Nothing to ask the engine: the file's old rows are removed and it is marked done straight
    // away.
    if (batch->inputs.empty()) {
      TRY(write_file_vectors(store, *batch, {}));
      continue;
    }
    // Counted before the batch is moved away on the next line.
    pending_inputs += batch->inputs.size();
    pending.push_back(std::move(*batch));
    // Batches are added whole, so a file is not split between requests: 40 inputs and then 30 go
    // out as one request of 70.
    if (pending_inputs >= kRequestInputs)
      if (auto end = TRY(flush())) return *end;
  }
}

}  // namespace quendral
