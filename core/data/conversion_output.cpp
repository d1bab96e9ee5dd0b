/*
 * Works out where the result of a conversion goes. The operation gives the extension, with the
 * input's own extension or the sound codec consulted for a few kinds; the path is then built from
 * the input's stem, an optional mark and a rising number until a free name is found. Nothing is
 * created on disk, so the path is only a proposal and the name can still be taken before it is
 * used.
 */
#include "core/data/conversion_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "core/fs/file_kinds.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The order is shared by three lists: a position here is cast to GeoTarget, and that value later
// indexes kGeoTargetExtensions. "shp" stands at position 2 and so yields "shp.zip". A new target
// needs the same place in both arrays and in the enum.
constexpr std::array<std::string_view, 7> kGeoTargetNames = {"gpkg", "geojson", "shp", "kml", "gpx", "cog", "png"};
constexpr std::array<std::string_view, 7> kGeoTargetExtensions = {"gpkg", "geojson", "shp.zip", "kml",
                                                                   "gpx",  "cog.tif", "png"};

// Extensions that resizing, rotating and removing the location leave as they are; the spelling
// stays too, so "jpeg" does not become "jpg".
constexpr std::array<std::string_view, 8> kPictureKeptExtensions = {"jpg", "png",  "gif",  "bmp",
                                                                      "tif", "jpeg", "webp", "tiff"};
// Photographs that are read but not written back in their own format: the same operations turn
// these into "jpg".
constexpr std::array<std::string_view, 24> kCameraExtensions = {
    "dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "orf", "rw2",  "raf",
    "pef", "srw", "x3f", "erf", "kdc", "dcr", "mrw", "3fr", "iiq", "rwl", "heic", "heif"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The sound-only operation copies the stream without encoding it again, so the container has to
// suit the codec. An unknown or missing codec gets "mka", since Matroska takes nearly any of them.
std::string sound_extension(const std::optional<std::string>& codec) {
  if (!codec) return "mka";
  if (*codec == "aac") return "m4a";
  if (*codec == "mp3") return "mp3";
  if (*codec == "ac3") return "ac3";
  if (*codec == "opus") return "opus";
  if (*codec == "flac") return "flac";
  if (*codec == "vorbis") return "ogg";
  return "mka";
}

std::string kicad_extension(KicadTarget target, const std::string& input_extension) {
  switch (target) {
    case KicadTarget::Pdf: return "pdf";
    case KicadTarget::Svg: return input_extension == "kicad_sch" ? "svg.zip" : "svg";
    case KicadTarget::Bom: return "bom.csv";
    case KicadTarget::Gerber: return "gerbers.zip";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new target is not handled.
  return "pdf";
}

// The name before its last dot; a name whose only dot leads (".profile")
// is whole. Its bytes are kept as they are, UTF-8 or not, so that the result
// is named as its input is.
std::string file_stem_bytes(const fs::path& input) {
  const fs::path name = input.filename();
  if (name.empty() || name == "." || name == "..") return {};
  const std::string& text = name.native();
  const std::size_t dot = text.rfind('.');
  // Only the last ending goes: "site.tar.gz" gives "site.tar".
  return dot == std::string::npos || dot == 0 ? text : text.substr(0, dot);
}

// The mark a result carries in its name when it is the same kind of file.
std::string_view name_mark(ConversionOpKind kind) {
  switch (kind) {
    case ConversionOpKind::Audio: return "audio";
    case ConversionOpKind::Clip: return "clip";
    case ConversionOpKind::Resize: return "resized";
    case ConversionOpKind::NoLocation: return "no-location";
    case ConversionOpKind::Rotate: return "rotated";
    // An empty mark means that the name is the stem and the extension alone, as in "movie.mp4".
    default: return {};
  }
}

// Taken when the name itself is there, whatever it is or points at.
bool name_taken(const fs::path& candidate) {
  struct stat st {};
  return ::lstat(candidate.c_str(), &st) == 0;
}

}  // namespace

std::optional<GeoTarget> geo_target_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kGeoTargetNames.size(); ++i)
    if (kGeoTargetNames[i] == name) return static_cast<GeoTarget>(i);
  return std::nullopt;
}

std::string conversion_output_extension(const ConversionOp& op, const fs::path& input,
                                        const std::optional<std::string>& codec) {
  using K = ConversionOpKind;
  const std::string ext = file_extension_lowercase(input.native());
  switch (op.kind) {
    case K::Frame: case K::Waveform: case K::Picture: return "png";
    case K::Mp4: return "mp4";
    case K::Mp3: return "mp3";
    case K::Flac: return "flac";
    case K::Audio: return sound_extension(codec);
    case K::Clip: return ext.empty() ? "mkv" : ext;
    case K::Jpeg: return "jpg";
    case K::Png: return "png";
    case K::Webp: return "webp";
    // These keep the kind of file where they can: "a.webp" stays "webp", "a.nef" becomes "jpg",
    // and whatever is in neither list, such as "a.svg" or a name without an ending, becomes "png".
    case K::Resize: case K::NoLocation: case K::Rotate:
      if (one_of(kPictureKeptExtensions, ext)) return ext;
      return one_of(kCameraExtensions, ext) ? "jpg" : "png";
    case K::Map: return "svg";
    case K::Geodata: return std::string(kGeoTargetExtensions[static_cast<std::size_t>(op.geo_target)]);
    case K::Model: return "svg";
    case K::Stl: return "stl";
    case K::ThreeMf: return "3mf";
    case K::Board: return "pdf";
    case K::BoardThumb: return "svg";
    case K::Kicad: return kicad_extension(op.kicad_target, ext);
  }
  return "bin";
}

fs::path conversion_output_path(const fs::path& input, const ConversionOp& op,
                                const std::optional<std::string>& codec) {
  fs::path folder = input.parent_path();
  // A bare name such as "movie.avi" has no parent path; with "." the result still has a folder
  // part.
  if (folder.empty()) folder = ".";
  std::string base = file_stem_bytes(input);
  if (std::string_view mark = name_mark(op.kind); !mark.empty()) base += "." + std::string(mark);
  const std::string ext = conversion_output_extension(op, input, codec);
  // The first try carries no number. Resizing "photo.jpg" tries "photo.resized.jpg", then
  // "photo.resized 2.jpg", then "photo.resized 3.jpg"; the number goes after the mark and before
  // the extension.
  for (std::uint64_t n = 1;; ++n) {
    const std::string name = n == 1 ? base + "." + ext : base + " " + std::to_string(n) + "." + ext;
    const fs::path candidate = folder / name;
    // Compares the spelling of the paths, not the files, and so also holds for an input that is no
    // longer on disk. An input that exists under another spelling is caught by name_taken.
    if (candidate == input) continue;
    if (!name_taken(candidate)) return candidate;
  }
}

}  // namespace quendral
