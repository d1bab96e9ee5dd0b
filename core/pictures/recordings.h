#pragma once
// What counts as a recording that can be transcribed (by its name) and how
// long its sound lasts (from its own headers, read by TagLib, which is
// opened the first time a length is asked for).

#include <cstdint>
#include <optional>
#include <string_view>

namespace quendral {

// mp3, m4a, m4b, aac, wav, ogg, oga, wma, aif, mp4, m4v, mov, mkv, avi,
// flac, opus, aiff and webm, in any ASCII case.
bool is_recording_file(std::string_view path);

// Whole seconds of sound; none when the file cannot be read, its kind is
// not one TagLib measures, or it lasts less than a second.
std::optional<std::uint64_t> recording_duration(std::string_view path);

}  // namespace quendral
