/*
 * Words the state of an image: a known pulled size alone decides that it counts as pulled, and a
 * download size is then ignored.
 */
#include "app/settings/container_image_state.h"

#include "core/i18n/render.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "core/tools/preview_tools.h"

namespace quendral {

std::string container_image_state(const ImageEntry& image) {
  if (image.pulled_size) return tr("settings.image_pulled", {{"size", format_size_with_units(*image.pulled_size)}});
  std::string state = tr("settings.image_not_pulled");
  if (image.download_size) state += " (" + render(*image.download_size) + ")";
  return state;
}

}  // namespace quendral
