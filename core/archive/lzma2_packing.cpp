/*
 * Starts from preset 6 and then replaces the dictionary size; the preset writes that field, so the
 * order matters.
 */
#include "core/archive/lzma2_packing.h"

namespace quendral {

Result<lzma_options_lzma> packing_lzma2_options(const LzmaCodec& lzma) {
  lzma_options_lzma options{};
  if (lzma.lzma_lzma_preset(&options, 6)) return Error::io(IoKind::Other, Message("archive.no_compression"));
  options.dict_size = kPackingDictionary;
  return options;
}

}  // namespace quendral
