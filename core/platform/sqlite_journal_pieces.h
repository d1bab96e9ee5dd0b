#pragma once
// A layer over SQLite's own file layer for the search store, which writes a
// statement journal's temporary file in pieces of 64 KiB. A statement's
// journal is kept in memory up to STATEMENT_JOURNAL_SPILL bytes and then
// copied into its file in blocks of that size; SQLite's unix layer writes
// at most 128 KiB less one byte in one call, and a larger block went out
// short (for a block of a multiple of 128 KiB, not at all) and was reported
// as a full disk. Every other file is SQLite's own, opened as it opens it.

namespace quendral {

struct SqliteLibrary;

// The layer's name for sqlite3_open_v2, registered with `lib` on first use;
// null (SQLite's default layer) when it cannot be registered. `lib` is the
// library sqlite_library() gives.
const char* sqlite_journal_pieces_vfs(const SqliteLibrary& lib);

}  // namespace quendral
