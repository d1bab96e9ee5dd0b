/*
 * Finds a file's path, size and modification time by its id, then the transcript stored under that
 * path, and gives its text only when size and time both match, it is finished and it holds more
 * than white space. A transcript that does not match is reset in place to the file's present size
 * and time, and the call gives no text.
 */
#include "core/indexer/transcript_text.h"

#include "core/text/white_space.h"

namespace quendral {

std::optional<std::string> transcript_text_for_file(SearchStore& store, std::int64_t id) {
  auto connection = lock_store(store);
  auto file = connection->cached("SELECT path, size, modified FROM files WHERE id = ?1");
  if (!file) return std::nullopt;
  file->bind_int(1, id);
  auto file_row = file->step();
  if (!file_row || !*file_row) return std::nullopt;
  const std::string path = file->text_at(0);
  const std::int64_t size = file->int_at(1);
  const std::int64_t modified = file->int_at(2);

  auto transcript = connection->cached("SELECT size, modified, finished, text FROM transcripts WHERE path = ?1");
  if (!transcript) return std::nullopt;
  transcript->bind_text(1, path);
  auto row = transcript->step();
  if (!row || !*row) return std::nullopt;
  if (transcript->int_at(0) == size && transcript->int_at(1) == modified) {
    if (transcript->int_at(2) != 1) return std::nullopt;
    std::string text = transcript->text_at(3);
    if (trim_white_space(text).empty()) return std::nullopt;
    return text;
  }
  auto reset = connection->cached(
      "UPDATE transcripts SET size = ?2, modified = ?3, length = NULL, done = 0, text = '', finished = 0 "
      "WHERE path = ?1");
  // The outcome is dropped because the caller gets no text either way; a row that could not be
  // reset still fails to match on a later call, which tries again.
  if (reset) (void)reset->bind_text(1, path).bind_int(2, size).bind_int(3, modified).run();
  return std::nullopt;
}

}  // namespace quendral
