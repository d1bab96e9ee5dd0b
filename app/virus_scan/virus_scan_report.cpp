/*
 * Puts the side results of a scan into translated lines, the state of the database first, for the
 * results dialog or the closing message.
 */
#include "app/virus_scan/virus_scan_report.h"

#include "core/i18n/tr.h"
#include "core/platform/dates_labels.h"

namespace quendral {

namespace {

// The number is given apart from the paths and need not equal how many are listed.
std::string counted_list(const char* key, std::uint64_t n, const std::vector<std::string>& paths) {
  std::string text = tr(key, {{"n", std::to_string(n)}});
  for (const std::string& p : paths) text += "\n" + p;
  return text;
}

}  // namespace

std::vector<std::string> virus_scan_report_text(const VirusScanOutcome& outcome) {
  std::vector<std::string> lines;
  // A negative time is raised to 0 first, as the cast would make it a huge date.
  if (outcome.database_time)
    lines.push_back(tr("viruses.db_from",
                       {{"when", format_date_time_minutes(static_cast<std::uint64_t>(
                                     std::max<std::int64_t>(0, *outcome.database_time)))}}));
  else
    lines.push_back(tr("viruses.db_none"));
  if (outcome.update_error) lines.push_back(tr("viruses.update_failed", {{"error", *outcome.update_error}}));
  if (outcome.left_out > 0) lines.push_back(tr("viruses.left_out", {{"n", std::to_string(outcome.left_out)}}));
  if (outcome.more) lines.push_back(tr("viruses.more"));
  if (outcome.partly_count > 0) lines.push_back(counted_list("viruses.partly", outcome.partly_count, outcome.partly));
  if (outcome.unread_count > 0 || !outcome.unread.empty())
    lines.push_back(counted_list("viruses.unread", outcome.unread_count, outcome.unread));
  // The database line is always there, so a size of 1 means nothing else to tell. After a scan of
  // 40 files it is dropped; after one of 0 it stays.
  if (lines.size() == 1 && outcome.scanned > 0) lines.clear();
  return lines;
}

}  // namespace quendral
