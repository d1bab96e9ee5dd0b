#pragma once
// What a search store file holds, for the disk-use report: counts of files,
// reading and vectors, the kinds of files read, the bytes per part of the
// store and the latest reading errors. The file is opened read-only on a
// connection of its own, so a copy can be reported as well as the live store.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/index/index_file_report.h"

namespace quendral {

struct StoreErrorRow {
  std::int64_t at = 0;
  std::optional<std::string> path;
  std::string what;
  bool operator==(const StoreErrorRow&) const = default;
};

struct StoreReport {
  std::uint64_t files_known = 0;
  std::uint64_t files_read = 0;
  std::uint64_t commits = 0;
  std::uint64_t read_inside_archives = 0;
  std::uint64_t without_text = 0;
  std::uint64_t cloud_only = 0;
  std::uint64_t waiting_to_read = 0;
  std::uint64_t passage_vectors = 0;
  std::uint64_t files_with_vectors = 0;
  std::string meaning_model;
  std::uint64_t vectors_waiting = 0;
  std::uint64_t vectors_changing = 0;
  std::optional<std::uint64_t> read_at;
  // By count, largest first; ties by extension. "" counts names without one.
  std::vector<std::pair<std::string, std::uint64_t>> kinds;
  std::vector<StoreErrorRow> latest_errors;  // newest first, at most 10
  // "text", "vectors", "hashes", "files", "rest"; empty when not measurable.
  std::vector<std::pair<std::string, std::uint64_t>> part_sizes;
};

// Whether the file is a regular file that begins with SQLite's 16-byte
// header: one read of 16 bytes, never waiting on a FIFO or a device.
bool starts_as_sqlite(const std::filesystem::path& file);

// Fails only on a file that cannot be read or is shorter than 16 bytes, one
// that is not SQLite ("store.not_database"), one SQLite cannot open, and one
// without the store's tables ("store.not_search_store"); any later query
// that fails leaves its figure at zero.
Result<StoreReport> store_diagnostics(const std::filesystem::path& file);

// The report of a search store file as F3 shows it: its counts, the kinds
// of files read, the space each part takes and the latest reading errors;
// `size` in bytes (the file with its -wal and -shm), `live` when it is the
// store this program uses.
DiskReport store_disk_report(const StoreReport& store, const std::filesystem::path& path, std::uint64_t size,
                             bool live);

// The report of a search store file, read on the caller's thread (a job's:
// the queries walk the whole store); the error of store_diagnostics for a
// file that is none.
Result<DiskReport> store_file_report(const std::filesystem::path& path);

// The extension of a path's last component, ASCII-lower-cased; "" for none.
std::string report_kind_of(std::string_view path);

// Both name the same file (canonical, compared by components); false with
// no store in use.
inline bool same_store_file(const std::filesystem::path& path, const std::optional<std::filesystem::path>& in_use) {
  return is_live_file(path, in_use);
}

// "Where": the store path, " · ", and whether it is the one in use.
inline ReportRow store_location_row(const std::filesystem::path& path, bool in_use,
                                    const std::optional<std::filesystem::path>& store_in_use) {
  return where_row(path, in_use, store_in_use);
}

}  // namespace quendral
