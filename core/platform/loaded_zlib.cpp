#include "core/platform/loaded_zlib.h"

#include "core/platform/shared_library.h"

namespace quendral {

Result<const ZlibLibrary*> zlib_library() {
  static ZlibLibrary table;
  static const bool loaded = load_library_table(kZlibLibraryFile, table, [](void* library, ZlibLibrary& t) {
#define QUENDRAL_ZLIB_FIND(name) find_library_function(library, #name, t.name) &&
    return QUENDRAL_ZLIB_FUNCTIONS(QUENDRAL_ZLIB_FIND) true;
#undef QUENDRAL_ZLIB_FIND
  });
  if (!loaded) return Error::io(IoKind::Other, Message("archive.codec_missing", {{"library", kZlibLibraryFile}}));
  return &table;
}

}  // namespace quendral
