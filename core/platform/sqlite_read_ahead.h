#pragma once
// A layer over SQLite's own file layer for databases opened immutable,
// which reads pages that follow each other in runs of 64 KiB: counting the
// rows of a large table reads every page of it in file order, one system
// call a page through SQLite's layer alone, one a run through this one.
// Pages read out of order are read as SQLite asks; every other operation is
// SQLite's own.

namespace quendral {

struct SqliteLibrary;

// The layer's name for sqlite3_open_v2, registered with `lib` on first use;
// null (SQLite's default layer) when it cannot be registered. `lib` is the
// library sqlite_library() gives.
const char* sqlite_read_ahead_vfs(const SqliteLibrary& lib);

}  // namespace quendral
