// The SVG module (libquendral_svg.so): an SVG drawn with librsvg onto a cairo canvas: the canvas filled, the grid's
// half-lines, the SVG fitted and placed, the marker dot; then the canvas
// copied out as RGBA. librsvg has no setting for a default font or language;
// its own defaults stand.

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "modules/pictures/pictures_module.h"

#define QUENDRAL_PICTURES_EXPORT extern "C" __attribute__((visibility("default")))

namespace quendral_svg {
namespace {

// A text longer than the buffer is cut and still ends in NUL; an error_size of 0 leaves the buffer
// untouched. The "%s" keeps a percent sign in librsvg's message from being read as a format.
void say(char* error, size_t error_size, const char* text) {
  if (error_size > 0) std::snprintf(error, error_size, "%s", text);
}

void set_colour(cairo_t* cr, const unsigned char rgb[3]) {
  cairo_set_source_rgb(cr, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
}

void fill_rectangle(cairo_t* cr, double left, double top, double right, double bottom) {
  const double w = right - left, h = bottom - top;
  // Written as !(w > 0) so that NaN is turned away along with empty and reversed rectangles. A
  // centre outside the canvas gives such ones: with cy + h = -3 the upward half-line would run
  // from 0 to -3.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;
  cairo_rectangle(cr, left, top, w, h);
  cairo_fill(cr);
}

// The SVG's own size in pixels at 96 dots per inch; 100 × 100 without one.
void svg_size(RsvgHandle* handle, double* width, double* height) {
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, width, height) || !(*width > 0) || !(*height > 0)) {
    *width = 100;
    *height = 100;
  }
}

int draw(const quendral_svg_drawing* d, cairo_t* cr, RsvgHandle* handle, char* error, size_t error_size) {
  const double W = d->width, H = d->height;
  set_colour(cr, d->background);
  cairo_paint(cr);
  if (d->lines != 0) {
    const double cx = d->line_centre_x, cy = d->line_centre_y, h = d->line_half;
    set_colour(cr, d->line_colour);
    // Each half-line runs past the centre by line_half, so two that meet at a corner both cover
    // the square around it and leave no notch. With the centre at (20, 20), a half of 1 and lines
    // = 10 (down and right), both cover 19 to 21 each way.
    if (d->lines & 1) fill_rectangle(cr, cx - h, 0, cx + h, cy + h);
    if (d->lines & 2) fill_rectangle(cr, cx - h, cy - h, cx + h, H);
    if (d->lines & 4) fill_rectangle(cr, 0, cy - h, cx + h, cy + h);
    if (d->lines & 8) fill_rectangle(cr, cx - h, cy - h, W, cy + h);
  }
  double svg_width = 0, svg_height = 0;
  svg_size(handle, &svg_width, &svg_height);
  // The longer side decides, so the proportions hold: an SVG of 200 × 100 with side 50 gets scale
  // 0.25 and a viewport of 50 × 25. The divisor is above 0 because svg_size replaces missing or
  // empty sizes.
  const double scale = d->side / std::fmax(svg_width, svg_height);
  cairo_save(cr);
  if (d->rotated) {
    // The transform given last acts on the points first: the canvas centre moves to the origin,
    // the turn is made there, and the centre moves back. A point at (0, 0) lands on (W, H).
    cairo_translate(cr, W / 2, H / 2);
    cairo_rotate(cr, M_PI);
    cairo_translate(cr, -W / 2, -H / 2);
  }
  const RsvgRectangle viewport{(W - d->side) / 2, (H - d->side) / 2, svg_width * scale, svg_height * scale};
  GError* failure = nullptr;
  const gboolean drawn = rsvg_handle_render_document(handle, cr, &viewport, &failure);
  // Restored before the result is looked at, so the turn ends on the failing path as well.
  cairo_restore(cr);
  if (!drawn) {
    say(error, error_size, failure != nullptr ? failure->message : "the SVG could not be drawn");
    if (failure != nullptr) g_error_free(failure);
    return 0;
  }
  if (d->marker > 0) {
    cairo_set_source_rgb(cr, 200 / 255.0, 30 / 255.0, 30 / 255.0);
    cairo_arc(cr, W / 2, H / 2, d->marker, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  return 1;
}

}  // namespace
}  // namespace quendral_svg

QUENDRAL_PICTURES_EXPORT int quendral_pictures_render_svg(const quendral_svg_drawing* d, unsigned char* rgba,
                                                          char* error, size_t error_size) {
  using quendral_svg::say;
  // A cairo image surface takes at most 32767 pixels a side; the bound also keeps the casts to int
  // below in range.
  if (d->width == 0 || d->height == 0 || d->width > 32767 || d->height > 32767) {
    say(error, error_size, "no room for the picture");
    return 0;
  }
  GError* failure = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(d->svg), d->svg_size, &failure);
  if (handle == nullptr) {
    say(error, error_size, failure != nullptr ? failure->message : "the SVG could not be read");
    if (failure != nullptr) g_error_free(failure);
    return 0;
  }
  rsvg_handle_set_dpi(handle, 96);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(d->width),
                                                        static_cast<int>(d->height));
  // For a surface that could not be made, cairo_create returns a context in an error state, not
  // null, so the one status check below covers both.
  cairo_t* cr = cairo_create(surface);
  int ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS ? quendral_svg::draw(d, cr, handle, error, error_size) : 0;
  if (ok == 0 && cairo_status(cr) != CAIRO_STATUS_SUCCESS) say(error, error_size, "no memory for the canvas");
  cairo_destroy(cr);
  if (ok) {
    // Drawing still pending must reach the memory before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows of the canvas are stride bytes apart, which cairo chooses; rows of rgba are packed at
    // width × 4.
    for (uint32_t y = 0; y < d->height; ++y, row += stride) {
      // Native-endian 32-bit ARGB; the canvas is opaque, so nothing is premultiplied.
      const auto* in = reinterpret_cast<const uint32_t*>(row);
      unsigned char* out = rgba + size_t{y} * d->width * 4;
      for (uint32_t x = 0; x < d->width; ++x, out += 4) {
        // The shifts work on the pixel's value, so the machine's byte order does not matter: the
        // marker's 0xFFC81E1E comes out as 200, 30, 30.
        out[0] = static_cast<unsigned char>(in[x] >> 16);
        out[1] = static_cast<unsigned char>(in[x] >> 8);
        out[2] = static_cast<unsigned char>(in[x]);
        out[3] = 255;
      }
    }
  }
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return ok;
}
