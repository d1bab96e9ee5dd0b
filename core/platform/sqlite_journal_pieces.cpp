#include "core/platform/sqlite_journal_pieces.h"

#include <algorithm>

#include "core/platform/sqlite_layer.h"
#include "core/platform/sqlite_library.h"

namespace quendral {
namespace {

// The most written in one call of the layer below.
constexpr int kPieceBytes = 64 * 1024;

constexpr int kPiecedInnerOffset = static_cast<int>((sizeof(SqliteLayerFile) + 15) / 16 * 16);

sqlite3_file* journal_file(sqlite3_file* file) { return reinterpret_cast<SqliteLayerFile*>(file)->inner; }

int pieces_write(sqlite3_file* file, const void* data, int bytes, sqlite3_int64 at) {
  const char* from = static_cast<const char*>(data);
  while (bytes > 0) {
    const int piece = std::min(bytes, kPieceBytes);
    if (const int rc = journal_file(file)->pMethods->xWrite(journal_file(file), from, piece, at); rc != SQLITE_OK)
      return rc;
    from += piece;
    at += piece;
    bytes -= piece;
  }
  return SQLITE_OK;
}

// A temporary journal has no shared memory and is never mapped: the first
// version of the methods is all it takes, and only its writes are the
// layer's own. Made at the first open, not at the program's start.
const sqlite3_io_methods* pieces_methods() {
  static const sqlite3_io_methods methods = [] {
    sqlite3_io_methods made = sqlite_layer_passing_methods(1);
    made.xWrite = pieces_write;
    return made;
  }();
  return &methods;
}

int pieces_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  sqlite3_vfs* below = sqlite_layer_below(vfs);
  // Every other file (the database, its log, temporary tables) is the layer
  // below's in every byte, opened in the room SQLite gives.
  if ((flags & SQLITE_OPEN_SUBJOURNAL) == 0) return below->xOpen(below, name, file, flags, out_flags);
  auto* journal = reinterpret_cast<SqliteLayerFile*>(file);
  journal->inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kPiecedInnerOffset);
  journal->inner->pMethods = nullptr;
  file->pMethods = nullptr;
  const int rc = below->xOpen(below, name, journal->inner, flags, out_flags);
  // SQLite closes a file whose methods are set, even after a failed open.
  if (journal->inner->pMethods != nullptr) file->pMethods = pieces_methods();
  return rc;
}

}  // namespace

const char* sqlite_journal_pieces_vfs(const SqliteLibrary& lib) {
  static const char* const name =
      sqlite_layer_registered(lib, "quendral-journal-pieces", kPiecedInnerOffset, pieces_open);
  return name;
}

}  // namespace quendral
