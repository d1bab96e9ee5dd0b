/*
 * Turns a name index file into a readable report and the report into text. The first bytes decide
 * whether the file is read as an index at all; the loaded entries are then counted in one backward
 * and one forward pass, and the results become sections of catalog messages. Nothing is worded
 * until a renderer is applied, which happens when the body is built and written to a work file.
 * Both counting passes rely on a parent standing before its children in the entry list.
 */
#include "core/index/index_file_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "core/base/utf8.h"
#include "core/platform/atomic_write.h"
#include "core/i18n/plural.h"
#include "core/index/name_index_file.h"
#include "core/index/name_search.h"
#include "core/index/path_components.h"
#include "core/platform/dates_labels.h"
#include "core/platform/program_folders.h"
#include "core/platform/regular_file.h"
#include "core/platform/work_file_name.h"

namespace quendral {
namespace {

constexpr std::size_t kLargestFolders = 10;

std::uint64_t file_length(const std::filesystem::path& path) {
  struct stat st {};
  // A file that cannot be examined counts as 0 bytes, so absent journal files add nothing to the
  // sum.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::optional<std::string> first_bytes(const std::filesystem::path& path, std::size_t count) {
  const auto file = open_regular_file(path);
  if (!file) return std::nullopt;
  std::string bytes(count, '\0');
  // Cut to what was really read, so a file shorter than `count` gives a shorter string and not one
  // padded with zero bytes.
  bytes.resize(read_file_at(*file, 0, bytes.data(), count));
  return bytes;
}

std::string canonical_or_same(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  // A path that does not resolve, for instance because the file is gone, is used as it was given.
  return ec ? path.string() : canonical.string();
}

std::string count_text(std::uint64_t n) { return std::to_string(n); }

// The build's duration: two decimals below a second, one from a second on.
std::string seconds_text(std::uint64_t ms) {
  // 340 ms gives "0.34" and 12345 ms gives "12.3"; the digits are then put into the form of the
  // user's language.
  char text[64];
  if (ms < 1000)
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(ms) / 1000.0);
  else
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ms) / 1000.0);
  return localize_digits(text);
}

// Counts code points, not bytes, so that "ä" pads as one character. Broken UTF-8 is repaired
// before counting.
std::size_t characters(std::string_view text) { return to_code_points(to_valid_utf8(text)).size(); }

}  // namespace

std::uint64_t size_with_journal(const std::filesystem::path& path) {
  return file_length(path) + file_length(path.string() + "-wal") + file_length(path.string() + "-shm");
}

bool is_live_file(const std::filesystem::path& path, const std::optional<std::filesystem::path>& own) {
  if (!own) return false;
  // Resolving both sides lets a link to the index in use count as that index.
  return same_path(canonical_or_same(path), canonical_or_same(*own));
}

ReportRow where_row(const std::filesystem::path& path, bool live, const std::optional<std::filesystem::path>& own) {
  ReportRow row{Message("disk.report.here"), {Message::as_is(path.string() + " \u00B7 ")}};
  if (live)
    row.value.push_back(Message("disk.report.live"));
  else
    row.value.push_back(Message("disk.report.copy", {{"path", own ? own->string() : std::string()}}));
  return row;
}

DiskReport name_index_report(const NameIndex& index, const std::filesystem::path& path, std::uint64_t size,
                             bool live) {
  const auto& entries = index.entries;
  const std::size_t n = entries.size();
  // For each entry, `count` is the number of entries below it at all depths, and `biggest` is the
  // largest share one direct subfolder has in that, the subfolder itself included.
  std::vector<std::uint64_t> count(n, 0), biggest(n, 0);
  std::uint64_t files = 0, folders = 0, archives = 0;
  std::vector<std::uint32_t> marked;  // folders holding ".nosearch"
  // Backwards, so that an entry's own count is complete before it is added to its parent's.
  // Running forwards would pass on counts that are still zero.
  for (std::size_t i = n; i-- > 0;) {
    const NameEntry& e = entries[i];
    if (e.is_deleted()) continue;
    if ((e.flags & NameEntry::kArchive) != 0) ++archives;
    if (e.is_root()) continue;
    // The 1 is the entry itself. A folder with one file and a subfolder of three files gets 1 + (3
    // + 1) = 5, and its `biggest` is 4.
    count[e.parent] += count[i] + 1;
    if (e.is_folder()) {
      biggest[e.parent] = std::max(biggest[e.parent], count[i] + 1);
      ++folders;
    } else {
      ++files;
    }
    // Reached only by entries that are not deleted, so a removed marker no longer reports its
    // folder.
    if (index.name_of(static_cast<std::uint32_t>(i)) == ".nosearch") marked.push_back(e.parent);
  }
  // Entries inside archives: an archive among the ancestors.
  std::vector<bool> in_archive(n, false);
  std::uint64_t archived = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const NameEntry& e = entries[i];
    if (e.is_root()) continue;
    // Forwards, so that the parent's answer is already known. In "a.zip/d/f", "d" is inside
    // because its parent has the archive flag, and "f" because "d" is inside. The archive itself
    // is not, unless it lies in another one. Deleted entries carry the mark on but are not
    // counted.
    in_archive[i] = in_archive[e.parent] || (entries[e.parent].flags & NameEntry::kArchive) != 0;
    if (in_archive[i] && !e.is_deleted()) ++archived;
  }
  // Folders whose largest subfolder holds less than nine tenths of them.
  std::vector<std::uint32_t> spread;
  for (std::uint32_t i = 0; i < n; ++i) {
    const NameEntry& e = entries[i];
    if (e.is_deleted() || e.is_root() || !e.is_folder()) continue;
    // Whole-number form of biggest / (count + 1) < 9/10. With 5 entries and a largest share of 4,
    // 40 < 54 lists the folder. With 100 entries that all lie in or are one subfolder, 1000 < 909
    // fails, and the subfolder can stand for it. This keeps a chain of nested folders from filling
    // the list with nearly the same number.
    if (10 * biggest[i] < 9 * count[i] + 9) spread.push_back(i);
  }
  // Stable, so folders with equal counts stay in the order of the index.
  std::stable_sort(spread.begin(), spread.end(), [&](std::uint32_t a, std::uint32_t b) { return count[a] > count[b]; });

  DiskReport report;
  report.item = "index";
  report.live = live;

  ReportSection summary{Message("disk.report.index_title"), {}};
  summary.rows.push_back(ReportRow{Message("disk.report.entries"),
                                   {Message("disk.report.entries_value", {{"all", count_text(files + folders)},
                                                                          {"files", count_text(files)},
                                                                          {"folders", count_text(folders)}})}});
  if (archives > 0)
    summary.rows.push_back(ReportRow{
        Message("disk.report.archives"),
        {Message("disk.report.archives_value", {{"archives", count_text(archives)}, {"entries", count_text(archived)}})}});
  // An index without a build stamp still gets its row, worded as unknown.
  if (index.build_stamp)
    summary.rows.push_back(ReportRow{Message("disk.report.built"),
                                     {Message("disk.report.built_value",
                                              {{"when", format_date_time_minutes(index.build_stamp->start)},
                                               {"seconds", seconds_text(index.build_stamp->duration_ms)}})}});
  else
    summary.rows.push_back(ReportRow{Message("disk.report.built"), {Message("disk.report.built_unknown")}});
  summary.rows.push_back(ReportRow{Message("disk.report.size"), {size_message(size)}});
  summary.rows.push_back(where_row(path, live, name_index_path()));
  report.sections.push_back(std::move(summary));

  ReportSection roots{Message("disk.report.roots"), {}};
  for (const auto& root : index.roots) roots.rows.push_back(ReportRow{Message::as_is(root), {}});
  report.sections.push_back(std::move(roots));

  ReportSection largest{Message("disk.report.largest"), {}};
  for (std::uint32_t id : spread) {
    // The limit is on rows written, not on candidates tried: a folder whose path cannot be made is
    // passed over and the next largest takes its place.
    if (largest.rows.size() == kLargestFolders) break;
    auto folder = entry_path(index, id);
    if (!folder) continue;
    largest.rows.push_back(ReportRow{Message::as_is(std::move(*folder)), {Message::as_is(count_text(count[id]))}});
  }
  report.sections.push_back(std::move(largest));

  ReportSection left_out{Message("disk.report.left_out"), {}};
  std::string excluded;
  for (const auto& exclusion : index.exclusions) {
    if (!excluded.empty()) excluded += ", ";
    excluded += exclusion;
  }
  left_out.rows.push_back(ReportRow{Message("disk.report.name_exclude"),
                                    {excluded.empty() ? Message("disk.report.none") : Message::as_is(excluded)}});
  // The pass ran from the last entry to the first.
  for (std::uint32_t folder : marked)
    if (auto where = entry_path(index, folder))
      left_out.rows.push_back(ReportRow{Message::as_is(std::move(*where)), {Message("disk.report.nosearch")}});
  report.sections.push_back(std::move(left_out));
  return report;
}

std::optional<DiskReport> index_file_report(const std::filesystem::path& path) {
  const auto head = first_bytes(path, 16);
  if (!head) return std::nullopt;
  const std::uint64_t size = size_with_journal(path);
  // Checked before loading, so other files are turned away after 16 bytes. A file with the right
  // start can still fail to load and then gives no report either.
  if (head->starts_with(kNameIndexMagic)) {
    auto index = read_name_index(path);
    if (!index) return std::nullopt;
    return name_index_report(*index, path, size, is_live_file(path, name_index_path()));
  }
  // A search store ("SQLite format 3" and a zero byte) has a report of its
  // own (store_file_report, core/store/store_report.h).
  return std::nullopt;
}

std::string disk_report_body(const DiskReport& report, const MessageRenderer& render, const DiskReportWays& ways) {
  std::string text;
  for (const auto& section : report.sections) {
    text += render(section.title);
    text += '\n';
    std::vector<std::string> labels;
    std::size_t widest = 0;
    for (const auto& row : section.rows) {
      labels.push_back(render(row.label));
      // Measured on the rendered labels, since their length depends on the language. Each section
      // has its own width, and the subtraction below cannot go under zero because `widest` is the
      // maximum of these same labels.
      widest = std::max(widest, characters(labels.back()));
    }
    for (std::size_t i = 0; i < section.rows.size(); ++i) {
      text += "  ";
      text += labels[i];
      text.append(widest - characters(labels[i]), ' ');
      text += "  ";
      for (const auto& part : section.rows[i].value) text += render(part);
      text += '\n';
    }
    text += '\n';
  }
  std::optional<Message> settings;
  // At most one closing line about the settings: one wording for both ways, one for each alone,
  // and none when neither is there.
  if (ways.disk_use && ways.settings_window)
    settings = Message("disk.report.settings_tui");
  else if (ways.disk_use)
    settings = Message("disk.report.settings_menu");
  else if (ways.settings_window)
    settings = Message("disk.report.settings_command");
  if (settings) {
    text += render(*settings);
    text += '\n';
  }
  // Clearing is offered only for the file in use; a copy gets no such line.
  if (report.live && ways.disk_use) {
    text += render(Message("disk.report.clear_tui", {{"item", report.item}}));
    text += '\n';
  }
  return text;
}

Result<std::filesystem::path> disk_report_text(const std::filesystem::path& reported, const DiskReport& report,
                                               const MessageRenderer& render, const DiskReportWays& ways) {
  auto folder = process_cache_dir("peek", true);
  if (!folder) return std::move(folder).error();
  std::filesystem::path file = *folder / work_file_name(reported.filename().string(), ".txt");
  // A failed write hands its error on, so a path is returned only for a file that was written.
  if (Status written = write_file_atomically(file, disk_report_body(report, render, ways), true); !written)
    return std::move(written).error();
  return file;
}

}  // namespace quendral
