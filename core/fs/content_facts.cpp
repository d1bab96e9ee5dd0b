/*
 * Keeps one process-wide set of reader functions behind a mutex and asks them for the facts of a
 * path. A query copies what it needs under the lock and calls it after letting go, so a slow
 * reader holds up nobody and may itself register another.
 */
#include "core/fs/content_facts.h"

#include <mutex>
#include <string>
#include <utility>

#include "core/fs/split_volume.h"

namespace quendral {

namespace {

struct FactReaders {
  std::mutex lock;
  std::vector<ContentFactsReader> content;
  DiskImageFactsReader disk_image;
};

// Built on the first call, so registering works even while other static objects are still being
// set up.
FactReaders& fact_readers() {
  static FactReaders readers;
  return readers;
}

}  // namespace

void register_content_facts_reader(ContentFactsReader reader) {
  std::lock_guard hold(fact_readers().lock);
  fact_readers().content.push_back(std::move(reader));
}

void clear_content_facts_readers() {
  std::lock_guard hold(fact_readers().lock);
  fact_readers().content.clear();
  fact_readers().disk_image = nullptr;
}

void register_disk_image_facts_reader(DiskImageFactsReader reader) {
  std::lock_guard hold(fact_readers().lock);
  // There is one slot: a later registration replaces the earlier reader.
  fact_readers().disk_image = std::move(reader);
}

std::optional<std::vector<FactRow>> disk_image_facts_rows(const std::filesystem::path& path) {
  DiskImageFactsReader reader;
  {
    std::lock_guard hold(fact_readers().lock);
    reader = fact_readers().disk_image;
  }
  if (!reader) return std::nullopt;
  return reader(path);
}

std::optional<std::vector<FactRow>> content_facts(const std::filesystem::path& path, bool regular) {
  if (!regular) {
    // Only a reader that knows folders or links (a model package is a
    // folder) may answer; a split part must be a file.
  } else if (auto part = split_volume_base(path.filename().native())) {
    // A split part is described from its name alone, and the registered readers are not asked.
    FactRow row{Message("facts.part"),
                Message("facts.part_of", {{"n", std::to_string(part->number)}, {"first", part->first}})};
    return std::vector<FactRow>{std::move(row)};
  }
  std::vector<ContentFactsReader> readers;
  {
    std::lock_guard hold(fact_readers().lock);
    readers = fact_readers().content;
  }
  // Registration order decides: the first reader to give a result wins, even when its list of rows
  // is empty.
  for (const auto& reader : readers)
    if (auto rows = reader(path, regular)) return rows;
  return std::nullopt;
}

}  // namespace quendral
