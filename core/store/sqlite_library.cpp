/*
 * Opens the SQLite shared library at run time and fills a table of function pointers from it, once
 * per process.
 */
#include "core/store/sqlite_library.h"

#include <dlfcn.h>

namespace quendral {
namespace {

Error unavailable(const char* detail) {
  return Error::message("store.library_unavailable", {{"detail", detail != nullptr ? detail : "unknown error"}});
}

template <class F>
bool find(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

}  // namespace

Result<SqliteLibrary> load_sqlite_library(const char* file) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return unavailable(dlerror());
  SqliteLibrary f;
  // The first missing function ends the lookup; dlerror() then names it.
#define QUENDRAL_SQLITE_FIND(name) find(library, #name, f.name) &&
  const bool all = QUENDRAL_SQLITE_FUNCTIONS(QUENDRAL_SQLITE_FIND) true;
#undef QUENDRAL_SQLITE_FIND
  if (!all) {
    // dlerror is read before dlclose, which may replace its message.
    Error e = unavailable(dlerror());
    dlclose(library);
    return e;
  }
  // On success the library stays open, since the pointers lead into it.
  return f;
}

Result<const SqliteLibrary*> sqlite_library() {
  // A failure is kept as well: later calls return the same error without trying again.
  static const Result<SqliteLibrary> loaded = load_sqlite_library(kSqliteLibraryFile);
  if (!loaded) return loaded.error();
  return &*loaded;
}

}  // namespace quendral
