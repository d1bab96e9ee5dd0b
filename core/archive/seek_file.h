#pragma once
// The access points of a compressed tar kept between runs beside its
// listing cache file ("<key>.seek", starting "QNSEEK1\n"), and the choice of
// the point to start decompressing from for a member.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/archive/access_points.h"

namespace quendral {

// Writes the points, or removes the file when none lies past the start.
// Failures are silent.
void write_seek_file(const std::filesystem::path& archive, const std::vector<AccessPoint>& points);

std::string seek_file_bytes(const std::vector<AccessPoint>& points);
// The points of a seek file; none when any record is incomplete, its bits
// past 7, a window does not inflate to its stated length, or offsets fall.
std::optional<std::vector<AccessPoint>> parse_seek_file(const std::string& bytes);
std::optional<std::vector<AccessPoint>> read_seek_file(const std::filesystem::path& archive);

// The last point at or before `wanted` (never one at offset 0).
std::optional<AccessPoint> choose_access_point(const std::vector<AccessPoint>& points, std::uint64_t wanted);

}  // namespace quendral
