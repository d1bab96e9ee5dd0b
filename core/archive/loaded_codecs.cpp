/*
 * Opens libbz2 and liblzma on first use and hands out pointers to tables of their functions, both
 * by way of load_codec.
 */
#include "core/archive/loaded_codecs.h"

#include "core/platform/shared_library.h"

namespace quendral {
namespace {

Error codec_missing(const char* file) {
  return Error::io(IoKind::Other, Message("archive.codec_missing", {{"library", file}}));
}

#define QUENDRAL_CODEC_FIND(name) find_library_function(library, #name, t.name) &&

template <class Table, class Fill>
Result<const Table*> load_codec(const char* file, Fill fill) {
  // Each codec has its own Table and lambda type, hence its own instantiation and statics. A
  // failed load is remembered too, and later calls return the error again.
  static Table table;
  static const bool loaded = load_library_table(file, table, fill);
  if (!loaded) return codec_missing(file);
  return &table;
}

}  // namespace

Result<const Bzip2Codec*> bzip2_codec() {
  return load_codec<Bzip2Codec>("libbz2.so.1.0", [](void* library, Bzip2Codec& t) {
    return QUENDRAL_BZIP2_CODEC_FUNCTIONS(QUENDRAL_CODEC_FIND) true;
  });
}

Result<const LzmaCodec*> lzma_codec() {
  return load_codec<LzmaCodec>("liblzma.so.5", [](void* library, LzmaCodec& t) {
    return QUENDRAL_LZMA_CODEC_FUNCTIONS(QUENDRAL_CODEC_FIND) true;
  });
}

}  // namespace quendral
