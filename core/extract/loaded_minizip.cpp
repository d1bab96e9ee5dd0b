/*
 * Fills minizip's function table from libminizip.so.1 on the first call. The static holds either
 * the complete table or nothing, and a failed load is remembered, so later calls do not try again.
 */
#include "core/extract/loaded_minizip.h"

#include <optional>

#include "core/platform/shared_library.h"

namespace quendral {

const MinizipLibrary* minizip_library() {
  static const std::optional<MinizipLibrary> loaded = [] () -> std::optional<MinizipLibrary> {
    MinizipLibrary f;
    const bool ok = load_library_table("libminizip.so.1", f, [](void* library, MinizipLibrary& t) {
#define QUENDRAL_MINIZIP_FIND(name) find_library_function(library, #name, t.name) &&
      return QUENDRAL_MINIZIP_FUNCTIONS(QUENDRAL_MINIZIP_FIND) true;
#undef QUENDRAL_MINIZIP_FIND
    });
    if (!ok) return std::nullopt;
    return f;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace quendral
