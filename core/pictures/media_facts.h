#pragma once
// The lines the properties list for a video or sound file, from what
// ffprobe tells of it: format, length, picture size, video codec and frame
// rate, each sound stream, subtitles and bit rate.

#include <optional>
#include <string>
#include <vector>

#include "core/places/fact_row.h"

namespace quendral {

struct MediaProbe;
struct PreviewConfig;

// Whether the properties ask ffprobe about `path`: a video or sound name
// of the media list (MP3, WAV, Ogg, M4A, AAC, FLAC and Opus files are left
// to their own readers).
bool is_media_facts_name(const std::string& path);

// The lines of a probe, in display order; empty when it tells nothing.
std::vector<FactRow> media_fact_rows(const MediaProbe& probe);

// For a media name whose ffmpeg tool is not off: the lines of its probe;
// none when it is not probed or tells nothing (nothing is pulled).
std::optional<std::vector<FactRow>> media_facts(const PreviewConfig& config, const std::string& path);

}  // namespace quendral
