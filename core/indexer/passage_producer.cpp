/*
 * Cuts stored or streamed file text into passages and passes them, with their embedding inputs, to
 * another thread through a small bounded queue. run_passage_producer makes one batch for each job
 * and picks the source by the job's `whole` flag and by whether the stored text was cut off. The
 * hand-over's two ends share one lock and one condition variable: close lets the receiver drain
 * the queue, while leave empties it and turns senders away.
 */
#include "core/indexer/passage_producer.h"

#include "core/base/last_path_part.h"
#include "core/base/utf8.h"
#include "core/extract/extractor_choice.h"
#include "core/store/text_passages.h"

namespace quendral {

namespace {

constexpr std::size_t kPlainTextCutOff = 4128768;
constexpr std::size_t kDocumentCutOff = 3145728;

// The stored text; empty when the file has no row. Holds the store lock
// for this read only.
Result<std::string> stored_text(SearchStore& store, std::int64_t file) {
  auto connection = lock_store(store);
  auto query = connection->cached("SELECT body FROM text WHERE rowid = ?1");
  if (!query) return query.error();
  query->bind_int(1, file);
  auto row = query->step();
  if (!row) return row.error();
  return *row ? query->text_at(0) : std::string();
}

// Passages of a long file that is not read whole, sampled over the whole
// file read again from disk: a first walk counts them and notes where
// sections start, a second keeps the sample. None when the file could not
// be read to its end twice alike.
std::optional<std::vector<Passage>> sampled_from_disk(const std::string& path, const TextStreamer& stream) {
  std::size_t count = 0;
  std::vector<std::size_t> starts;
  const TextReadOutcome first = stream_long_file_passages(path, stream, [&](const Passage& p) {
    // Noted before the count goes up, so it is the index of the section's first passage.
    if (p.starts) starts.push_back(count);
    ++count;
  });
  if (first != TextReadOutcome::Complete) return std::nullopt;
  const auto mask = sample_passage_mask(count, starts);
  std::vector<Passage> kept;
  std::size_t seen = 0;
  const TextReadOutcome second = stream_long_file_passages(path, stream, [&](Passage p) {
    // Without a mask every passage is kept. The bounds check covers a second walk that yields more
    // passages than the first; the count test below then rejects the whole sample.
    if (!mask || (seen < mask->size() && (*mask)[seen])) kept.push_back(std::move(p));
    ++seen;
  });
  if (second != TextReadOutcome::Complete || seen != count) return std::nullopt;
  return kept;
}

}  // namespace

bool PassageHandOver::send(PassageBatch batch) {
  std::unique_lock hold(lock_);
  changed_.wait(hold, [&] { return left_ || held_.size() < kHeld; });
  if (left_) return false;
  held_.push_back(std::move(batch));
  // Both sides wait on the same variable, so all waiters are woken and each tests its own
  // condition.
  changed_.notify_all();
  return true;
}

void PassageHandOver::close() {
  std::lock_guard hold(lock_);
  closed_ = true;
  changed_.notify_all();
}

std::optional<PassageBatch> PassageHandOver::receive() {
  std::unique_lock hold(lock_);
  changed_.wait(hold, [&] { return closed_ || !held_.empty(); });
  // Held batches go out even after close; only an empty queue ends the receiving.
  if (held_.empty()) return std::nullopt;
  PassageBatch batch = std::move(held_.front());
  held_.pop_front();
  changed_.notify_all();
  return batch;
}

void PassageHandOver::leave() {
  std::lock_guard hold(lock_);
  left_ = true;
  held_.clear();
  changed_.notify_all();
}

// For example, "/docs/notes/a.md" with the heading "Setup" gives "a.md · notes · Setup" on the
// first line and the passage below it.
std::string passage_input_text(std::string_view path, const Passage& passage) {
  static constexpr std::string_view kSeparator = " \xC2\xB7 ";
  const std::size_t slash = path.rfind('/');
  std::string_view folder;
  if (slash == 0)
    folder = "/";
  else if (slash != std::string_view::npos)
    folder = last_path_part(path.substr(0, slash));
  std::string input = to_valid_utf8(last_path_part(path));
  input += kSeparator;
  input += to_valid_utf8(folder);
  if (!passage.heading.empty()) {
    input += kSeparator;
    input += passage.heading;
  }
  input += '\n';
  input += passage.text;
  return input;
}

bool stored_text_cut_off(std::string_view path, std::size_t length) {
  if (is_document_name(path)) return length >= kDocumentCutOff;
  return length >= kPlainTextCutOff && !extractor_for(path);
}

TextReadOutcome stream_long_file_passages(const std::string& path, const TextStreamer& stream,
                                          const std::function<void(Passage)>& each) {
  PassageSplitter splitter;
  splitter.markdown = is_markdown_path(path);
  const PassageSink sink = [&](Passage p, bool starts) {
    p.starts = starts;
    // A passage for which the cut gives nothing is dropped and never reaches the caller.
    if (auto cut = cut_at_char_boundary(std::move(p))) each(std::move(*cut));
  };
  const TextReadOutcome outcome = stream(path, [&](std::string_view piece) {
    // Both "a\nb" and "a\n" make two calls, the second one with an empty line for "a\n".
    while (true) {
      const std::size_t end = piece.find('\n');
      split_into_passages(splitter, piece.substr(0, end), sink);
      if (end == std::string_view::npos) break;
      piece.remove_prefix(end + 1);
    }
  });
  // Hands over what the splitter still holds. This happens after a failed reading too, so callers
  // must check the outcome before they trust the passages.
  emit_section(splitter, 0, sink);
  return outcome;
}

void run_passage_producer(std::vector<PassageJob> jobs, SearchStore& store, PassageHandOver& out,
                          const TextStreamer& stream) {
  for (PassageJob& job : jobs) {
    auto text = stored_text(store, job.file_id);
    if (!text) break;
    PassageBatch batch;
    const bool long_text = stored_text_cut_off(job.path, text->size());
    if (job.whole && long_text) {
      batch.too_long = true;
    } else if (job.whole) {
      // A whole file keeps every passage, however many.
      batch.passages = passages_of_text(*text, job.path);
    } else if (long_text) {
      if (auto sampled = sampled_from_disk(job.path, stream)) batch.passages = std::move(*sampled);
    }
    // Serves short files that are not read whole, and also long ones whose sampling from disk
    // failed, which fall back to their cut-off stored text.
    if (!batch.too_long && batch.passages.empty()) batch.passages = stored_passages_of_text(*text, job.path);
    text->clear();
    // The inputs need the path, so they are built before the job is moved into the batch.
    for (const Passage& p : batch.passages) batch.inputs.push_back(passage_input_text(job.path, p));
    batch.job = std::move(job);
    if (!out.send(std::move(batch))) break;
  }
  // Reached from both early breaks as well; without it the receiver would wait for ever on an
  // empty queue.
  out.close();
}

}  // namespace quendral
