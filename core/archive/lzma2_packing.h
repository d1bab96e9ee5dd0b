#pragma once
// The LZMA2 settings the tar.xz and 7z writers compress with: preset 6
// (normal mode, binary-tree match finder, nice length 64) with a 4 MiB
// dictionary instead of its 8 MiB. The encoder's tables grow with the
// dictionary: preset 6 takes about 93 MiB, this about 47 MiB, so that a
// pack stays within 64 MiB of resident memory whatever it packs. The
// smaller dictionary costs little: matches farther back than 4 MiB are rare.

#include <cstdint>

#include "core/archive/loaded_codecs.h"
#include "core/base/result.h"

namespace quendral {

inline constexpr std::uint32_t kPackingDictionary = 4u << 20;

Result<lzma_options_lzma> packing_lzma2_options(const LzmaCodec& lzma);

}  // namespace quendral
