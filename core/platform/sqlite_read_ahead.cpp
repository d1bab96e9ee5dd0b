#include "core/platform/sqlite_read_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/platform/sqlite_layer.h"
#include "core/platform/sqlite_library.h"

namespace quendral {
namespace {

// The bytes read at once when a read follows the one before it.
constexpr int kRunBytes = 64 * 1024;

// A file of the layer: SQLite's own file lies in the bytes after it.
struct ReadAheadFile {
  SqliteLayerFile file;  // what SQLite holds (its methods are `methods`) and the file below
  sqlite3_io_methods methods;
  bool main_db;
  char* run;  // kRunBytes of room once a run was read, else null
  sqlite3_int64 run_at;
  int run_bytes;  // 0: no run held
  sqlite3_int64 next_at;  // where a read that follows the last one starts
  sqlite3_int64 size;  // the file's size once asked, else -1
};

constexpr int kInnerOffset = static_cast<int>((sizeof(ReadAheadFile) + 15) / 16 * 16);

ReadAheadFile* of(sqlite3_file* file) { return reinterpret_cast<ReadAheadFile*>(file); }
sqlite3_file* inner(sqlite3_file* file) { return of(file)->file.inner; }
const sqlite3_io_methods& inner_methods(sqlite3_file* file) { return *inner(file)->pMethods; }
sqlite3_vfs* parent(sqlite3_vfs* vfs) { return sqlite_layer_below(vfs); }

// What was read ahead may no longer be what the file holds.
void forget(ReadAheadFile* f) {
  f->run_bytes = 0;
  f->size = -1;
}

// Reads the run that starts at `at`, as long as the file allows and at least
// `bytes`; false (and nothing held) when it cannot.
bool read_run(ReadAheadFile* f, sqlite3_int64 at, int bytes) {
  f->run_bytes = 0;
  if (f->size < 0 && f->file.inner->pMethods->xFileSize(f->file.inner, &f->size) != SQLITE_OK) {
    f->size = -1;
    return false;
  }
  const sqlite3_int64 length = std::min<sqlite3_int64>(kRunBytes, f->size - at);
  if (length < bytes) return false;  // the end of the file: read as asked
  if (f->run == nullptr) f->run = static_cast<char*>(std::malloc(kRunBytes));
  if (f->run == nullptr) return false;
  if (f->file.inner->pMethods->xRead(f->file.inner, f->run, static_cast<int>(length), at) != SQLITE_OK) return false;
  f->run_at = at;
  f->run_bytes = static_cast<int>(length);
  return true;
}

int ra_read(sqlite3_file* file, void* out, int bytes, sqlite3_int64 at) {
  ReadAheadFile* f = of(file);
  const bool follows = at == f->next_at;
  f->next_at = at + bytes;
  if (f->run_bytes > 0 && at >= f->run_at && at + bytes <= f->run_at + f->run_bytes) {
    std::memcpy(out, f->run + (at - f->run_at), static_cast<std::size_t>(bytes));
    return SQLITE_OK;
  }
  if (f->main_db && follows && bytes < kRunBytes && read_run(f, at, bytes)) {
    std::memcpy(out, f->run, static_cast<std::size_t>(bytes));
    return SQLITE_OK;
  }
  return f->file.inner->pMethods->xRead(f->file.inner, out, bytes, at);
}

int ra_close(sqlite3_file* file) {
  ReadAheadFile* f = of(file);
  const int rc = f->file.inner->pMethods->xClose(f->file.inner);
  std::free(f->run);
  f->run = nullptr;
  return rc;
}

int ra_write(sqlite3_file* file, const void* data, int bytes, sqlite3_int64 at) {
  forget(of(file));
  return inner_methods(file).xWrite(inner(file), data, bytes, at);
}

int ra_truncate(sqlite3_file* file, sqlite3_int64 size) {
  forget(of(file));
  return inner_methods(file).xTruncate(inner(file), size);
}

// A shared lock begins a reading, after which another connection may have
// changed the file.
int ra_lock(sqlite3_file* file, int level) {
  if (level == SQLITE_LOCK_SHARED) forget(of(file));
  return inner_methods(file).xLock(inner(file), level);
}

// The methods of a file of the layer: the ones above, the rest passed down.
const sqlite3_io_methods& read_ahead_methods() {
  static const sqlite3_io_methods methods = [] {
    sqlite3_io_methods made = sqlite_layer_passing_methods(3);
    made.xClose = ra_close;
    made.xRead = ra_read;
    made.xWrite = ra_write;
    made.xTruncate = ra_truncate;
    made.xLock = ra_lock;
    return made;
  }();
  return methods;
}

int ra_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  ReadAheadFile* f = of(file);
  f->file.inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kInnerOffset);
  f->file.inner->pMethods = nullptr;
  f->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  f->run = nullptr;
  f->run_at = 0;
  f->run_bytes = 0;
  f->next_at = -1;
  f->size = -1;
  file->pMethods = nullptr;
  const int rc = parent(vfs)->xOpen(parent(vfs), name, f->file.inner, flags, out_flags);
  // SQLite closes a file whose methods are set, even after a failed open.
  if (f->file.inner->pMethods != nullptr) {
    f->methods = read_ahead_methods();
    f->methods.iVersion = std::min(f->methods.iVersion, f->file.inner->pMethods->iVersion);
    file->pMethods = &f->methods;
  }
  return rc;
}

}  // namespace

const char* sqlite_read_ahead_vfs(const SqliteLibrary& lib) {
  static const char* const name = sqlite_layer_registered(lib, "quendral-read-ahead", kInnerOffset, ra_open);
  return name;
}

}  // namespace quendral
