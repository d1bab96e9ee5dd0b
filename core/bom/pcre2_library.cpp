/*
 * Fills one table of library functions on the first call and returns the same pointer, or the same
 * null, on each call.
 */
#include "core/bom/pcre2_library.h"

#include "core/platform/shared_library.h"

namespace quendral::bom {

const Pcre2Library* pcre2_library() {
  static const Pcre2Library* const loaded = []() -> const Pcre2Library* {
    static Pcre2Library table;
    const bool ok = load_library_table(kPcre2LibraryFile, table, [](void* library, Pcre2Library& f) {
// The lookups form one && chain, so the first missing function makes the result false.
#define QUENDRAL_PCRE2_FIND(name) find_library_function(library, #name, f.name) &&
      return QUENDRAL_PCRE2_FUNCTIONS(QUENDRAL_PCRE2_FIND) true;
#undef QUENDRAL_PCRE2_FIND
    });
    return ok ? &table : nullptr;
  }();
  return loaded;
}

}  // namespace quendral::bom
