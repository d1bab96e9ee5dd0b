/*
 * Decodes pictures of many formats from memory into 8-bit RGBA behind a C interface. A kind number
 * picks a KindDecoder, whose two functions are used in order: the first reports width and height,
 * then the caller supplies a buffer of width × height × 4 bytes and the second fills it. The data
 * is parsed afresh in the second step, as no state is kept between the two. Both return 1 on
 * success, or 0 with a message in the caller's error buffer.
 */
#include "modules/pictures/pictures_module.h"
#include "modules/pictures/module_decoders.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PNM
#define STBI_ONLY_HDR
#define STBI_ONLY_GIF
// The longest side stb_image accepts, 67,108,864 pixels; it refuses a larger one as it reads the
// header.
#define STBI_MAX_DIMENSIONS (1 << 26)
#include <stb_image.h>

// C linkage keeps the names plain for a lookup by name, and the attribute exports them even where
// the library is built with hidden symbols.
#define QUENDRAL_PICTURES_EXPORT extern "C" __attribute__((visibility("default")))

namespace quendral_pictures {

// Cuts a long message to fit and still terminates it. A size of 0 leaves the buffer untouched, so
// error may then be null.
void say(char* error, size_t error_size, const char* text) {
  if (error_size == 0) return;
  std::snprintf(error, error_size, "%s", text);
}

}  // namespace quendral_pictures

namespace {

using quendral_pictures::say;

// Each byte is widened before its shift, since a high byte shifted by 24 would not fit an int. The
// bytes 00 00 01 02 give 258.
uint32_t big_endian_32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// stb_image takes its lengths as int, so a longer input is presented as its first 2,147,483,647
// bytes.
int stb_int_size(size_t size) { return size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size); }

// PNG, through libpng's simplified reader, which turns every colour type and
// depth into RGBA.
int png_size(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, char* error, size_t error_size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    say(error, error_size, image.message);
    return 0;
  }
  *w = image.width;
  *h = image.height;
  // Beginning a read allocates libpng's state. No finishing call follows in this step to release
  // it, so it is freed here.
  png_image_free(&image);
  return 1;
}

int png_decode(const unsigned char* data, size_t size, uint32_t w, uint32_t h, unsigned char* rgba, char* error,
               size_t error_size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    say(error, error_size, image.message);
    return 0;
  }
  // Checked before libpng writes anything, because rgba holds exactly w × h pixels.
  if (image.width != w || image.height != h) {
    png_image_free(&image);
    say(error, error_size, "the picture changed its size");
    return 0;
  }
  // The format is set between the begin and finish calls: by then the header has filled in the
  // file's own format, and finishing converts to whatever stands here.
  image.format = PNG_FORMAT_RGBA;
  // The stride counts components, which at 8 bits are bytes; being positive, it puts the top row
  // first. No background colour is needed because alpha is kept.
  if (!png_image_finish_read(&image, nullptr, rgba, static_cast<png_int_32>(w * 4), nullptr)) {
    say(error, error_size, image.message);
    png_image_free(&image);
    return 0;
  }
  // Nothing to free here, as finishing the read releases libpng's state.
  return 1;
}

// JPEG, through libjpeg-turbo; its errors end the decoding by a long jump.
struct JpegFailure {
  // Must stay the first member: jpeg_fail casts libjpeg's pointer to the manager back to the whole
  // JpegFailure.
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char text[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error_exit does not return. The message is formatted before the jump,
// while the decoder's state that it draws on still exists.
void jpeg_fail(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  (*info->err->format_message)(info, failure->text);
  std::longjmp(failure->back, 1);
}

// Swallows warnings and traces, which libjpeg would otherwise print to stderr; after a warning,
// decoding simply goes on.
void jpeg_quiet(j_common_ptr, int) {}

// Serves both steps. With rgba null it stores the size in *w and *h and stops after the header;
// otherwise *w and *h hold the size expected.
int jpeg_run(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, size_t memory_limit,
             unsigned char* rgba, char* error, size_t error_size) {
  jpeg_decompress_struct info;
  JpegFailure failure;
  // The defaults go in first, because jpeg_std_error would overwrite the two handlers set below.
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpeg_fail;
  failure.manager.emit_message = jpeg_quiet;
  failure.text[0] = '\0';
  // Nothing with a destructor lives across the jump.
  if (setjmp(failure.back)) {
    jpeg_destroy_decompress(&info);
    say(error, error_size, failure.text);
    return 0;
  }
  // The return point is already set, since creating the decoder can itself end in jpeg_fail.
  jpeg_create_decompress(&info);
  // Has to follow the creation, which makes the memory manager that info.mem points to.
  info.mem->max_memory_to_use = static_cast<long>(memory_limit);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  // TRUE demands a picture, so a file holding only tables ends as an error.
  jpeg_read_header(&info, TRUE);
  if (rgba == nullptr) {
    *w = info.image_width;
    *h = info.image_height;
    jpeg_destroy_decompress(&info);
    return 1;
  }
  if (info.image_width != *w || info.image_height != *h) {
    jpeg_destroy_decompress(&info);
    say(error, error_size, "the picture changed its size");
    return 0;
  }
  // libjpeg does not convert CMYK or YCCK to RGB, so these are taken as CMYK and converted below.
  // That also has four bytes a pixel, so the rows fit the caller's buffer as they are. For the
  // rest libjpeg-turbo writes RGBA itself, with alpha at 255.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    // Computed before the read, which moves output_scanline on.
    JSAMPROW row = rgba + static_cast<size_t>(info.output_scanline) * *w * 4;
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) {
      // Adobe writes CMYK inverted: each value is already 255 − ink.
      unsigned char* p = row;
      for (uint32_t x = 0; x < *w; ++x, p += 4) {
        // Kept aside because p[3] is overwritten with the alpha. As the values are inverted, a
        // plain product gives the colour: 200 with a k of 128 becomes 200 × 128 / 255 = 100.
        const unsigned k = p[3];
        p[0] = static_cast<unsigned char>(p[0] * k / 255);
        p[1] = static_cast<unsigned char>(p[1] * k / 255);
        p[2] = static_cast<unsigned char>(p[2] * k / 255);
        p[3] = 255;
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 1;
}

// WebP, through libwebp.
int webp_size(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, char* error, size_t error_size) {
  int width = 0, height = 0;
  // Only the header is looked at here. The sides come back as signed ints, so they are checked to
  // be positive before the casts.
  if (!WebPGetInfo(data, size, &width, &height) || width <= 0 || height <= 0) {
    say(error, error_size, "not a WebP picture the decoder reads");
    return 0;
  }
  *w = static_cast<uint32_t>(width);
  *h = static_cast<uint32_t>(height);
  return 1;
}

int webp_decode(const unsigned char* data, size_t size, uint32_t w, uint32_t h, unsigned char* rgba, char* error,
                size_t error_size) {
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  // libwebp is told the buffer's length and row stride, and returns null instead of writing a
  // picture that does not fit.
  if (WebPDecodeRGBAInto(data, size, rgba, bytes, static_cast<int>(w * 4)) == nullptr) {
    say(error, error_size, "the WebP data is damaged");
    return 0;
  }
  return 1;
}

// TIFF, through libtiff reading from memory, first directory only.
struct TiffMemory {
  const unsigned char* data;
  size_t size;
  // The read position, never past size: tiff_seek clamps it and tiff_read advances by no more than
  // what is left.
  size_t at;
  char* error;
  size_t error_size;
};

tmsize_t tiff_read(thandle_t handle, void* buffer, tmsize_t count) {
  auto* m = static_cast<TiffMemory*>(handle);
  // At the end of the data the answer is 0 bytes, which libtiff treats as a short read.
  if (count <= 0 || m->at >= m->size) return 0;
  const size_t n = static_cast<size_t>(count) < m->size - m->at ? static_cast<size_t>(count) : m->size - m->at;
  std::memcpy(buffer, m->data + m->at, n);
  m->at += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
// The offset is unsigned, so a step back arrives as a huge number and the sum wraps to the right
// place: from 50, a step of -10 gives 40. The position asked for is returned even where the stored
// one was clamped; in 100 bytes, a seek to 150 returns 150 and the next read gives 0.
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->size : 0;
  const uint64_t to = base + offset;
  m->at = to > m->size ? m->size : static_cast<size_t>(to);
  return to;
}
// There is nothing to close, as the bytes belong to the caller.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffMemory*>(handle)->size; }
// Zero says that no mapping is offered, so libtiff goes through tiff_read.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

// Keeps the first message alone, since later ones tend to be consequences of it. Returning 1 marks
// the error as handled, so libtiff does not pass it on to its global handler.
int tiff_said(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* m = static_cast<TiffMemory*>(user);
  if (m->error_size > 0 && m->error[0] == '\0') std::vsnprintf(m->error, m->error_size, format, args);
  return 1;
}
// Drops warnings, with 1 again keeping them from the global handler.
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

int tiff_run(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, unsigned char* rgba, char* error,
             size_t error_size) {
  TiffMemory memory{data, size, 0, error, error_size};
  // An empty string stands for "nothing said yet"; tiff_said and the fallback messages below
  // depend on it.
  if (error_size > 0) error[0] = '\0';
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  // No single allocation by libtiff may exceed 256 MiB, whatever sizes the file claims.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, 268435456);
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_said, &memory);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_quiet, nullptr);
  // Of the mode letters, "r" opens for reading and "m" turns memory mapping off.
  TIFF* tiff = TIFFClientOpenExt("picture", "rm", &memory, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                                 tiff_map, tiff_unmap, options);
  // The handlers and the limit were taken over when the file was opened, so the options can go
  // whether or not that succeeded.
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) {
    if (error_size > 0 && error[0] == '\0') say(error, error_size, "not a TIFF picture");
    return 0;
  }
  // A missing tag leaves its 0 in place.
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  int ok = 1;
  // Size step, size check, then pixels. libtiff packs a pixel with red in the lowest byte, which
  // on a little-endian machine lies in memory as R, G, B, A. The final 0 tells it not to stop at
  // the first decoding error.
  if (rgba == nullptr) {
    *w = width;
    *h = height;
  } else if (width != *w || height != *h) {
    say(error, error_size, "the picture changed its size");
    ok = 0;
  } else if (!TIFFReadRGBAImageOriented(tiff, width, height, reinterpret_cast<uint32_t*>(rgba), ORIENTATION_TOPLEFT,
                                        0)) {
    if (error_size > 0 && error[0] == '\0') say(error, error_size, "the TIFF data could not be decoded");
    ok = 0;
  }
  // Must come before memory goes out of scope, because closing still uses the callbacks and their
  // handle.
  TIFFClose(tiff);
  return ok;
}

// BMP, TGA, PNM, Radiance HDR and GIF (its first frame), through stb_image.
int stb_size(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, char* error, size_t error_size) {
  int width = 0, height = 0, channels = 0;
  // Parses only as much as the size needs; the channel count is required by the call but not used.
  if (!stbi_info_from_memory(data, stb_int_size(size), &width, &height, &channels)) {
    say(error, error_size, stbi_failure_reason() != nullptr ? stbi_failure_reason() : "unknown picture format");
    return 0;
  }
  *w = static_cast<uint32_t>(width);
  *h = static_cast<uint32_t>(height);
  return 1;
}

int stb_decode(const unsigned char* data, size_t size, uint32_t w, uint32_t h, unsigned char* rgba, char* error,
               size_t error_size) {
  int width = 0, height = 0, channels = 0;
  // The last argument asks for four channels whatever the file has; channels receives the file's
  // own count.
  stbi_uc* pixels = stbi_load_from_memory(data, stb_int_size(size), &width, &height, &channels, 4);
  if (pixels == nullptr) {
    say(error, error_size, stbi_failure_reason() != nullptr ? stbi_failure_reason() : "damaged picture");
    return 0;
  }
  // stb_image allocates a buffer of its own, so the size can be compared after decoding, as long
  // as that precedes the copy.
  const bool same = static_cast<uint32_t>(width) == w && static_cast<uint32_t>(height) == h;
  if (same) std::memcpy(rgba, pixels, static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  if (!same) say(error, error_size, "the picture changed its size");
  return same ? 1 : 0;
}

// QOI, through the reference reader.
int qoi_size(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, char* error, size_t error_size) {
  // A QOI header is 14 bytes: the magic, width at 4, height at 8, then one byte each for channels
  // and colour space. The length is tested first so that the reads below stay inside the data.
  if (size < 14 || std::memcmp(data, "qoif", 4) != 0) {
    say(error, error_size, "not a QOI picture");
    return 0;
  }
  *w = big_endian_32(data + 4);
  *h = big_endian_32(data + 8);
  return 1;
}

int qoi_pixels(const unsigned char* data, size_t size, uint32_t w, uint32_t h, unsigned char* rgba, char* error,
               size_t error_size) {
  qoi_desc desc;
  // The reader takes an int length, so larger input counts as undecodable. Otherwise it returns a
  // malloc'd RGBA buffer.
  void* pixels = size > 0x7fffffff ? nullptr : qoi_decode(data, static_cast<int>(size), &desc, 4);
  // desc is looked at only when pixels is not null, as it may be unset after a failure. The free
  // below accepts null, so one branch serves all three cases.
  if (pixels == nullptr || desc.width != w || desc.height != h) {
    std::free(pixels);
    say(error, error_size, "the QOI data is damaged");
    return 0;
  }
  std::memcpy(rgba, pixels, static_cast<size_t>(w) * h * 4);
  std::free(pixels);
  return 1;
}

// farbfeld: "farbfeld", width and height as 32-bit big-endian numbers, then
// 16-bit big-endian RGBA samples.
int farbfeld_size(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, char* error, size_t error_size) {
  // The header is 16 bytes: 8 of magic and two 4-byte numbers.
  if (size < 16 || std::memcmp(data, "farbfeld", 8) != 0) {
    say(error, error_size, "not a farbfeld picture");
    return 0;
  }
  *w = big_endian_32(data + 8);
  *h = big_endian_32(data + 12);
  return 1;
}

int farbfeld_pixels(const unsigned char* data, size_t size, uint32_t w, uint32_t h, unsigned char* rgba, char* error,
                    size_t error_size) {
  const size_t samples = static_cast<size_t>(w) * h * 4;
  if ((size - 16) / 2 < samples) {
    say(error, error_size, "the farbfeld data ends early");
    return 0;
  }
  // Samples are big-endian, so the first byte of each pair is the high one, and keeping it reduces
  // 16 bits to 8: 0x80FF becomes 0x80.
  for (size_t i = 0; i < samples; ++i) rgba[i] = data[16 + 2 * i];
  return 1;
}

// PAM (Netpbm's P7): a header of lines, WIDTH, HEIGHT, DEPTH (1 grey, 2 grey
// and alpha, 3 RGB, 4 RGBA) and MAXVAL up to ENDHDR, then the samples.
struct PamHeader {
  // Zero means "not seen yet", which the check at ENDHDR turns into an error for a missing line.
  uint32_t width = 0, height = 0, depth = 0, maxval = 0;
  // Offset of the first sample, counted from the start of the file.
  size_t data = 0;
};

int pam_header(const unsigned char* data, size_t size, PamHeader* out, char* error, size_t error_size) {
  if (size < 3 || data[0] != 'P' || data[1] != '7' || data[2] != '\n') {
    say(error, error_size, "not a PAM picture");
    return 0;
  }
  // Starts behind the "P7" line just checked.
  size_t at = 3;
  while (at < size) {
    size_t end = at;
    while (end < size && data[end] != '\n') ++end;
    // The zero fill together with the 127-byte copy limit keeps the line terminated for strcmp and
    // sscanf; a longer line is cut.
    char line[128] = {};
    std::memcpy(line, data + at, end - at < sizeof line - 1 ? end - at : sizeof line - 1);
    at = end + 1;
    unsigned long value = 0;
    if (std::strcmp(line, "ENDHDR") == 0) {
      out->data = at;
      // These bounds also protect pam_pixels, which divides by depth and maxval and keeps its
      // samples in an array of four.
      if (out->width == 0 || out->height == 0 || out->depth < 1 || out->depth > 4 || out->maxval < 1 ||
          out->maxval > 65535) {
        say(error, error_size, "the PAM header is incomplete");
        return 0;
      }
      return 1;
    }
    // Lines that match none of the four names, such as TUPLTYPE or comments, are passed over. If a
    // name comes twice, the later value holds.
    if (std::sscanf(line, "WIDTH %lu", &value) == 1) out->width = static_cast<uint32_t>(value);
    else if (std::sscanf(line, "HEIGHT %lu", &value) == 1) out->height = static_cast<uint32_t>(value);
    else if (std::sscanf(line, "DEPTH %lu", &value) == 1) out->depth = static_cast<uint32_t>(value);
    else if (std::sscanf(line, "MAXVAL %lu", &value) == 1) out->maxval = static_cast<uint32_t>(value);
  }
  say(error, error_size, "the PAM header has no end");
  return 0;
}

int pam_size(const unsigned char* data, size_t size, uint32_t* w, uint32_t* h, char* error, size_t error_size) {
  PamHeader header;
  if (!pam_header(data, size, &header, error, error_size)) return 0;
  *w = header.width;
  *h = header.height;
  return 1;
}

int pam_pixels(const unsigned char* data, size_t size, unsigned char* rgba, char* error, size_t error_size) {
  PamHeader p;
  if (!pam_header(data, size, &p, error, error_size)) return 0;
  // A maxval above 255 needs two bytes a sample, high byte first.
  const size_t unit = p.maxval > 255 ? 2 : 1;
  const size_t pixels = static_cast<size_t>(p.width) * p.height;
  if ((size - p.data) / unit / p.depth < pixels) {
    say(error, error_size, "the PAM data ends early");
    return 0;
  }
  const unsigned char* in = data + p.data;
  for (size_t i = 0; i < pixels; ++i, rgba += 4) {
    // Alpha starts at maxval, meaning opaque, for depths without an alpha sample.
    unsigned v[4] = {0, 0, 0, p.maxval};
    for (uint32_t c = 0; c < p.depth; ++c, in += unit) {
      const unsigned raw = unit == 2 ? (unsigned{in[0]} << 8) | in[1] : in[0];
      // A sample above maxval is clamped, or the scaling below would exceed 255 and wrap in the
      // cast.
      v[c] = raw > p.maxval ? p.maxval : raw;
    }
    const bool grey = p.depth <= 2;
    // With grey and alpha (depth 2), alpha is the second sample, not the fourth.
    const unsigned alpha = p.depth == 2 ? v[1] : p.depth == 4 ? v[3] : p.maxval;
    // Scales 0 to maxval onto 0 to 255, rounding down: 500 of 1000 gives 127. The largest product,
    // 65535 × 255, fits easily in 32 bits. Grey repeats its one sample in all three colours.
    rgba[0] = static_cast<unsigned char>(v[0] * 255 / p.maxval);
    rgba[1] = static_cast<unsigned char>((grey ? v[0] : v[1]) * 255 / p.maxval);
    rgba[2] = static_cast<unsigned char>((grey ? v[0] : v[2]) * 255 / p.maxval);
    rgba[3] = static_cast<unsigned char>(alpha * 255 / p.maxval);
  }
  return 1;
}

}  // namespace

QUENDRAL_PICTURES_EXPORT int quendral_pictures_api_version(void) { return QUENDRAL_PICTURES_API_VERSION; }

namespace {

// Each kind's two steps: the size, then the pixels into the caller's buffer.
struct KindDecoder {
  int kind;
  int (*size)(const unsigned char*, size_t, uint32_t*, uint32_t*, char*, size_t);
  int (*pixels)(const unsigned char*, size_t, uint32_t, uint32_t, size_t, unsigned char*, char*, size_t);
};

// The lambdas capture nothing and so convert to plain function pointers. They fit each decoder to
// the common shape; of these entries only JPEG, OpenEXR and JPEG XL receive the memory limit, the
// other lambdas drop it.
const KindDecoder kDecoders[] = {
    {QUENDRAL_PICTURE_PNG, png_size,
     [](const unsigned char* d, size_t n, uint32_t w, uint32_t h, size_t, unsigned char* out, char* e, size_t es) {
       return png_decode(d, n, w, h, out, e, es);
     }},
    {QUENDRAL_PICTURE_JPEG,
     [](const unsigned char* d, size_t n, uint32_t* w, uint32_t* h, char* e, size_t es) {
       // A null output buffer selects jpeg_run's size step.
       return jpeg_run(d, n, w, h, 0, nullptr, e, es);
     },
     [](const unsigned char* d, size_t n, uint32_t w, uint32_t h, size_t limit, unsigned char* out, char* e, size_t es) {
       // The addresses are those of the lambda's own copies, which carry the expected size in; the
       // caller's values are not touched.
       return jpeg_run(d, n, &w, &h, limit, out, e, es);
     }},
    {QUENDRAL_PICTURE_WEBP, webp_size,
     [](const unsigned char* d, size_t n, uint32_t w, uint32_t h, size_t, unsigned char* out, char* e, size_t es) {
       return webp_decode(d, n, w, h, out, e, es);
     }},
    {QUENDRAL_PICTURE_TIFF,
     [](const unsigned char* d, size_t n, uint32_t* w, uint32_t* h, char* e, size_t es) {
       return tiff_run(d, n, w, h, nullptr, e, es);
     },
     [](const unsigned char* d, size_t n, uint32_t w, uint32_t h, size_t, unsigned char* out, char* e, size_t es) {
       return tiff_run(d, n, &w, &h, out, e, es);
     }},
    {QUENDRAL_PICTURE_QOI, qoi_size,
     [](const unsigned char* d, size_t n, uint32_t w, uint32_t h, size_t, unsigned char* out, char* e, size_t es) {
       return qoi_pixels(d, n, w, h, out, e, es);
     }},
    {QUENDRAL_PICTURE_FARBFELD, farbfeld_size,
     [](const unsigned char* d, size_t n, uint32_t w, uint32_t h, size_t, unsigned char* out, char* e, size_t es) {
       return farbfeld_pixels(d, n, w, h, out, e, es);
     }},
    {QUENDRAL_PICTURE_PAM, pam_size,
     [](const unsigned char* d, size_t n, uint32_t, uint32_t, size_t, unsigned char* out, char* e, size_t es) {
       return pam_pixels(d, n, out, e, es);
     }},
    {QUENDRAL_PICTURE_OPENEXR, quendral_pictures::openexr_size, quendral_pictures::openexr_pixels},
    {QUENDRAL_PICTURE_JPEG_XL, quendral_pictures::jpeg_xl_size, quendral_pictures::jpeg_xl_pixels},
};

// GIF, BMP, TGA, PNM and Radiance HDR all go through stb_image.
const KindDecoder kStbDecoder = {0, stb_size,
                                 [](const unsigned char* d, size_t n, uint32_t w, uint32_t h, size_t,
                                    unsigned char* out, char* e, size_t es) { return stb_decode(d, n, w, h, out, e, es); }};

// Searches the table first, then the kinds stb_image shares. The result points to static data and
// stays valid; null means an unknown kind, which callers must test for. The 0 in kStbDecoder is
// never compared.
const KindDecoder* decoder_of(int kind) {
  for (const KindDecoder& d : kDecoders)
    if (d.kind == kind) return &d;
  const bool stb = kind == QUENDRAL_PICTURE_GIF || kind == QUENDRAL_PICTURE_BMP || kind == QUENDRAL_PICTURE_TGA ||
                   kind == QUENDRAL_PICTURE_PNM || kind == QUENDRAL_PICTURE_HDR;
  return stb ? &kStbDecoder : nullptr;
}

}  // namespace

QUENDRAL_PICTURES_EXPORT int quendral_pictures_knows(int kind) { return decoder_of(kind) != nullptr; }

QUENDRAL_PICTURES_EXPORT int quendral_pictures_size(const unsigned char* data, size_t size, int kind, uint32_t* width,
                                                    uint32_t* height, char* error, size_t error_size) {
  const KindDecoder* d = decoder_of(kind);
  if (d == nullptr) {
    say(error, error_size, "unknown picture format");
    return 0;
  }
  return d->size(data, size, width, height, error, error_size);
}

// width and height must be those the size step gave for the same data, with rgba holding width ×
// height × 4 bytes. After a failure the buffer may be partly written.
QUENDRAL_PICTURES_EXPORT int quendral_pictures_decode(const unsigned char* data, size_t size, int kind, uint32_t width,
                                                      uint32_t height, size_t memory_limit, unsigned char* rgba,
                                                      char* error, size_t error_size) {
  const KindDecoder* d = decoder_of(kind);
  if (d == nullptr) {
    say(error, error_size, "unknown picture format");
    return 0;
  }
  return d->pixels(data, size, width, height, memory_limit, rgba, error, error_size);
}
