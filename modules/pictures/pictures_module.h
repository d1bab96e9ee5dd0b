#pragma once
// The pictures module: the ready-made image decoders (libjpeg-turbo, libpng,
// libwebp, libtiff, OpenEXR, libjxl, the QOI reference reader, and stb_image for GIF, BMP,
// TGA, PNM and Radiance HDR; farbfeld and PAM read here) behind a small C interface, a
// shared library that the picture loader opens on the first picture, so that
// no image library is mapped by the start or the panels.
//
// A picture is decoded from bytes in memory in two steps: its size is read
// first, and the caller, having checked that size, hands in the buffer of
// width × height × 4 bytes the pixels are written to (8-bit RGBA, rows from
// the top). A failure writes the decoder's own words into `error`.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUENDRAL_PICTURES_API_VERSION 2
#define QUENDRAL_SVG_API_VERSION 1

// The kinds of picture the module decodes.
#define QUENDRAL_PICTURE_PNG 1
#define QUENDRAL_PICTURE_JPEG 2
#define QUENDRAL_PICTURE_GIF 3
#define QUENDRAL_PICTURE_WEBP 4
#define QUENDRAL_PICTURE_BMP 5
#define QUENDRAL_PICTURE_TGA 6
#define QUENDRAL_PICTURE_PNM 7
#define QUENDRAL_PICTURE_HDR 8
#define QUENDRAL_PICTURE_TIFF 9
#define QUENDRAL_PICTURE_QOI 10
#define QUENDRAL_PICTURE_FARBFELD 11
#define QUENDRAL_PICTURE_PAM 12
#define QUENDRAL_PICTURE_OPENEXR 13
#define QUENDRAL_PICTURE_JPEG_XL 14

int quendral_pictures_api_version(void);

// Whether the module decodes pictures of `kind`.
int quendral_pictures_knows(int kind);

// Reads the size of the picture in data[0, size) of `kind`: 1 with *width and
// *height set, or 0 with the reason in error[0, error_size).
int quendral_pictures_size(const unsigned char* data, size_t size, int kind, uint32_t* width, uint32_t* height,
                           char* error, size_t error_size);

// Decodes the picture into rgba (width × height × 4 bytes, the size that
// quendral_pictures_size gave), taking at most `memory_limit` bytes besides
// it: 1, or 0 with the reason in error.
int quendral_pictures_decode(const unsigned char* data, size_t size, int kind, uint32_t width, uint32_t height,
                             size_t memory_limit, unsigned char* rgba, char* error, size_t error_size);

// In the SVG module (libquendral_svg.so), opened apart from the decoders:
// an SVG drawn into a canvas of width × height pixels (librsvg): the canvas
// filled with the background, grid half-lines from the centre (`lines`: 1 up,
// 2 down, 4 left, 8 right; `line_centre` and `line_half` in pixels), the SVG
// fitted into a square of `side` pixels in the middle (turned by 180 degrees
// when `rotated`), and a red dot of radius `marker` when it is not 0.
struct quendral_svg_drawing {
  const char* svg;
  size_t svg_size;
  uint32_t width, height;
  unsigned char background[3];
  unsigned char line_colour[3];
  unsigned lines;
  double line_centre_x, line_centre_y, line_half;
  double side;
  int rotated;
  double marker;
};

// Draws `drawing` into rgba (width × height × 4 bytes, opaque): 1, or 0 with
// the reason in error. An SVG without its own size counts as 100 × 100.
int quendral_pictures_render_svg(const struct quendral_svg_drawing* drawing, unsigned char* rgba, char* error,
                                 size_t error_size);

#ifdef __cplusplus
}
#endif
