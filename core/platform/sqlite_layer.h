#pragma once
// The frame of a layer over SQLite's file layer: every operation on names,
// libraries, time and chance passed to the layer below, and only the
// opening of files the layer's own.

#include <sqlite3.h>

namespace quendral {

// The layer below `layer`, one that sqlite_layer_over made.
inline sqlite3_vfs* sqlite_layer_below(sqlite3_vfs* layer) { return static_cast<sqlite3_vfs*>(layer->pAppData); }

// A layer named `name` over `below`, with only the operations `below` has;
// its files take `file_bytes` and are opened by `open`. Registered by the
// caller, and kept for as long as the process may open a file through it.
sqlite3_vfs sqlite_layer_over(sqlite3_vfs* below, const char* name, int file_bytes,
                              int (*open)(sqlite3_vfs*, const char*, sqlite3_file*, int, int*));

}  // namespace quendral
