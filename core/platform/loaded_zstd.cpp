/*
 * Opens libzstd once for the process and shares one table of its functions between callers.
 */
#include "core/platform/loaded_zstd.h"

#include "core/platform/shared_library.h"

namespace quendral {

Result<const ZstdCodec*> zstd_codec() {
  static constexpr char kFile[] = "libzstd.so.1";
  static ZstdCodec table;
  // The outcome is kept, so a failed load is not tried again on later calls.
  static const bool loaded = load_library_table(kFile, table, [](void* library, ZstdCodec& t) {
#define QUENDRAL_ZSTD_FIND(name) find_library_function(library, #name, t.name) &&
    return QUENDRAL_ZSTD_CODEC_FUNCTIONS(QUENDRAL_ZSTD_FIND) true;
#undef QUENDRAL_ZSTD_FIND
  });
  if (!loaded) return Error::io(IoKind::Other, Message("archive.codec_missing", {{"library", kFile}}));
  return &table;
}

}  // namespace quendral
