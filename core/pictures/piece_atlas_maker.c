/* Makes the raster atlas of a set of piece pictures at build time: each SVG
 * document is rendered at 64 x 64 pixels with librsvg and every pixel kept
 * as one byte, its coverage (0 to 15) in the high four bits and its darkness
 * (0 white to 15 black) in the low four. The output is the list of the
 * bytes as C initialiser text: an 8-byte fingerprint of the documents, then
 * the rasters in the order of the arguments.
 *
 *   piece_atlas_maker OUTPUT [--png FOLDER] DOCUMENT...
 *
 * With --png the rendered pictures are written beside as PNG files too, to
 * look at the set. */

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kSide = 64 };

static uint64_t fingerprint = 14695981039346656037ull; /* FNV-1a over the documents */

static void take_into_fingerprint(const char* path) {
  FILE* in = fopen(path, "rb");
  if (!in) return;
  int c;
  while ((c = fgetc(in)) != EOF) {
    fingerprint ^= (uint8_t)c;
    fingerprint *= 1099511628211ull;
  }
  fclose(in);
}

static int render(const char* path, uint8_t* raster, const char* png_folder) {
  GError* error = NULL;
  RsvgHandle* handle = rsvg_handle_new_from_file(path, &error);
  if (!handle) {
    fprintf(stderr, "%s: %s\n", path, error ? error->message : "cannot be read");
    return 0;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport = {0, 0, kSide, kSide};
  const int drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  g_object_unref(handle);
  if (!drawn) {
    fprintf(stderr, "%s: %s\n", path, error ? error->message : "cannot be drawn");
    cairo_surface_destroy(surface);
    return 0;
  }
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint32_t pixel;
      memcpy(&pixel, data + (size_t)y * stride + (size_t)x * 4, 4);
      const double a = (pixel >> 24) & 0xff;
      /* Premultiplied: the colour is the channel over the alpha. */
      double luminance = 0;
      if (a > 0) {
        const double r = ((pixel >> 16) & 0xff) / a, g = ((pixel >> 8) & 0xff) / a, b = (pixel & 0xff) / a;
        luminance = 0.299 * r + 0.587 * g + 0.114 * b;
      }
      const int coverage = (int)lround(a * 15.0 / 255.0);
      int darkness = a > 0 ? (int)lround((1.0 - luminance) * 15.0) : 0;
      if (darkness < 0) darkness = 0;
      if (darkness > 15) darkness = 15;
      raster[y * kSide + x] = (uint8_t)(coverage << 4 | darkness);
    }
  }
  if (png_folder) {
    const char* name = strrchr(path, '/');
    char out[4096];
    snprintf(out, sizeof out, "%s/%s.png", png_folder, name ? name + 1 : path);
    cairo_surface_write_to_png(surface, out);
  }
  cairo_surface_destroy(surface);
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s OUTPUT [--png FOLDER] DOCUMENT...\n", argv[0]);
    return 2;
  }
  const char* output = argv[1];
  int first = 2;
  const char* png_folder = NULL;
  if (argc > 3 && strcmp(argv[2], "--png") == 0) {
    png_folder = argv[3];
    first = 4;
  }
  const int count = argc - first;
  uint8_t* rasters = calloc((size_t)count * kSide * kSide, 1);
  if (!rasters) return 1;
  for (int i = 0; i < count; ++i) {
    take_into_fingerprint(argv[first + i]);
    if (!render(argv[first + i], rasters + (size_t)i * kSide * kSide, png_folder)) return 1;
  }
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.tmp", output);
  FILE* out = fopen(temporary, "w");
  if (!out) {
    perror(temporary);
    return 1;
  }
  for (int i = 0; i < 8; ++i) fprintf(out, "%u,", (unsigned)((fingerprint >> (8 * i)) & 0xff));
  fputc('\n', out);
  for (size_t i = 0; i < (size_t)count * kSide * kSide; ++i) fprintf(out, "%u,%s", rasters[i], i % 32 == 31 ? "\n" : "");
  free(rasters);
  if (fclose(out) != 0 || rename(temporary, output) != 0) {
    perror(output);
    return 1;
  }
  return 0;
}
