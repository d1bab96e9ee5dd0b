/*
 * Completes a configuration by passing its images, keys and themes to the helpers that fill the
 * gaps; default_config does this to an untouched Config. Editor and viewer texts made of blanks
 * read as absent, others come back untrimmed.
 */
#include "core/config/config.h"

namespace quendral {

namespace {

std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  if (text->find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> Config::configured_editor() const { return non_blank(editor); }

std::optional<std::string> Config::configured_viewer() const { return non_blank(viewer); }

Config default_config() {
  Config config;
  complete_config(config);
  return config;
}

void complete_config(Config& config) {
  complete_preview_images(config.preview.images);
  fill_default_keys(config.keys);
  add_preset_themes(config.themes);
}

}  // namespace quendral
