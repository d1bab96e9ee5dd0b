#include "core/platform/sqlite_library.h"

#include <dlfcn.h>

#include "core/platform/shared_library.h"

namespace quendral {
namespace {

Error sqlite_unavailable(const char* detail) {
  return Error::message("store.library_unavailable", {{"detail", detail != nullptr ? detail : "unknown error"}});
}

}  // namespace

Result<SqliteLibrary> load_sqlite_library(const char* file) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return sqlite_unavailable(dlerror());
  SqliteLibrary f;
  // The first missing function ends the lookup; dlerror() then names it.
#define QUENDRAL_SQLITE_FIND(name) find_library_function(library, #name, f.name) &&
  const bool all = QUENDRAL_SQLITE_FUNCTIONS(QUENDRAL_SQLITE_FIND) true;
#undef QUENDRAL_SQLITE_FIND
  if (!all) {
    Error e = sqlite_unavailable(dlerror());
    dlclose(library);
    return e;
  }
  // Refused (and left as it was) when the library was already started by
  // another user in this process.
  (void)f.sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, STATEMENT_JOURNAL_SPILL);
  return f;
}

Result<const SqliteLibrary*> sqlite_library() {
  static const Result<SqliteLibrary> loaded = load_sqlite_library(kSqliteLibraryFile);
  if (!loaded) return loaded.error();
  return &*loaded;
}

}  // namespace quendral
