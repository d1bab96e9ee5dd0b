#pragma once
// The frame of a layer over SQLite's file layer: every operation on names,
// libraries, time and chance passed to the layer below, and only the
// opening of files the layer's own; and of its files, each of which holds
// the file of the layer below, every method passed down but those the
// layer makes its own.

#include <sqlite3.h>

namespace quendral {

struct SqliteLibrary;

// The layer below `layer`, one that sqlite_layer_registered made.
inline sqlite3_vfs* sqlite_layer_below(sqlite3_vfs* layer) { return static_cast<sqlite3_vfs*>(layer->pAppData); }

// Registers with `lib` a layer named `name` over SQLite's default layer,
// with only the operations that one has; its files take `own_bytes` before
// the file of the layer below and are opened by `open`. The name for
// sqlite3_open_v2, or null (SQLite's default layer) when it cannot be made.
// Once per layer: the caller keeps the answer; the layer stays for the
// process's life.
const char* sqlite_layer_registered(const SqliteLibrary& lib, const char* name, int own_bytes,
                                    int (*open)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*));

// The head of every file of a layer: what SQLite holds, and the file of the
// layer below, which lies in the bytes after the layer's own.
struct SqliteLayerFile {
  sqlite3_file base;
  sqlite3_file* inner;
};

// Methods of version `version` (1 to 3) for files that start with a
// SqliteLayerFile, each passing its call to the file below; a layer puts
// its own in place of those it changes.
sqlite3_io_methods sqlite_layer_passing_methods(int version);

}  // namespace quendral
