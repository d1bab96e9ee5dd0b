#pragma once
// Filling a table of a library's functions, opened with dlopen on first use:
// the pattern of libcrypto, zlib and the codecs, which start-up never maps.

#include <dlfcn.h>

namespace quendral {

// Looks `name` up in `library` and stores it, typed, in `out`.
template <class F>
bool find_library_function(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

// Opens `file` and fills `table` through `fill(library, table)`, which
// answers whether every function was found; the library stays loaded on
// success and is closed otherwise.
template <class Table, class Fill>
bool load_library_table(const char* file, Table& table, Fill fill) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  if (fill(library, table)) return true;
  dlclose(library);
  return false;
}

}  // namespace quendral
