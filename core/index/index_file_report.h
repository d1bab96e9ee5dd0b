#pragma once
// Reports on the index files: viewing index.bin (or a copy of it) shows what
// the name index holds instead of its bytes. The report is made of catalog
// messages; the terminal program renders it into a text file in the "peek"
// work folder and views that.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/index/name_index.h"

namespace quendral {

struct ReportRow {
  Message label;
  std::vector<Message> value;  // rendered one after another; may be empty
};

struct ReportSection {
  Message title;
  std::vector<ReportRow> rows;
};

struct DiskReport {
  std::vector<ReportSection> sections;
  std::string item;   // the name it is cleared under: "store" or "index"
  bool live = false;  // the file is the one this program uses
};

// Both paths made canonical (links resolved where they can be) and compared
// component by component; false without a path of the program's own.
bool is_live_file(const std::filesystem::path& path, const std::optional<std::filesystem::path>& own);

// "Where": the path, " · ", and whether it is the file in use or a copy of
// the one at `own`.
ReportRow where_row(const std::filesystem::path& path, bool live, const std::optional<std::filesystem::path>& own);

// The bytes a file takes on disk with the -wal and -shm files beside it
// (a database's journal), those that are there.
std::uint64_t size_with_journal(const std::filesystem::path& path);

// The report of a name index file; `size` in bytes.
DiskReport name_index_report(const NameIndex& index, const std::filesystem::path& path, std::uint64_t size,
                             bool live);

// The report of an index file, recognised by its first bytes; none when it
// cannot be read, is neither kind, or does not read as one.
std::optional<DiskReport> index_file_report(const std::filesystem::path& path);

using MessageRenderer = std::function<std::string(const Message&)>;

// The ways to the disk-use settings and to clearing a file that this build
// has (the program reads them off its availability table): the report's
// closing lines name no other.
struct DiskReportWays {
  bool disk_use = false;         // F9 → Disk use, Delete on a row there, and quendral --disk
  bool settings_window = false;  // quendral --settings=disk
};

// The report as text: per section its title, then its rows, the labels
// padded to the widest of the section; then how to reach the settings and,
// for the file in use, how to clear it, as far as `ways` has them.
std::string disk_report_body(const DiskReport& report, const MessageRenderer& render, const DiskReportWays& ways);

// Writes the text into the emptied "peek" work folder, named after the
// reported file with ".txt" added; gives the written file.
Result<std::filesystem::path> disk_report_text(const std::filesystem::path& reported, const DiskReport& report,
                                               const MessageRenderer& render, const DiskReportWays& ways);

}  // namespace quendral
