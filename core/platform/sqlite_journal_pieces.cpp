#include "core/platform/sqlite_journal_pieces.h"

#include <algorithm>

#include "core/platform/sqlite_layer.h"
#include "core/platform/sqlite_library.h"

namespace quendral {
namespace {

// The most written in one call of the layer below.
constexpr int kPieceBytes = 64 * 1024;

// A statement journal of the layer: SQLite's own file lies in the bytes
// after it.
struct PiecedJournal {
  sqlite3_file base;  // what SQLite holds; its methods are kPiecesMethods
  sqlite3_file* inner;
};

constexpr int kPiecedInnerOffset = static_cast<int>((sizeof(PiecedJournal) + 15) / 16 * 16);

sqlite3_file* journal_file(sqlite3_file* file) { return reinterpret_cast<PiecedJournal*>(file)->inner; }
const sqlite3_io_methods& journal_methods(sqlite3_file* file) { return *journal_file(file)->pMethods; }

int pieces_write(sqlite3_file* file, const void* data, int bytes, sqlite3_int64 at) {
  const char* from = static_cast<const char*>(data);
  while (bytes > 0) {
    const int piece = std::min(bytes, kPieceBytes);
    if (const int rc = journal_methods(file).xWrite(journal_file(file), from, piece, at); rc != SQLITE_OK) return rc;
    from += piece;
    at += piece;
    bytes -= piece;
  }
  return SQLITE_OK;
}

int pieces_close(sqlite3_file* file) { return journal_methods(file).xClose(journal_file(file)); }
int pieces_read(sqlite3_file* file, void* out, int bytes, sqlite3_int64 at) {
  return journal_methods(file).xRead(journal_file(file), out, bytes, at);
}
int pieces_truncate(sqlite3_file* file, sqlite3_int64 size) {
  return journal_methods(file).xTruncate(journal_file(file), size);
}
int pieces_sync(sqlite3_file* file, int flags) { return journal_methods(file).xSync(journal_file(file), flags); }
int pieces_file_size(sqlite3_file* file, sqlite3_int64* size) {
  return journal_methods(file).xFileSize(journal_file(file), size);
}
int pieces_lock(sqlite3_file* file, int level) { return journal_methods(file).xLock(journal_file(file), level); }
int pieces_unlock(sqlite3_file* file, int level) { return journal_methods(file).xUnlock(journal_file(file), level); }
int pieces_check_reserved_lock(sqlite3_file* file, int* out) {
  return journal_methods(file).xCheckReservedLock(journal_file(file), out);
}
int pieces_file_control(sqlite3_file* file, int op, void* arg) {
  return journal_methods(file).xFileControl(journal_file(file), op, arg);
}
int pieces_sector_size(sqlite3_file* file) { return journal_methods(file).xSectorSize(journal_file(file)); }
int pieces_device_characteristics(sqlite3_file* file) {
  return journal_methods(file).xDeviceCharacteristics(journal_file(file));
}

// A temporary journal has no shared memory and is never mapped: the first
// version of the methods is all it takes.
constexpr sqlite3_io_methods kPiecesMethods = {
    1,
    pieces_close,
    pieces_read,
    pieces_write,
    pieces_truncate,
    pieces_sync,
    pieces_file_size,
    pieces_lock,
    pieces_unlock,
    pieces_check_reserved_lock,
    pieces_file_control,
    pieces_sector_size,
    pieces_device_characteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int pieces_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  sqlite3_vfs* below = sqlite_layer_below(vfs);
  // Every other file (the database, its log, temporary tables) is the layer
  // below's in every byte, opened in the room SQLite gives.
  if ((flags & SQLITE_OPEN_SUBJOURNAL) == 0) return below->xOpen(below, name, file, flags, out_flags);
  auto* journal = reinterpret_cast<PiecedJournal*>(file);
  journal->inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kPiecedInnerOffset);
  journal->inner->pMethods = nullptr;
  file->pMethods = nullptr;
  const int rc = below->xOpen(below, name, journal->inner, flags, out_flags);
  // SQLite closes a file whose methods are set, even after a failed open.
  if (journal->inner->pMethods != nullptr) file->pMethods = &kPiecesMethods;
  return rc;
}

}  // namespace

const char* sqlite_journal_pieces_vfs(const SqliteLibrary& lib) {
  static const char* const name = [&lib]() -> const char* {
    sqlite3_vfs* below = lib.sqlite3_vfs_find(nullptr);
    if (below == nullptr || below->xOpen == nullptr) return nullptr;
    static sqlite3_vfs layer =
        sqlite_layer_over(below, "quendral-journal-pieces", kPiecedInnerOffset + below->szOsFile, pieces_open);
    return lib.sqlite3_vfs_register(&layer, 0) == SQLITE_OK ? layer.zName : nullptr;
  }();
  return name;
}

}  // namespace quendral
