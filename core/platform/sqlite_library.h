#pragma once
// SQLite, loaded the first time a database is opened rather than with the
// program: the search helper's store and the Subversion working-copy reader
// use it, and the terminal program's start should not map a database library
// it may never call.
//
// Include this only in the sources that open a database: it brings in
// SQLite's header, whose types the function table takes.

#include <sqlite3.h>

#include "core/base/result.h"

namespace quendral {

// Every SQLite function the program calls, in one list: the table's members and
// the names looked up in the library come from it alone.
#define QUENDRAL_SQLITE_FUNCTIONS(X) \
  X(sqlite3_config)                  \
  X(sqlite3_open_v2)                 \
  X(sqlite3_close_v2)                \
  X(sqlite3_errmsg)                  \
  X(sqlite3_errstr)                  \
  X(sqlite3_extended_errcode)        \
  X(sqlite3_exec)                    \
  X(sqlite3_free)                    \
  X(sqlite3_prepare_v2)              \
  X(sqlite3_finalize)                \
  X(sqlite3_reset)                   \
  X(sqlite3_clear_bindings)          \
  X(sqlite3_bind_int64)              \
  X(sqlite3_bind_double)             \
  X(sqlite3_bind_text)               \
  X(sqlite3_bind_blob)               \
  X(sqlite3_bind_null)               \
  X(sqlite3_bind_pointer)            \
  X(sqlite3_step)                    \
  X(sqlite3_column_count)            \
  X(sqlite3_column_type)             \
  X(sqlite3_column_int64)            \
  X(sqlite3_column_double)           \
  X(sqlite3_column_text)             \
  X(sqlite3_column_blob)             \
  X(sqlite3_column_bytes)            \
  X(sqlite3_column_name)             \
  X(sqlite3_value_int)               \
  X(sqlite3_value_text)              \
  X(sqlite3_value_bytes)             \
  X(sqlite3_result_text64)           \
  X(sqlite3_result_null)             \
  X(sqlite3_result_error)            \
  X(sqlite3_result_error_code)       \
  X(sqlite3_result_error_nomem)      \
  X(sqlite3_changes64)               \
  X(sqlite3_total_changes64)         \
  X(sqlite3_get_autocommit)          \
  X(sqlite3_busy_timeout)            \
  X(sqlite3_db_config)               \
  X(sqlite3_progress_handler)         \
  X(sqlite3_wal_hook)                 \
  X(sqlite3_wal_autocheckpoint)       \
  X(sqlite3_wal_checkpoint_v2)        \
  X(sqlite3_vfs_find)                 \
  X(sqlite3_vfs_register)

// The library's functions under their own names, typed by its header:
// `lib.sqlite3_step(statement)`.
struct SqliteLibrary {
#define QUENDRAL_SQLITE_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRAL_SQLITE_FUNCTIONS(QUENDRAL_SQLITE_MEMBER)
#undef QUENDRAL_SQLITE_MEMBER
};

// The shared library's file name.
inline constexpr const char* kSqliteLibraryFile = "libsqlite3.so.0";

// Opens `file` and looks every function up; fails with
// "store.library_unavailable" and the loader's reason. The library's
// process-wide settings (STATEMENT_JOURNAL_SPILL) are made here, before
// anything opens a database.
Result<SqliteLibrary> load_sqlite_library(const char* file);

// A statement's undo journal (the pages it changed inside a longer
// transaction) is kept in memory up to this many bytes. SQLite's own 64 KiB
// is passed by a single insert now and then (a page split in a table with
// several indexes), and from then on every statement of that transaction
// writes its pages to a temporary file: thousands of writes for the rows of
// one walk. A journal past it is copied to its file in blocks of this size,
// larger than SQLite's unix layer writes in one call: a connection that may
// spill opens through `sqlite_journal_pieces_vfs` (sqlite_journal_pieces.h).
inline constexpr int STATEMENT_JOURNAL_SPILL = 4 * 1024 * 1024;

// The library, loaded once per process on first use.
Result<const SqliteLibrary*> sqlite_library();

}  // namespace quendral
