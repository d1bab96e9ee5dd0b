/*
 * Opens PCRE2 once for the process and shares one table of its functions, with an error instead
 * when the load fails.
 */
#include "core/platform/loaded_pcre2.h"

#include "core/platform/shared_library.h"

namespace quendral {

Result<const Pcre2Library*> pcre2_library() {
  static Pcre2Library table;
  static const bool loaded = load_library_table(kPcre2LibraryFile, table, [](void* library, Pcre2Library& t) {
#define QUENDRAL_PCRE2_FIND(name) find_library_function(library, #name, t.name) &&
    // The first name not found makes the whole load count as failed.
    return QUENDRAL_PCRE2_FUNCTIONS(QUENDRAL_PCRE2_FIND) true;
#undef QUENDRAL_PCRE2_FIND
  });
  if (!loaded) return Error::io(IoKind::Other, Message("archive.codec_missing", {{"library", kPcre2LibraryFile}}));
  return &table;
}

}  // namespace quendral
