/*
 * Opens libz.so.1 on the first call and keeps its function table for later ones. Callers that get
 * a table need not test single members, since one failed lookup discards it all.
 */
#include "core/extract/loaded_zlib.h"

#include <optional>

#include "core/platform/shared_library.h"

namespace quendral {

const ZlibLibrary* zlib_library() {
  static const std::optional<ZlibLibrary> loaded = [] () -> std::optional<ZlibLibrary> {
    ZlibLibrary f;
    const bool ok = load_library_table("libz.so.1", f, [](void* library, ZlibLibrary& t) {
#define QUENDRAL_ZLIB_FIND(name) find_library_function(library, #name, t.name) &&
      return QUENDRAL_ZLIB_FUNCTIONS(QUENDRAL_ZLIB_FIND) true;
#undef QUENDRAL_ZLIB_FIND
    });
    if (!ok) return std::nullopt;
    return f;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace quendral
