/*
 * Fills a table of libarchive function pointers from a shared library opened at run time.
 * load_archive_library does the loading, and archive_library runs it once and keeps the outcome,
 * error included, for the rest of the run.
 */
#include "core/archive/loaded_archive.h"

#include <dlfcn.h>

#include <string>

#include "core/fs/copy_engine.h"

namespace quendral {
namespace {

Error unavailable(const char* detail) {
  return fs_error(IoKind::Other,
                  Message("archive_library.unavailable", {{"detail", detail != nullptr ? detail : "unknown error"}}));
}

template <class F>
bool find(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

}  // namespace

Result<ArchiveLibrary> load_archive_library(const char* file) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return unavailable(dlerror());
  ArchiveLibrary f;
  // The first missing function ends the lookup; dlerror() then names it.
#define QUENDRAL_ARCHIVE_FIND(name) find(library, #name, f.name) &&
  const bool all = QUENDRAL_ARCHIVE_FUNCTIONS(QUENDRAL_ARCHIVE_FIND) true;
#undef QUENDRAL_ARCHIVE_FIND
  if (!all) {
    // Built before dlclose, which may replace the text that dlerror() returns.
    Error e = unavailable(dlerror());
    dlclose(library);
    return e;
  }
  // The library stays open on success, since the pointers in the table lead into it.
  return f;
}

Result<const ArchiveLibrary*> archive_library() {
  static const Result<ArchiveLibrary> loaded = load_archive_library(kArchiveLibraryFile);
  if (!loaded) return loaded.error();
  return &*loaded;
}

}  // namespace quendral
