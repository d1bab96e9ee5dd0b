/*
 * Estimates, without writing to the store, what applying a long-files rule would cost or free.
 * long_files_cost first gathers the plain files and the counts of those with many passages, then
 * prices each file by the side of the rule it falls on: growth where it would newly be read whole,
 * freed bytes where a marked file would go back to sampling. Files the rule leaves as they are add
 * nothing to the sums.
 */
#include "core/store/long_files_cost.h"

#include <algorithm>

#include "core/index/path_components.h"

namespace quendral {
namespace {

constexpr std::int64_t kSamplePassageCap = 256;
constexpr std::int64_t kSampledTextMark = 4'128'768;  // 4 MiB less 64 KiB
constexpr std::int64_t kSampleTextCap = 4'194'304;
constexpr std::int64_t kWholeTextCap = 268'435'456;
constexpr std::int64_t kBytesPerPassage = 600;
constexpr std::int64_t kPassageOverhead = 800;
constexpr std::int64_t kPassageCostWithoutVector = 1'184;

// Turns a negative difference into 0 before it becomes unsigned, where it would wrap to a huge
// count.
std::uint64_t positive(std::int64_t n) { return n > 0 ? static_cast<std::uint64_t>(n) : 0; }

}  // namespace

bool rule_reads_whole(const LongFilesRule& rule, std::string_view path) {
  const FolderMatch whole = deepest_folder_match(rule.whole, path);
  const FolderMatch sample = deepest_folder_match(rule.sample, path);
  if (whole.matched) return !sample.matched || whole.depth > sample.depth;
  return !sample.matched && rule.everything;
}

FolderMatch deepest_folder_match(const std::vector<std::string>& folders, std::string_view path) {
  FolderMatch match;
  for (const auto& folder : folders) {
    if (folder.empty() || !path_lies_in(path, folder)) continue;
    match.matched = true;
    match.depth = std::max(match.depth, path_components(folder).size());
  }
  return match;
}

Result<std::vector<PlainFileRow>> plain_file_rows(SearchStore& store) {
  auto connection = lock_store(store);
  auto statement = connection->prepare(
      "SELECT id, path, modified, whole, size, coalesce(has_text, 0) FROM files WHERE inside IS NULL AND path NOT "
      "LIKE 'git:%'");
  if (!statement) return statement.error();
  std::vector<PlainFileRow> rows;
  for (;;) {
    auto row = statement->step();
    if (!row) return row.error();
    if (!*row) break;
    rows.push_back(PlainFileRow{statement->int_at(0), statement->text_at(1), statement->int_at(2),
                                statement->optional_int_at(3), statement->int_at(4), statement->int_at(5) != 0});
  }
  return rows;
}

Result<std::unordered_map<std::int64_t, std::int64_t>> capped_passage_counts(SearchStore& store) {
  auto connection = lock_store(store);
  // Files under 256 passages are left out, and long_files_cost takes a missing file as having 0.
  auto statement =
      connection->cached("SELECT file, count(*) FROM chunks WHERE file > 0 GROUP BY file HAVING count(*) >= ?1");
  if (!statement) return statement.error();
  statement->bind_int(1, kSamplePassageCap);
  std::unordered_map<std::int64_t, std::int64_t> counts;
  for (;;) {
    auto row = statement->step();
    if (!row) return row.error();
    if (!*row) break;
    counts[statement->int_at(0)] = statement->int_at(1);
  }
  return counts;
}

std::int64_t text_length(StoreConnection& connection, std::int64_t id) {
  // The cast makes length() count bytes; on a text value it would count characters and could fall
  // short of the byte marks it is compared with.
  auto statement = connection.cached("SELECT length(CAST(body AS BLOB)) FROM text WHERE rowid = ?1");
  if (!statement) return 0;
  statement->bind_int(1, id);
  auto row = statement->step();
  if (!row || !*row) return 0;
  return statement->int_at(0);
}

std::optional<LongFilesCost> long_files_cost(const LongFilesRule& rule, SearchStore& store,
                                             const PlainTextTest& read_as_plain_text) {
  // Both reads take the store lock themselves and let it go on return, so they come before the
  // hold taken below for the loop.
  auto rows = plain_file_rows(store);
  if (!rows) return std::nullopt;
  auto capped = capped_passage_counts(store);
  if (!capped) return std::nullopt;
  const bool meaning = store.meaning_on.load();

  auto connection = lock_store(store);
  // One stored vector's length stands for the rest. A length of 384 gives 384 + 800 = 1184 bytes a
  // passage, the same as the fallback when no length comes back.
  const auto vector_length = query_int(*connection, "SELECT length(vector) FROM chunks LIMIT 1");
  const std::int64_t passage_cost = vector_length ? *vector_length + kPassageOverhead : kPassageCostWithoutVector;

  LongFilesCost cost;
  for (const PlainFileRow& file : *rows) {
    const auto found = capped->find(file.id);
    const std::int64_t passages = found != capped->end() ? found->second : 0;
    // The mark holds the modification time the file had when it was marked, so a file changed
    // since then is priced again.
    const bool whole_now = file.whole && *file.whole == file.modified;
    if (rule_reads_whole(rule, file.path)) {
      if (whole_now) continue;
      const bool plain = read_as_plain_text(file.path);
      const bool may_be_sampled = file.has_text && file.size >= kSampledTextMark && plain;
      const std::int64_t length = text_length(*connection, file.id);
      const bool sampled = may_be_sampled && length >= kSampledTextMark;
      if (passages == 0 && !sampled) continue;
      ++cost.files;
      if (sampled) {
        cost.read += positive(file.size);
        // A file of 10,000,000 bytes with 4,194,304 stored adds 2 * 5,805,696 = 11,611,392 bytes.
        cost.bytes += 2 * positive(std::min(file.size, kWholeTextCap) - length);
      }
      if (meaning) {
        // A cut text does not tell the full length, so the file size is used instead: 10,000,000 /
        // 600 gives 16,666 passages, and with 256 present 16,410 are added.
        const std::int64_t expected = (sampled ? file.size : length) / kBytesPerPassage;
        const std::uint64_t extra = positive(expected - passages);
        cost.passages += extra;
        cost.bytes += extra * positive(passage_cost);
      }
    } else if (file.whole) {
      // Only what lies over the caps is freed: 1,000 passages leave an excess of 744.
      const std::uint64_t excess_passages = positive(passages - kSamplePassageCap);
      const std::uint64_t excess_text =
          read_as_plain_text(file.path) ? positive(text_length(*connection, file.id) - kSampleTextCap) : 0;
      if (excess_passages == 0 && excess_text == 0) continue;
      ++cost.back;
      cost.freed += excess_passages * positive(passage_cost) + 2 * excess_text;
    }
  }
  return cost;
}

}  // namespace quendral
