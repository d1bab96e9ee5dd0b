/*
 * Fills one static function table at the first call; later calls return the same pointer, or null
 * if loading failed.
 */
#include "core/platform/expat_library.h"

#include "core/platform/shared_library.h"

namespace quendral {

const ExpatLibrary* expat_library() {
  static const ExpatLibrary* const loaded = [] () -> const ExpatLibrary* {
    static ExpatLibrary table;
    const bool ok = load_library_table(kExpatLibraryFile, table, [](void* library, ExpatLibrary& f) {
// Expands to a chain of && closed by true, so the first function not found ends the lookup.
#define QUENDRAL_EXPAT_FIND(name) find_library_function(library, #name, f.name) &&
      return QUENDRAL_EXPAT_FUNCTIONS(QUENDRAL_EXPAT_FIND) true;
#undef QUENDRAL_EXPAT_FIND
    });
    return ok ? &table : nullptr;
  }();
  return loaded;
}

}  // namespace quendral
