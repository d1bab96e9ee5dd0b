/*
 * Forwards SQLite's file-layer calls to the default layer underneath, so that a layer built on it
 * supplies just an open function and the file methods it changes. Registration finds the default
 * layer, builds a table that points back to it through `pAppData`, and hands that table to SQLite.
 * From then on a call on the layer fetches the layer below and repeats the call there. File calls
 * take a second path: they go through the `inner` pointer, which the layer's open function must
 * set before SQLite sees any methods on the file.
 */
#include "core/platform/sqlite_layer.h"

#include <algorithm>

#include "core/platform/sqlite_library.h"

namespace quendral {
namespace {

sqlite3_vfs* layer_under(sqlite3_vfs* vfs) { return sqlite_layer_below(vfs); }

// The layer below receives itself as first argument, not `vfs`, because its functions may read
// their own `pAppData` from it. None of these forwarders checks for a null target: `layer_over`
// installs one only where the layer below has the operation.
int layer_delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
  return layer_under(vfs)->xDelete(layer_under(vfs), name, sync_dir);
}
int layer_access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return layer_under(vfs)->xAccess(layer_under(vfs), name, flags, out);
}
int layer_full_pathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return layer_under(vfs)->xFullPathname(layer_under(vfs), name, size, out);
}
void* layer_dl_open(sqlite3_vfs* vfs, const char* name) { return layer_under(vfs)->xDlOpen(layer_under(vfs), name); }
void layer_dl_error(sqlite3_vfs* vfs, int size, char* out) { layer_under(vfs)->xDlError(layer_under(vfs), size, out); }
// Takes the layer, a library and a symbol, and returns a pointer to a function: the shape SQLite's
// header gives `xDlSym`.
void (*layer_dl_sym(sqlite3_vfs* vfs, void* library, const char* symbol))(void) {
  return layer_under(vfs)->xDlSym(layer_under(vfs), library, symbol);
}
void layer_dl_close(sqlite3_vfs* vfs, void* library) { layer_under(vfs)->xDlClose(layer_under(vfs), library); }
int layer_randomness(sqlite3_vfs* vfs, int size, char* out) {
  return layer_under(vfs)->xRandomness(layer_under(vfs), size, out);
}
int layer_sleep(sqlite3_vfs* vfs, int microseconds) { return layer_under(vfs)->xSleep(layer_under(vfs), microseconds); }
int layer_current_time(sqlite3_vfs* vfs, double* out) { return layer_under(vfs)->xCurrentTime(layer_under(vfs), out); }
int layer_get_last_error(sqlite3_vfs* vfs, int size, char* out) {
  return layer_under(vfs)->xGetLastError(layer_under(vfs), size, out);
}
int layer_current_time_int64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return layer_under(vfs)->xCurrentTimeInt64(layer_under(vfs), out);
}
int layer_set_system_call(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
  return layer_under(vfs)->xSetSystemCall(layer_under(vfs), name, call);
}
sqlite3_syscall_ptr layer_get_system_call(sqlite3_vfs* vfs, const char* name) {
  return layer_under(vfs)->xGetSystemCall(layer_under(vfs), name);
}
const char* layer_next_system_call(sqlite3_vfs* vfs, const char* name) {
  return layer_under(vfs)->xNextSystemCall(layer_under(vfs), name);
}

// The cast holds only for files that begin with a SqliteLayerFile, whose first member is the
// `sqlite3_file` SQLite knows.
sqlite3_file* below(sqlite3_file* file) { return reinterpret_cast<SqliteLayerFile*>(file)->inner; }
// `pMethods` of the file below must not be null here, so an open function leaves the outer file
// without methods when the one below has none.
const sqlite3_io_methods& below_methods(sqlite3_file* file) { return *below(file)->pMethods; }

// Frees nothing, since the file below lies in the same block SQLite allocated. A layer whose files
// own memory needs its own close, as `ra_close` shows.
int file_close(sqlite3_file* file) { return below_methods(file).xClose(below(file)); }
int file_read(sqlite3_file* file, void* out, int bytes, sqlite3_int64 at) {
  return below_methods(file).xRead(below(file), out, bytes, at);
}
int file_write(sqlite3_file* file, const void* data, int bytes, sqlite3_int64 at) {
  return below_methods(file).xWrite(below(file), data, bytes, at);
}
int file_truncate(sqlite3_file* file, sqlite3_int64 size) { return below_methods(file).xTruncate(below(file), size); }
int file_sync(sqlite3_file* file, int flags) { return below_methods(file).xSync(below(file), flags); }
int file_size(sqlite3_file* file, sqlite3_int64* size) { return below_methods(file).xFileSize(below(file), size); }
int file_lock(sqlite3_file* file, int level) { return below_methods(file).xLock(below(file), level); }
int file_unlock(sqlite3_file* file, int level) { return below_methods(file).xUnlock(below(file), level); }
int file_check_reserved_lock(sqlite3_file* file, int* out) {
  return below_methods(file).xCheckReservedLock(below(file), out);
}
int file_control(sqlite3_file* file, int op, void* arg) {
  return below_methods(file).xFileControl(below(file), op, arg);
}
int file_sector_size(sqlite3_file* file) { return below_methods(file).xSectorSize(below(file)); }
int file_device_characteristics(sqlite3_file* file) { return below_methods(file).xDeviceCharacteristics(below(file)); }
// This and the methods after it exist only from version 2 or 3 of the file below. The version a
// file announces must therefore not exceed that of its inner file; `ra_open` lowers it for this
// reason.
int file_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return below_methods(file).xShmMap(below(file), region, size, extend, out);
}
int file_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  return below_methods(file).xShmLock(below(file), offset, n, flags);
}
void file_shm_barrier(sqlite3_file* file) { below_methods(file).xShmBarrier(below(file)); }
int file_shm_unmap(sqlite3_file* file, int remove) { return below_methods(file).xShmUnmap(below(file), remove); }
int file_fetch(sqlite3_file* file, sqlite3_int64 at, int bytes, void** out) {
  return below_methods(file).xFetch(below(file), at, bytes, out);
}
int file_unfetch(sqlite3_file* file, sqlite3_int64 at, void* page) {
  return below_methods(file).xUnfetch(below(file), at, page);
}

// `name` is stored as a pointer, not copied, so it must live as long as the layer.
sqlite3_vfs layer_over(sqlite3_vfs* below, const char* name, int file_bytes,
                       int (*open)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*)) {
  sqlite3_vfs vfs{};
  // Version 3 is the last whose fields are filled here: a layer below of version 2 gives 2, one of
  // version 4 gives 3.
  vfs.iVersion = std::min(below->iVersion, 3);
  vfs.szOsFile = file_bytes;
  vfs.mxPathname = below->mxPathname;
  vfs.zName = name;
  vfs.pAppData = below;
  vfs.xOpen = open;
  // A missing operation stays null, so SQLite sees it as missing instead of reaching a forwarder
  // that would call a null pointer.
  vfs.xDelete = below->xDelete ? layer_delete : nullptr;
  vfs.xAccess = below->xAccess ? layer_access : nullptr;
  vfs.xFullPathname = below->xFullPathname ? layer_full_pathname : nullptr;
  vfs.xDlOpen = below->xDlOpen ? layer_dl_open : nullptr;
  vfs.xDlError = below->xDlError ? layer_dl_error : nullptr;
  vfs.xDlSym = below->xDlSym ? layer_dl_sym : nullptr;
  vfs.xDlClose = below->xDlClose ? layer_dl_close : nullptr;
  vfs.xRandomness = below->xRandomness ? layer_randomness : nullptr;
  vfs.xSleep = below->xSleep ? layer_sleep : nullptr;
  vfs.xCurrentTime = below->xCurrentTime ? layer_current_time : nullptr;
  vfs.xGetLastError = below->xGetLastError ? layer_get_last_error : nullptr;
  // An older layer below may end before these fields, so they are read only once its version
  // promises them.
  if (vfs.iVersion >= 2) vfs.xCurrentTimeInt64 = below->xCurrentTimeInt64 ? layer_current_time_int64 : nullptr;
  if (vfs.iVersion >= 3) {
    vfs.xSetSystemCall = below->xSetSystemCall ? layer_set_system_call : nullptr;
    vfs.xGetSystemCall = below->xGetSystemCall ? layer_get_system_call : nullptr;
    vfs.xNextSystemCall = below->xNextSystemCall ? layer_next_system_call : nullptr;
  }
  return vfs;
}

}  // namespace

// Returned by value, so each layer can replace entries in its own copy.
sqlite3_io_methods sqlite_layer_passing_methods(int version) {
  sqlite3_io_methods methods{};
  methods.iVersion = version;
  methods.xClose = file_close;
  methods.xRead = file_read;
  methods.xWrite = file_write;
  methods.xTruncate = file_truncate;
  methods.xSync = file_sync;
  methods.xFileSize = file_size;
  methods.xLock = file_lock;
  methods.xUnlock = file_unlock;
  methods.xCheckReservedLock = file_check_reserved_lock;
  methods.xFileControl = file_control;
  methods.xSectorSize = file_sector_size;
  methods.xDeviceCharacteristics = file_device_characteristics;
  // For version 1 these stay null, which suits files without shared memory or mapping.
  if (version >= 2) {
    methods.xShmMap = file_shm_map;
    methods.xShmLock = file_shm_lock;
    methods.xShmBarrier = file_shm_barrier;
    methods.xShmUnmap = file_shm_unmap;
  }
  if (version >= 3) {
    methods.xFetch = file_fetch;
    methods.xUnfetch = file_unfetch;
  }
  return methods;
}

const char* sqlite_layer_registered(const SqliteLibrary& lib, const char* name, int own_bytes,
                                    int (*open)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*)) {
  // A null name asks for the default layer.
  sqlite3_vfs* below = lib.sqlite3_vfs_find(nullptr);
  if (below == nullptr || below->xOpen == nullptr) return nullptr;
  // On the heap because SQLite keeps the pointer and links the table into its list. The size
  // covers both files: with 16 own bytes and 120 below, SQLite allocates 136 for each file.
  auto* layer = new sqlite3_vfs(layer_over(below, name, own_bytes + below->szOsFile, open));
  // The 0 keeps the default layer as it is, so only connections that name this layer use it, and a
  // second layer also sits directly on the default.
  if (lib.sqlite3_vfs_register(layer, 0) == SQLITE_OK) return layer->zName;
  delete layer;
  return nullptr;
}

}  // namespace quendral
