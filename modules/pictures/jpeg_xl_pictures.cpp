// JPEG XL through libjxl's decoder, whose allocations are counted against
// the memory limit; the first frame, turned as its orientation says.

#include <jxl/decode.h>

#include <cstdlib>
#include <cstring>

#include "modules/pictures/module_decoders.h"

namespace quendral_pictures {
namespace {

// The decoder's memory: each block carries its size in front of it.
struct Budget {
  size_t left;
};
constexpr size_t kFront = 16;

void* budget_alloc(void* opaque, size_t size) {
  auto* budget = static_cast<Budget*>(opaque);
  if (size > budget->left || size > SIZE_MAX - kFront) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kFront));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  budget->left -= size;
  return block + kFront;
}

void budget_free(void* opaque, void* address) {
  if (address == nullptr) return;
  auto* block = static_cast<unsigned char*>(address) - kFront;
  size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  static_cast<Budget*>(opaque)->left += size;
  std::free(block);
}

// Runs the decoder to the size (rgba null) or through the first frame.
int jpeg_xl_run(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, size_t memory_limit,
                unsigned char* rgba, char* error, size_t error_size) {
  Budget budget{memory_limit};
  JxlMemoryManager memory{&budget, budget_alloc, budget_free};
  JxlDecoder* decoder = JxlDecoderCreate(&memory);
  if (decoder == nullptr) {
    say(error, error_size, "the JPEG XL decoder could not start");
    return 0;
  }
  const char* failure = nullptr;
  int events = JXL_DEC_BASIC_INFO | (rgba != nullptr ? JXL_DEC_FULL_IMAGE : 0);
  if (JxlDecoderSubscribeEvents(decoder, events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder, data, size) != JXL_DEC_SUCCESS)
    failure = "the JPEG XL decoder could not start";
  // The input is left open, so that a file cut short asks for more rather
  // than failing as damaged.
  const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  bool done = false;
  while (failure == nullptr && !done) {
    switch (JxlDecoderProcessInput(decoder)) {
      case JXL_DEC_BASIC_INFO: {
        JxlBasicInfo info;
        if (JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS) {
          failure = "the JPEG XL header is damaged";
          break;
        }
        // Orientations 5 to 8 swap the sides as shown.
        const bool swapped = info.orientation >= JXL_ORIENT_TRANSPOSE;
        const uint32_t width = swapped ? info.ysize : info.xsize, height = swapped ? info.xsize : info.ysize;
        if (rgba == nullptr) {
          *w = width;
          *h = height;
          done = true;
        } else if (width != *w || height != *h) {
          failure = "the picture changed its size";
        }
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        size_t needed = 0;
        const size_t have = size_t{*w} * *h * 4;
        if (JxlDecoderImageOutBufferSize(decoder, &format, &needed) != JXL_DEC_SUCCESS || needed != have ||
            JxlDecoderSetImageOutBuffer(decoder, &format, rgba, have) != JXL_DEC_SUCCESS)
          failure = "the JPEG XL picture cannot be written as RGBA";
        break;
      }
      case JXL_DEC_FULL_IMAGE: done = true; break;
      case JXL_DEC_NEED_MORE_INPUT: failure = "the JPEG XL data ends early"; break;
      case JXL_DEC_SUCCESS: failure = "the JPEG XL data holds no picture"; break;
      case JXL_DEC_ERROR: failure = "the JPEG XL data is damaged"; break;
      default: break;
    }
  }
  JxlDecoderDestroy(decoder);
  if (failure != nullptr) {
    say(error, error_size, failure);
    return 0;
  }
  return 1;
}

}  // namespace

int jpeg_xl_size(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, char* error, size_t error_size) {
  return jpeg_xl_run(data, size, w, h, 64u << 20, nullptr, error, error_size);
}

int jpeg_xl_pixels(const unsigned char* data, size_t size, uint32_t w, uint32_t h, size_t memory_limit,
                   unsigned char* rgba, char* error, size_t error_size) {
  return jpeg_xl_run(data, size, &w, &h, memory_limit, rgba, error, error_size);
}

}  // namespace quendral_pictures
