/*
 * Opens libdeflate once for the process and hands out a pointer to the one shared function table,
 * or an error naming the library file.
 */
#include "core/platform/loaded_libdeflate.h"

#include "core/platform/shared_library.h"

namespace quendral {

Result<const LibdeflateLibrary*> libdeflate_library() {
  static LibdeflateLibrary table;
  // The guarded static makes other threads wait until the table is filled.
  static const bool loaded = load_library_table(kLibdeflateLibraryFile, table, [](void* library, LibdeflateLibrary& t) {
#define QUENDRAL_LIBDEFLATE_FIND(name) find_library_function(library, #name, t.name) &&
    return QUENDRAL_LIBDEFLATE_FUNCTIONS(QUENDRAL_LIBDEFLATE_FIND) true;
#undef QUENDRAL_LIBDEFLATE_FIND
  });
  if (!loaded) return Error::io(IoKind::Other, Message("archive.codec_missing", {{"library", kLibdeflateLibraryFile}}));
  return &table;
}

}  // namespace quendral
