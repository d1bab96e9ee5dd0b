#include "app/term/svg_pixels.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "core/base/utf8.h"
#include "core/platform/shared_library.h"

namespace quendral {
namespace {

// The few C functions of cairo, librsvg and GLib the pictures need, declared
// here so that no header of theirs is needed to build.
struct Cairo;
struct CairoSurface;
struct RsvgHandle;
struct GError {
  std::uint32_t domain;
  int code;
  char* message;
};
struct RsvgRectangle {
  double x, y, width, height;
};
constexpr int kCairoArgb32 = 0;
using CairoWrite = int (*)(void* closure, const unsigned char* data, unsigned int length);

struct Libraries {
  CairoSurface* (*image_surface_create)(int, int, int) = nullptr;
  unsigned char* (*image_surface_get_data)(CairoSurface*) = nullptr;
  int (*image_surface_get_stride)(CairoSurface*) = nullptr;
  CairoSurface* (*image_surface_create_for_data)(unsigned char*, int, int, int, int) = nullptr;
  void (*surface_flush)(CairoSurface*) = nullptr;
  void (*surface_destroy)(CairoSurface*) = nullptr;
  int (*surface_status)(CairoSurface*) = nullptr;
  int (*surface_write_to_png_stream)(CairoSurface*, CairoWrite, void*) = nullptr;
  Cairo* (*create)(CairoSurface*) = nullptr;
  void (*destroy)(Cairo*) = nullptr;
  void (*set_source_rgb)(Cairo*, double, double, double) = nullptr;
  void (*paint)(Cairo*) = nullptr;
  void (*rectangle)(Cairo*, double, double, double, double) = nullptr;
  void (*arc)(Cairo*, double, double, double, double, double) = nullptr;
  void (*fill)(Cairo*) = nullptr;
  void (*save)(Cairo*) = nullptr;
  void (*restore)(Cairo*) = nullptr;
  void (*translate)(Cairo*, double, double) = nullptr;
  void (*scale)(Cairo*, double, double) = nullptr;
  void (*rotate)(Cairo*, double) = nullptr;

  RsvgHandle* (*new_from_data)(const unsigned char*, std::size_t, GError**) = nullptr;
  void (*set_dpi)(RsvgHandle*, double) = nullptr;
  int (*set_stylesheet)(RsvgHandle*, const unsigned char*, std::size_t, GError**) = nullptr;
  int (*intrinsic_size)(RsvgHandle*, double*, double*) = nullptr;
  int (*render_document)(RsvgHandle*, Cairo*, const RsvgRectangle*, GError**) = nullptr;
  void (*object_unref)(void*) = nullptr;
  void (*error_free)(GError*) = nullptr;
};

bool fill_cairo(void* l, Libraries& t) {
  return find_library_function(l, "cairo_image_surface_create", t.image_surface_create) &&
         find_library_function(l, "cairo_image_surface_get_data", t.image_surface_get_data) &&
         find_library_function(l, "cairo_image_surface_get_stride", t.image_surface_get_stride) &&
         find_library_function(l, "cairo_image_surface_create_for_data", t.image_surface_create_for_data) &&
         find_library_function(l, "cairo_surface_flush", t.surface_flush) &&
         find_library_function(l, "cairo_surface_destroy", t.surface_destroy) &&
         find_library_function(l, "cairo_surface_status", t.surface_status) &&
         find_library_function(l, "cairo_surface_write_to_png_stream", t.surface_write_to_png_stream) &&
         find_library_function(l, "cairo_create", t.create) && find_library_function(l, "cairo_destroy", t.destroy) &&
         find_library_function(l, "cairo_set_source_rgb", t.set_source_rgb) &&
         find_library_function(l, "cairo_paint", t.paint) && find_library_function(l, "cairo_rectangle", t.rectangle) &&
         find_library_function(l, "cairo_arc", t.arc) && find_library_function(l, "cairo_fill", t.fill) &&
         find_library_function(l, "cairo_save", t.save) && find_library_function(l, "cairo_restore", t.restore) &&
         find_library_function(l, "cairo_translate", t.translate) && find_library_function(l, "cairo_scale", t.scale) &&
         find_library_function(l, "cairo_rotate", t.rotate);
}

bool fill_rsvg(void* l, Libraries& t) {
  return find_library_function(l, "rsvg_handle_new_from_data", t.new_from_data) &&
         find_library_function(l, "rsvg_handle_set_dpi", t.set_dpi) &&
         find_library_function(l, "rsvg_handle_set_stylesheet", t.set_stylesheet) &&
         find_library_function(l, "rsvg_handle_get_intrinsic_size_in_pixels", t.intrinsic_size) &&
         find_library_function(l, "rsvg_handle_render_document", t.render_document);
}

// The libraries, opened once; none when one of them is missing.
const Libraries* libraries() {
  static const std::optional<Libraries> loaded = []() -> std::optional<Libraries> {
    Libraries t;
    const bool ok =
        load_library_table("libcairo.so.2", t, fill_cairo) && load_library_table("librsvg-2.so.2", t, fill_rsvg) &&
        load_library_table("libgobject-2.0.so.0", t,
                           [](void* l, Libraries& t) { return find_library_function(l, "g_object_unref", t.object_unref); }) &&
        load_library_table("libglib-2.0.so.0", t,
                           [](void* l, Libraries& t) { return find_library_function(l, "g_error_free", t.error_free); });
    if (!ok) return std::nullopt;
    return t;
  }();
  return loaded ? &*loaded : nullptr;
}

// The default text settings of a document that names none.
constexpr std::string_view kTextDefaults = "svg { font-family: \"Times New Roman\"; font-size: 12px; }";

// Nearest integer, halves away from zero.
double nearest(double v) { return std::round(v); }

}  // namespace

std::optional<BoardPixels> render_svg_to_pixels(const PicturePlacement& p, std::uint16_t cell_width,
                                                std::uint16_t cell_height) {
  const std::string_view svg = p.svg;
  if (svg.size() >= 2 && static_cast<unsigned char>(svg[0]) == 0x1F && static_cast<unsigned char>(svg[1]) == 0x8B)
    return std::nullopt;
  if (!is_valid_utf8(svg)) return std::nullopt;
  const std::uint32_t width = std::uint32_t{p.columns} * cell_width, height = std::uint32_t{p.rows} * cell_height;
  if (width == 0 || height == 0) return std::nullopt;
  const Libraries* lib = libraries();
  if (lib == nullptr) return std::nullopt;

  GError* error = nullptr;
  RsvgHandle* handle = lib->new_from_data(reinterpret_cast<const unsigned char*>(svg.data()), svg.size(), &error);
  if (handle == nullptr) {
    if (error) lib->error_free(error);
    return std::nullopt;
  }
  lib->set_dpi(handle, 96);
  if (!lib->set_stylesheet(handle, reinterpret_cast<const unsigned char*>(kTextDefaults.data()), kTextDefaults.size(),
                           &error) && error) {
    lib->error_free(error);
    error = nullptr;
  }
  double svg_width = 0, svg_height = 0;
  if (!lib->intrinsic_size(handle, &svg_width, &svg_height) || !(svg_width > 0) || !(svg_height > 0))
    svg_width = svg_height = 100;

  CairoSurface* surface = lib->image_surface_create(kCairoArgb32, static_cast<int>(width), static_cast<int>(height));
  if (lib->surface_status(surface) != 0) {
    lib->surface_destroy(surface);
    lib->object_unref(handle);
    return std::nullopt;
  }
  Cairo* cr = lib->create(surface);
  const double W = width, H = height;
  lib->set_source_rgb(cr, p.background.a / 255.0, p.background.g / 255.0, p.background.b / 255.0);
  lib->paint(cr);

  if (p.lines != 0) {
    const double t = std::max(cell_width / 8, 1), h = t / 2;
    const double cx = nearest(cell_width * (0.5 + (p.columns - 1) / 2) - h) + h;
    const double cy = nearest(cell_height * (0.5 + p.rows / 2) - h) + h;
    const double rects[4][4] = {
        {cx - h, 0, cx + h, cy + h}, {cx - h, cy - h, cx + h, H}, {0, cy - h, cx + h, cy + h}, {cx - h, cy - h, W, cy + h}};
    lib->set_source_rgb(cr, p.line_colour[0] / 255.0, p.line_colour[1] / 255.0, p.line_colour[2] / 255.0);
    for (int bit = 0; bit < 4; ++bit) {
      if (!(p.lines & (1 << bit))) continue;
      const double w = rects[bit][2] - rects[bit][0], hh = rects[bit][3] - rects[bit][1];
      if (!(w > 0) || !(hh > 0) || !std::isfinite(w) || !std::isfinite(hh)) continue;
      lib->rectangle(cr, rects[bit][0], rects[bit][1], w, hh);
      lib->fill(cr);
    }
  }

  const double side = 0.95 * std::min(W, H);
  lib->save(cr);
  if (p.rotated) {
    lib->translate(cr, W / 2, H / 2);
    lib->rotate(cr, std::numbers::pi);
    lib->translate(cr, -W / 2, -H / 2);
  }
  lib->translate(cr, (W - side) / 2, (H - side) / 2);
  const double k = side / std::max(svg_width, svg_height);
  lib->scale(cr, k, k);
  const RsvgRectangle viewport{0, 0, svg_width, svg_height};
  const bool drawn = lib->render_document(handle, cr, &viewport, &error) != 0;
  if (error) lib->error_free(error);
  lib->restore(cr);
  lib->object_unref(handle);

  if (drawn && p.marked) {
    lib->set_source_rgb(cr, 200 / 255.0, 30 / 255.0, 30 / 255.0);
    lib->arc(cr, W / 2, H / 2, 0.14 * side, 0, 2 * std::numbers::pi);
    lib->fill(cr);
  }
  lib->destroy(cr);
  if (!drawn) {
    lib->surface_destroy(surface);
    return std::nullopt;
  }
  lib->surface_flush(surface);
  // Cairo keeps premultiplied native-endian ARGB words; the canvas is opaque.
  const unsigned char* data = lib->image_surface_get_data(surface);
  const int stride = lib->image_surface_get_stride(surface);
  BoardPixels out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t argb = row[x];
      std::uint8_t* px = &out.rgba[(std::size_t{y} * width + x) * 4];
      px[0] = static_cast<std::uint8_t>(argb >> 16);
      px[1] = static_cast<std::uint8_t>(argb >> 8);
      px[2] = static_cast<std::uint8_t>(argb);
      px[3] = static_cast<std::uint8_t>(argb >> 24);
    }
  }
  lib->surface_destroy(surface);
  return out;
}

std::optional<std::string> encode_png(const BoardPixels& pixels) {
  const Libraries* lib = libraries();
  if (lib == nullptr || pixels.width == 0 || pixels.height == 0 ||
      pixels.rgba.size() != std::size_t{pixels.width} * pixels.height * 4)
    return std::nullopt;
  // Cairo's own words, premultiplied (the PNG writer takes the alpha back out).
  const int stride = static_cast<int>(pixels.width * 4);
  std::vector<std::uint32_t> words(std::size_t{pixels.width} * pixels.height);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::uint8_t* px = &pixels.rgba[i * 4];
    const unsigned a = px[3];
    auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
    words[i] = (a << 24) | (pre(px[0]) << 16) | (pre(px[1]) << 8) | pre(px[2]);
  }
  CairoSurface* surface = lib->image_surface_create_for_data(reinterpret_cast<unsigned char*>(words.data()),
                                                             kCairoArgb32, static_cast<int>(pixels.width),
                                                             static_cast<int>(pixels.height), stride);
  std::string png;
  const CairoWrite append = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return 0;
  };
  const bool written = lib->surface_status(surface) == 0 && lib->surface_write_to_png_stream(surface, append, &png) == 0;
  lib->surface_destroy(surface);
  if (!written) return std::nullopt;
  return png;
}

}  // namespace quendral
