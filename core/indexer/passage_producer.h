#pragma once
// The producer side of a round of the meaning pass: on a thread of its own
// it reads each file's stored text (the store lock held for that one read),
// cuts it into passages and hands one batch a file to the embedding side,
// at most four batches ahead of it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/indexer/file_text_reading.h"
#include "core/meaning/passages.h"
#include "core/store/search_store.h"

namespace quendral {

// Reads a file's text from disk piece by piece (stream_file_text, or a
// reader of the caller's).
using TextStreamer =
    std::function<TextReadOutcome(const std::string& path, const std::function<void(std::string_view)>& piece)>;

// A file chosen for vectors: its row, and whether it is read whole.
struct PassageJob {
  std::string path;
  std::int64_t file_id = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  bool whole = false;
};

// A file's passages and their embedding inputs, one input a passage. A
// whole file whose stored text was cut off by the reading cap comes with
// none and `too_long`: it is embedded from disk in portions.
struct PassageBatch {
  PassageJob job;
  std::vector<Passage> passages;
  std::vector<std::string> inputs;
  bool too_long = false;
};

// The bounded hand-over between the producer and the embedding side.
class PassageHandOver {
 public:
  static constexpr std::size_t kHeld = 4;
  // Waits while four batches are held; false when the receiver has gone.
  bool send(PassageBatch batch);
  // The producer is done: the receiver gets what is held, then nothing.
  void close();
  // The next batch; none once the producer is done and nothing is held.
  std::optional<PassageBatch> receive();
  // The receiver has gone: a waiting or later send answers false.
  void leave();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<PassageBatch> held_;
  bool closed_ = false;
  bool left_ = false;
};

// The embedding input of a passage: the file's name, " · ", its folder's
// name ("/" at the root), " · " and the heading when there is one, a line
// break and the passage's text. Broken UTF-8 in the path reads as U+FFFD.
std::string passage_input_text(std::string_view path, const Passage& passage);

// Whether a stored text of `length` bytes was cut off by the reading pass:
// 4,128,768 bytes or more of a file read as plain text, 3,145,728 or more
// of a document.
bool stored_text_cut_off(std::string_view path, std::size_t length);

// The passages of a file read from disk, handed over one by one as the
// file streams past (prose cut, Markdown headings for Markdown names);
// returns how the reading ended.
TextReadOutcome stream_long_file_passages(const std::string& path, const TextStreamer& stream,
                                          const std::function<void(Passage)>& each);

// The producer thread's body: a batch a job, in order. Ends early when the
// receiver goes or a stored text cannot be read; closes the hand-over.
void run_passage_producer(std::vector<PassageJob> jobs, SearchStore& store, PassageHandOver& out,
                          const TextStreamer& stream);

}  // namespace quendral
