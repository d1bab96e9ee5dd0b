/*
 * Opens zlib once for the process, shares its function table, and offers a one-call checksum on
 * top of it.
 */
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

std::optional<std::uint32_t> zlib_crc32_of(std::span<const std::uint8_t> bytes) {
  Result<const ZlibLibrary*> zlib = zlib_library();
  if (!zlib) return std::nullopt;
  // Zero is the starting value of a fresh CRC; an empty span gives 0, even when its data pointer
  // is null.
  return static_cast<std::uint32_t>((*zlib)->crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace quendral
