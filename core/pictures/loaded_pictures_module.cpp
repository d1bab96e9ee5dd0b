/*
 * Opens two shared libraries, one for decoding pictures and one for drawing SVG, each on the first
 * call that wants it. The outcome sits in a function-local static, so concurrent first callers
 * wait for one load and a failure is kept, not retried.
 */
#include "core/pictures/loaded_pictures_module.h"

#include <atomic>
#include <optional>

#include "core/platform/program_module.h"

namespace quendral {
namespace {

// Kept apart from the static so that asking whether the load was tried neither starts it nor waits
// for it.
std::atomic<bool> module_tried{false};

bool fill_pictures_module(void* library, PicturesModule& m) {
  if (!find_library_function(library, "quendral_pictures_api_version", m.version) ||
      !find_library_function(library, "quendral_pictures_knows", m.knows) ||
      !find_library_function(library, "quendral_pictures_size", m.size) ||
      !find_library_function(library, "quendral_pictures_decode", m.decode))
    return false;
  // Compared before any other entry is called, since their signatures hold only for this version.
  return m.version() == QUENDRAL_PICTURES_API_VERSION;
}

}  // namespace

const PicturesModule* pictures_module() {
  static const std::optional<PicturesModule> loaded = []() -> std::optional<PicturesModule> {
    PicturesModule m;
    const bool opened = load_program_module("libquendral_pictures.so", m, fill_pictures_module);
    module_tried.store(true, std::memory_order_release);
    if (opened) return m;
    return std::nullopt;
  }();
  return loaded ? &*loaded : nullptr;
}

bool pictures_module_tried() { return module_tried.load(std::memory_order_acquire); }

SvgRenderer svg_renderer() {
  static const SvgRenderer loaded = [] {
    SvgRenderer render = nullptr;
    const auto fill = [](void* library, SvgRenderer& r) {
      return find_library_function(library, "quendral_pictures_render_svg", r);
    };
    return load_program_module("libquendral_svg.so", render, fill) ? render : nullptr;
  }();
  return loaded;
}

}  // namespace quendral
