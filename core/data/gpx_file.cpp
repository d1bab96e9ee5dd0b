// read_gpx: a GPX file taken whole from the disk (gpx_reader.h); the walk
// over its text is gpx_reader.cpp's.
#include "core/data/gpx_reader.h"

#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral {

Result<GpxData> read_gpx(const std::string& path) {
  Result<RegularFile> opened = open_regular(path);
  if (!opened) return std::move(opened).error();
  const RegularFile& file = *opened;
  if (file.size() > kGpxFileLimit) return Error::message("geo.too_large");
  std::string text(static_cast<std::size_t>(file.size()), '\0');
  text.resize(read_file_at(file, 0, text.data(), text.size()));
  if (!is_valid_utf8(text)) return Error::message(Message::as_is("stream did not contain valid UTF-8"));
  return read_gpx_text(text);
}

}  // namespace quendral
