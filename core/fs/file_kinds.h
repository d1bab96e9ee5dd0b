#pragma once
// What kind of file a path names, judged by its name: the extension, the
// media and picture kinds the conversion actions take, checksum lists,
// KiCad, AsciiDoc and draw.io files, geodata, and the preview-tool kind.
// Only `is_geotiff` looks inside the file (its first 64 KiB).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quendral {

// The extension of the path's last component (trailing "/" and "." do not
// count as components), ASCII letters lowered: the text after its last
// ".". Empty when there is none, when that "." leads the name (.bashrc),
// for "." and "..", and when the extension is not valid UTF-8.
std::string file_extension_lowercase(std::string_view path);

// The path's last component, invalid UTF-8 replaced by U+FFFD; empty for
// a path that ends in ".." or has no last component.
std::string file_name_text(std::string_view path);

bool is_video_or_audio_extension(std::string_view path);
bool is_image_extension_for_actions(std::string_view path);

// SHA256SUMS, SHA512SUMS and B3SUMS lists and files ending in .sha256,
// .sha512 or .b3, in any ASCII case.
bool is_checksum_list(std::string_view path);

// .kicad_sch (schematics) and .kicad_pcb (boards).
bool is_kicad_file(std::string_view path);

// The KiCad export targets, in the order the export menu offers them.
enum class KicadTarget : std::uint8_t { Pdf, Svg, Bom, Gerber };

// Whether a KiCad export target takes the file: PDF and SVG take both
// kinds, the bill of materials only schematics, Gerber only boards.
bool kicad_file_kind(KicadTarget target, std::string_view path);

bool is_asciidoc_file(std::string_view path);  // .adoc, .asciidoc
bool is_drawio_file(std::string_view path);    // .drawio, .dio, .drawio.svg, .drawio.png
bool is_scad_file(std::string_view path);      // .scad

// Vector geodata by extension: shp, kml, gpx, geojson, gpkg.
bool is_vector_geodata(std::string_view path);

// A .tif or .tiff file whose first image directory, within the first
// 64 KiB, carries a GeoTIFF tag. Every failure to read gives false.
bool is_geotiff(std::string_view path);

// Whether the image directory of `count` entries at `offset` in `bytes`
// holds one of the GeoTIFF tags; entries past the end of `bytes` are
// skipped.
bool has_geotiff_tag(std::span<const unsigned char> bytes, bool big_endian, std::uint32_t offset,
                     std::uint16_t count);

// The preview-tool kind ("latex", "office", "postscript", ...) whose
// extensions hold the file's extension, first in table order; the kinds
// that are not previewers (ocr, transcripts, other, chess_engine, drawio,
// viruses, asciidoc) are never the answer.
std::optional<std::string_view> preview_tool_kind_of(std::string_view path);

}  // namespace quendral
