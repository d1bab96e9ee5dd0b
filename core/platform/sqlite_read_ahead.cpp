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
  sqlite3_file base;  // what SQLite holds; its methods are `methods`
  sqlite3_io_methods methods;
  sqlite3_file* inner;
  bool main_db;
  char* run;  // kRunBytes of room once a run was read, else null
  sqlite3_int64 run_at;
  int run_bytes;  // 0: no run held
  sqlite3_int64 next_at;  // where a read that follows the last one starts
  sqlite3_int64 size;  // the file's size once asked, else -1
};

constexpr int kInnerOffset = static_cast<int>((sizeof(ReadAheadFile) + 15) / 16 * 16);

ReadAheadFile* of(sqlite3_file* file) { return reinterpret_cast<ReadAheadFile*>(file); }
sqlite3_file* inner(sqlite3_file* file) { return of(file)->inner; }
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
  if (f->size < 0 && f->inner->pMethods->xFileSize(f->inner, &f->size) != SQLITE_OK) {
    f->size = -1;
    return false;
  }
  const sqlite3_int64 length = std::min<sqlite3_int64>(kRunBytes, f->size - at);
  if (length < bytes) return false;  // the end of the file: read as asked
  if (f->run == nullptr) f->run = static_cast<char*>(std::malloc(kRunBytes));
  if (f->run == nullptr) return false;
  if (f->inner->pMethods->xRead(f->inner, f->run, static_cast<int>(length), at) != SQLITE_OK) return false;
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
  return f->inner->pMethods->xRead(f->inner, out, bytes, at);
}

int ra_close(sqlite3_file* file) {
  ReadAheadFile* f = of(file);
  const int rc = f->inner->pMethods->xClose(f->inner);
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

int ra_sync(sqlite3_file* file, int flags) { return inner_methods(file).xSync(inner(file), flags); }
int ra_file_size(sqlite3_file* file, sqlite3_int64* size) { return inner_methods(file).xFileSize(inner(file), size); }

// A shared lock begins a reading, after which another connection may have
// changed the file.
int ra_lock(sqlite3_file* file, int level) {
  if (level == SQLITE_LOCK_SHARED) forget(of(file));
  return inner_methods(file).xLock(inner(file), level);
}

int ra_unlock(sqlite3_file* file, int level) { return inner_methods(file).xUnlock(inner(file), level); }
int ra_check_reserved_lock(sqlite3_file* file, int* out) {
  return inner_methods(file).xCheckReservedLock(inner(file), out);
}
int ra_file_control(sqlite3_file* file, int op, void* arg) {
  return inner_methods(file).xFileControl(inner(file), op, arg);
}
int ra_sector_size(sqlite3_file* file) { return inner_methods(file).xSectorSize(inner(file)); }
int ra_device_characteristics(sqlite3_file* file) {
  return inner_methods(file).xDeviceCharacteristics(inner(file));
}
int ra_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return inner_methods(file).xShmMap(inner(file), region, size, extend, out);
}
int ra_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  return inner_methods(file).xShmLock(inner(file), offset, n, flags);
}
void ra_shm_barrier(sqlite3_file* file) { inner_methods(file).xShmBarrier(inner(file)); }
int ra_shm_unmap(sqlite3_file* file, int remove) { return inner_methods(file).xShmUnmap(inner(file), remove); }
int ra_fetch(sqlite3_file* file, sqlite3_int64 at, int bytes, void** out) {
  return inner_methods(file).xFetch(inner(file), at, bytes, out);
}
int ra_unfetch(sqlite3_file* file, sqlite3_int64 at, void* page) {
  return inner_methods(file).xUnfetch(inner(file), at, page);
}

constexpr sqlite3_io_methods kMethods = {
    3,           ra_close,        ra_read,    ra_write,       ra_truncate,
    ra_sync,     ra_file_size,    ra_lock,    ra_unlock,      ra_check_reserved_lock,
    ra_file_control, ra_sector_size, ra_device_characteristics, ra_shm_map, ra_shm_lock,
    ra_shm_barrier, ra_shm_unmap, ra_fetch,   ra_unfetch,
};

int ra_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  ReadAheadFile* f = of(file);
  f->inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kInnerOffset);
  f->inner->pMethods = nullptr;
  f->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  f->run = nullptr;
  f->run_at = 0;
  f->run_bytes = 0;
  f->next_at = -1;
  f->size = -1;
  file->pMethods = nullptr;
  const int rc = parent(vfs)->xOpen(parent(vfs), name, f->inner, flags, out_flags);
  // SQLite closes a file whose methods are set, even after a failed open.
  if (f->inner->pMethods != nullptr) {
    f->methods = kMethods;
    f->methods.iVersion = std::min(kMethods.iVersion, f->inner->pMethods->iVersion);
    file->pMethods = &f->methods;
  }
  return rc;
}

}  // namespace

const char* sqlite_read_ahead_vfs(const SqliteLibrary& lib) {
  static const char* const name = [&lib]() -> const char* {
    sqlite3_vfs* below = lib.sqlite3_vfs_find(nullptr);
    if (below == nullptr || below->xOpen == nullptr) return nullptr;
    static sqlite3_vfs layer = sqlite_layer_over(below, "quendral-read-ahead", kInnerOffset + below->szOsFile, ra_open);
    return lib.sqlite3_vfs_register(&layer, 0) == SQLITE_OK ? layer.zName : nullptr;
  }();
  return name;
}

}  // namespace quendral
