// [preview]: how outside tools for previews run, and their container images.

#include "core/config/record_reader.h"
#include "core/config/section_readers.h"

namespace quendral {

ReadResult<PreviewConfig> visit_preview_config_map(const toml::Value& value) {
  using P = PreviewConfig;
  // `tools` and `images` are tables of texts with free keys, unlike the fixed fields around them.
  // The named setting `latex_image` points one level deeper, at the latex key inside `images`.
  static const std::vector<RecordField<P>> fields = {
      record_field("prefer", &P::prefer, read_text_value),
      record_field("tools", &P::tools, read_text_table),
      record_field("container", &P::container, read_text_value),
      record_field("images", &P::images, read_text_table),
      record_field("timeout", &P::timeout, read_u64_value),
      record_field("latex_auto", &P::latex_auto, read_bool_value),
      record_field("image_updates", &P::image_updates, read_text_value),
      record_field("image_prune", &P::image_prune, read_bool_value),
      record_field("ebooks", &P::ebooks, read_bool_value),
      record_field("drawio", &P::drawio, read_bool_value),
      record_field("virus_scan", &P::virus_scan, read_bool_value),
  };
  // The default already carries the pinned images, so `images` starts from
  // `pinned_preview_images()` and not from an empty map. The timeout starts at 120 seconds.
  PreviewConfig out = default_preview_config();
  if (auto problem = read_record(value, "PreviewConfig", fields, out)) return std::move(*problem);
  return out;
}

}  // namespace quendral
