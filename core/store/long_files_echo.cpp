/*
 * Brings the store's marks in line with the long-files rule in force. apply_long_files_setting
 * turns the rule into text and stops when the store holds the same text. Otherwise it gathers the
 * files the change may touch, then marks the newly whole ones and stores the text in one
 * transaction. Marked files the rule no longer reads whole are collected during that pass and
 * trimmed afterwards, followed by a compaction.
 */
#include "core/store/long_files_echo.h"

#include <cstdio>
#include <unordered_map>

#include "core/base/utf8.h"
#include "core/text/json_string.h"

namespace quendral {
namespace {

constexpr std::int64_t kCutTextMark = 4'128'768;  // 4 MiB less 64 KiB

// On false the list is left half written, so the caller has to drop the whole text.
bool append_folder_list(std::string& out, const std::vector<std::string>& folders) {
  out += '[';
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!is_valid_utf8(folders[i])) return false;
    if (i) out += ',';
    append_json_string(out, folders[i]);
  }
  out += ']';
  return true;
}


Status mark_read_whole(StoreConnection& c, const PlainFileRow& file, bool many_passages,
                       const PlainTextTest& read_as_plain_text) {
  auto mark = c.cached("UPDATE files SET whole = modified WHERE id = ?1");
  if (!mark) return mark.error();
  if (Status done = mark->bind_int(1, file.id).run(); !done) return done;
  // The cheap tests on the row come first, so the stored body is measured only for a large
  // plain-text file.
  const bool text_was_cut = file.has_text && file.size >= kCutTextMark && read_as_plain_text(file.path) &&
                            text_length(c, file.id) >= kCutTextMark;
  if (text_was_cut) {
    // Clearing has_text as well sends the file back for reading; where only the passages hit their
    // cap, the stored text will do and embedded alone is cleared below.
    auto reread = c.cached("UPDATE files SET has_text = NULL, embedded = NULL WHERE id = ?1");
    if (!reread) return reread.error();
    return reread->bind_int(1, file.id).run();
  }
  if (!many_passages) return {};
  auto reembed = c.cached("UPDATE files SET embedded = NULL WHERE id = ?1");
  if (!reembed) return reembed.error();
  return reembed->bind_int(1, file.id).run();
}

}  // namespace

LongFilesRule long_files_rule_from_config(const SearchConfig& config) {
  return LongFilesRule{config.long_files == "everything", config.long_files_everything, config.long_files_sample};
}

std::optional<std::string> long_files_rule_text(const LongFilesRule& rule) {
  std::string out = "{\"everything\":";
  out += rule.everything ? "true" : "false";
  out += ",\"whole\":";
  if (!append_folder_list(out, rule.whole)) return std::nullopt;
  out += ",\"sample\":";
  if (!append_folder_list(out, rule.sample)) return std::nullopt;
  out += '}';
  return out;
}

Status apply_long_files_setting(SearchStore& store, const LongFilesRule& rule, const PlainTextTest& read_as_plain_text,
                                const TextCapper& cap) {
  const std::string text = long_files_rule_text(rule).value_or("");
  {
    auto connection = lock_store(store);
    // The texts are compared as they are, so the same folders in another order count as a changed
    // rule.
    if (store_meta_get(*connection, "long_files") == text) return {};
  }
  const bool reads_any_whole = rule.everything || !rule.whole.empty();
  // A rule that reads nothing whole still has work to do when an earlier one left marks.
  bool look_at_files = reads_any_whole;
  if (!look_at_files) {
    auto connection = lock_store(store);
    auto count = connection->prepare("SELECT count(*) FROM files WHERE whole IS NOT NULL");
    if (!count) return count.error();
    auto row = count->step();
    if (!row) return row.error();
    look_at_files = *row && count->int_at(0) > 0;
  }
  std::vector<PlainFileRow> candidates;
  if (look_at_files) {
    auto rows = plain_file_rows(store);
    if (!rows) return rows.error();
    candidates = std::move(*rows);
  }
  std::unordered_map<std::int64_t, std::int64_t> many_passages;
  if (reads_any_whole) {
    auto counts = capped_passage_counts(store);
    if (!counts) return counts.error();
    many_passages = std::move(*counts);
  }
  std::vector<TrimmedFile> trim;
  {
    auto connection = lock_store(store);
    // The text is stored after the last mark. When a mark fails the old text stays, so the next
    // call gets past the comparison above and tries again.
    Status stored = in_transaction(*connection, [&](StoreConnection& c) -> Status {
      for (const PlainFileRow& file : candidates) {
        if (!rule_reads_whole(rule, file.path)) {
          if (file.whole) trim.push_back({file.id, file.path});
          continue;
        }
        // A file without a mark never equals its time, and one marked at 100 but modified at 200
        // is marked again.
        if (file.whole == file.modified) continue;
        if (Status done = mark_read_whole(c, file, many_passages.contains(file.id), read_as_plain_text); !done)
          return done;
      }
      return store_meta_set(c, "long_files", text);
    });
    if (!stored) return stored;
  }
  if (trim.empty()) return {};
  if (Status trimmed = trim_formerly_whole_files(store, trim, cap); !trimmed) return trimmed;
  return compact_store(store);
}

}  // namespace quendral
