#pragma once
// The decoders of the pictures module kept in files of their own (OpenEXR,
// JPEG XL); each follows the module's two steps: the size, then the pixels
// into the caller's buffer.

#include <stddef.h>
#include <stdint.h>

namespace quendral_pictures {

void say(char* error, size_t error_size, const char* text);

int openexr_size(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, char* error, size_t error_size);
int openexr_pixels(const unsigned char* data, size_t size, uint32_t w, uint32_t h, size_t memory_limit,
                   unsigned char* rgba, char* error, size_t error_size);

int jpeg_xl_size(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, char* error, size_t error_size);
int jpeg_xl_pixels(const unsigned char* data, size_t size, uint32_t w, uint32_t h, size_t memory_limit,
                   unsigned char* rgba, char* error, size_t error_size);

}  // namespace quendral_pictures
