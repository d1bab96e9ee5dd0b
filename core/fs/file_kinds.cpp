/*
 * Sorts files into kinds by name, and for GeoTIFF also by the first bytes of the content. The
 * tests on a path find its last component, take either the lowercase extension or the readable
 * name from it, and compare that with fixed lists. A path without a usable name gives an empty
 * string, which matches none of them. Only is_geotiff opens the file, and only after the extension
 * has passed.
 */
#include "core/fs/file_kinds.h"
#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <initializer_list>
#include <vector>

namespace quendral {
namespace {

// The last component of `path`, as raw bytes; nullopt when there is none
// (the empty path, the root). "." components do not count; ".." does.
std::optional<std::string_view> last_component(std::string_view path) {
  // Slashes and "." components are peeled off the end in turns: "a/b/./" becomes "a/b/.", then
  // "a/b/", then "a/b", and the name is "b".
  for (;;) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // A lone "." has no slash before it, so the test for "/." below would miss it.
    if (path == ".") return std::nullopt;
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      path.remove_suffix(1);
      continue;
    }
    break;
  }
  if (path.empty()) return std::nullopt;
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Changes ASCII letters only and does not depend on the locale, so the bytes of a UTF-8 sequence
// stay whole.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool one_of(std::string_view value, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Neither this nor read_u32 checks the range; the caller must make sure that the bytes at `at`
// exist.
std::uint16_t read_u16(std::span<const unsigned char> b, std::size_t at, bool big_endian) {
  return big_endian ? static_cast<std::uint16_t>(b[at] << 8 | b[at + 1])
                    : static_cast<std::uint16_t>(b[at + 1] << 8 | b[at]);
}

std::uint32_t read_u32(std::span<const unsigned char> b, std::size_t at, bool big_endian) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // The most significant byte is taken first in both orders. Little endian at 4 visits 7, 6, 5,
    // 4, so the bytes 08 00 00 00 give 8.
    const std::size_t idx = big_endian ? at + i : at + 3 - i;
    v = v << 8 | b[idx];
  }
  return v;
}

// The preview-tool kinds and the extensions their tools serve, in table
// order. Kinds that never answer `preview_tool_kind_of` are marked.
struct PreviewKind {
  std::string_view id;
  bool previews;
  // Written in lowercase and without the dot, because they are compared with the result of
  // file_extension_lowercase.
  std::vector<std::string_view> extensions;
};

const std::array<PreviewKind, 20>& preview_kinds() {
  // Built on the first call and kept until the program ends, so references to the rows stay valid.
  static const std::array<PreviewKind, 20> kKinds = {{
      {"latex", true, {"tex", "ltx"}},
      {"typst", true, {"typ"}},
      {"office", true, {"doc",  "docm", "dot",  "dotx", "odt",  "ott",  "rtf", "wri",     "ppt",  "pptx",
                        "pps",  "ppsx", "pot",  "potx", "odp",  "otp",  "odg", "vsd",     "vsdx", "pub",
                        "wpd",  "wps",  "wk1",  "wks",  "123",  "lwp",  "sxw", "sxc",     "sxi",  "sxd",
                        "abw",  "cwk",  "pages", "key", "numbers", "fodt", "fods", "fodp", "fodg", "cdr",
                        "pmd",  "wmf",  "emf"}},
      {"postscript", true, {"ps", "eps", "xps", "oxps"}},
      {"diagrams", true, {"puml", "plantuml", "pu", "iuml", "wsd", "d2", "ditaa", "bob", "svgbob",
                          "pikchr", "nomnoml", "noml", "wavedrom", "vg", "vega", "vl", "vegalite", "dbml",
                          "er", "erd", "bytefield"}},
      {"markup", true, {"rst", "rest"}},
      {"databases", true, {"duckdb", "ddb"}},
      {"video", true, {"avi", "wmv", "flv", "mpg", "mpeg", "m2v", "ts",  "m2ts", "mts", "3gp",
                       "3g2", "vob", "asf", "rm",  "rmvb", "divx", "ogm", "f4v", "mxf", "dv",
                       "nut", "wma", "ape", "ac3", "dts",  "amr",  "aiff", "aif", "au",  "mka",
                       "wv",  "tta", "caf", "w64", "mp2",  "oga",  "spx",  "ra"}},
      {"pictures", true, {"heic", "heif", "xcf", "dpx", "cin", "fits", "fts", "sgi", "sun", "ras",
                          "xwd",  "pict", "pct", "miff", "wbmp", "dng", "cr2", "cr3", "crw", "nef",
                          "nrw",  "arw",  "srf", "sr2", "orf", "rw2", "raf", "pef", "srw", "x3f",
                          "erf",  "kdc",  "dcr", "mrw", "3fr", "iiq", "rwl"}},
      {"kicad", true, {"kicad_sch", "kicad_pcb"}},
      {"ebooks", true, {"mobi", "azw", "azw3", "fb2", "lit", "pdb"}},
      {"maps", true, {"gpkg", "shp", "geojson", "kml", "gpx"}},
      {"models", true, {"scad"}},
      {"other", false, {"one", "xps", "oxps", "chm", "pst", "ost", "mht", "mhtml", "hwp", "mdb", "accdb"}},
      {"transcripts", false, {"mp3", "m4a", "m4b", "aac", "wav", "flac", "ogg", "oga", "opus", "wma",
                              "aiff", "aif", "mp4", "m4v", "mov", "mkv", "webm", "avi"}},
      {"chess_engine", false, {"pgn", "epd", "fen"}},
      {"ocr", false, {"pdf"}},
      {"asciidoc", false, {"adoc", "asciidoc"}},
      {"drawio", false, {"drawio", "dio"}},
      {"viruses", false, {}},
  }};
  return kKinds;
}

}  // namespace

// "a.tar.GZ" gives "gz". The result is empty for "..", for a name without a dot, for one ending in
// a dot, for one whose only dot comes first, such as ".profile", and for an extension that is not
// valid UTF-8.
std::string file_extension_lowercase(std::string_view path) {
  const std::optional<std::string_view> name = last_component(path);
  if (!name || *name == "..") return {};
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view ext = name->substr(dot + 1);
  if (!is_valid_utf8(ext)) return {};
  return ascii_lower(ext);
}

// Makes the name valid UTF-8 for display and comparison, so it may differ from the bytes on disk
// and should not be used to open the file.
std::string file_name_text(std::string_view path) {
  const std::optional<std::string_view> name = last_component(path);
  if (!name || *name == "..") return {};
  std::string out;
  std::string_view rest = *name;
  while (!rest.empty()) {
    const std::size_t n = decode_utf8_at(rest, 0).length;
    // A length of 0 marks a byte that cannot be decoded. It becomes one U+FFFD and exactly one
    // byte is skipped, so the loop always moves on.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      rest.remove_prefix(1);
    } else {
      out += rest.substr(0, n);
      rest.remove_prefix(n);
    }
  }
  return out;
}

// This list is separate from the preview table, and a change to one does not reach the other:
// "mp4" counts here, yet preview_tool_kind_of has no answer for it.
bool is_video_or_audio_extension(std::string_view path) {
  const std::string ext = file_extension_lowercase(path);
  return one_of(ext, {"ts",   "rm",   "dv",   "au",   "wv",   "ra",   "mp4",  "mkv",  "mov",  "m4v",
                      "ogv",  "avi",  "wmv",  "flv",  "mpg",  "m2v",  "mts",  "3gp",  "3g2",  "vob",
                      "asf",  "ogm",  "f4v",  "mxf",  "nut",  "mp3",  "wav",  "ogg",  "m4a",  "aac",
                      "wma",  "ape",  "ac3",  "dts",  "amr",  "aif",  "mka",  "tta",  "caf",  "w64",
                      "mp2",  "oga",  "spx",  "webm", "mpeg", "m2ts", "rmvb", "divx", "flac", "opus",
                      "aiff"});
}

// Goes by the extension alone and is also separate from the preview table: "jpg" and "png" count
// here but have no preview tool kind.
bool is_image_extension_for_actions(std::string_view path) {
  const std::string ext = file_extension_lowercase(path);
  return one_of(ext, {"jpg",  "png",  "gif",  "bmp",  "tif",  "jxl",  "psd",  "tga",  "xcf",  "dpx",
                      "cin",  "fts",  "sgi",  "sun",  "ras",  "xwd",  "pct",  "dng",  "cr2",  "cr3",
                      "crw",  "nef",  "nrw",  "arw",  "srf",  "sr2",  "orf",  "rw2",  "raf",  "pef",
                      "srw",  "x3f",  "erf",  "kdc",  "dcr",  "mrw",  "3fr",  "iiq",  "rwl",  "jpeg",
                      "webp", "tiff", "avif", "heic", "heif", "fits", "pict", "miff", "wbmp"});
}

bool is_checksum_list(std::string_view path) {
  std::string name = file_name_text(path);
  // Upper case on both sides makes the test ignore ASCII case. The prefixes also accept endings,
  // as in "sha256sums.txt", and the suffixes accept names such as "disc.iso.sha256".
  std::transform(name.begin(), name.end(), name.begin(), ascii_upper);
  const std::string_view n = name;
  return n.starts_with("SHA256SUMS") || n.starts_with("SHA512SUMS") || n.starts_with("B3SUMS") ||
         n.ends_with(".SHA256") || n.ends_with(".SHA512") || n.ends_with(".B3");
}

bool is_kicad_file(std::string_view path) {
  return one_of(file_extension_lowercase(path), {"kicad_sch", "kicad_pcb"});
}

bool kicad_file_kind(KicadTarget target, std::string_view path) {
  switch (target) {
    case KicadTarget::Pdf:
    case KicadTarget::Svg: return is_kicad_file(path);
    case KicadTarget::Bom: return file_extension_lowercase(path) == "kicad_sch";
    case KicadTarget::Gerber: return file_extension_lowercase(path) == "kicad_pcb";
  }
  // Reached for a value that no case names. Without a default label, a compiler can warn when an
  // enumerator is left out of the switch.
  return false;
}

bool is_asciidoc_file(std::string_view path) {
  return one_of(file_extension_lowercase(path), {"adoc", "asciidoc"});
}

bool is_scad_file(std::string_view path) { return file_extension_lowercase(path) == "scad"; }

bool is_drawio_file(std::string_view path) {
  // ASCII lowering is enough: no letter outside ASCII lowers to one of the
  // letters of these endings.
  const std::string name = ascii_lower(file_name_text(path));
  // The whole name is tested because the extension of "plan.drawio.svg" is just "svg". Unlike the
  // extension tests, this also accepts a file named only ".drawio".
  return name.ends_with(".drawio") || name.ends_with(".dio") || name.ends_with(".drawio.svg") ||
         name.ends_with(".drawio.png");
}

bool is_vector_geodata(std::string_view path) {
  return one_of(file_extension_lowercase(path), {"shp", "kml", "gpx", "geojson", "gpkg"});
}

// Searches a TIFF directory at `offset` with `count` entries for one of four tag numbers. A count
// of 0 gives false.
bool has_geotiff_tag(std::span<const unsigned char> bytes, bool big_endian, std::uint32_t offset,
                     std::uint16_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries of 12 bytes follow a 2-byte count: with the directory at 8, the first is at 10 and
    // the second at 22. The sum is made in 64 bits because an offset near the 32-bit limit would
    // wrap around.
    const std::uint64_t at = std::uint64_t{offset} + 2 + 12 * std::uint64_t{i};
    // The directory may run past the bytes that were read; such entries are passed over.
    if (at + 2 > bytes.size()) continue;
    const std::uint16_t tag = read_u16(bytes, static_cast<std::size_t>(at), big_endian);
    if (tag == 33550 || tag == 33922 || tag == 34264 || tag == 34735) return true;
  }
  return false;
}

bool is_geotiff(std::string_view path) {
  if (!one_of(file_extension_lowercase(path), {"tiff", "tif"})) return false;
  // A pipe or device with a picture's name cannot hold up a menu: only a
  // regular file is read.
  const auto file = open_regular_file(std::string(path));
  // A file that cannot be opened is simply no GeoTIFF; no error is reported.
  if (!file) return false;
  constexpr std::size_t kMaxRead = 65'536;
  std::vector<unsigned char> bytes(kMaxRead);
  // A read error keeps what was read.
  const std::size_t got = read_file_at(*file, 0, reinterpret_cast<char*>(bytes.data()), kMaxRead);
  // Cuts off the unread rest of the buffer, so that the range checks against the size cover only
  // bytes from the file.
  bytes.resize(got);

  if (got < 4) return false;
  bool big_endian;
  // The first two bytes name the byte order, and the next two hold 42 written in that order.
  if (bytes[0] == 0x49 && bytes[1] == 0x49 && bytes[2] == 0x2A && bytes[3] == 0x00)
    big_endian = false;
  else if (bytes[0] == 0x4D && bytes[1] == 0x4D && bytes[2] == 0x00 && bytes[3] == 0x2A)
    big_endian = true;
  else
    return false;
  // The directory offset fills bytes 4 to 7, so read_u32 needs eight bytes.
  if (got < 8) return false;
  const std::uint32_t offset = read_u32(bytes, 4, big_endian);
  // A directory that starts beyond the bytes read counts as having no entries, which makes the
  // answer false.
  const std::uint16_t count =
      std::uint64_t{offset} + 2 <= got ? read_u16(bytes, offset, big_endian) : std::uint16_t{0};
  return has_geotiff_tag(bytes, big_endian, offset, count);
}

// The returned view points at a string literal in the table and stays valid after the call.
std::optional<std::string_view> preview_tool_kind_of(std::string_view path) {
  const std::string ext = file_extension_lowercase(path);
  if (ext.empty()) return std::nullopt;
  for (const PreviewKind& kind : preview_kinds()) {
    // An extension can also stand under a kind that does not preview: "wma" is in both video and
    // transcripts and gives video, while "pdf" gives nothing. Among the previewing kinds, the
    // first row that matches wins.
    if (!kind.previews) continue;
    if (std::find(kind.extensions.begin(), kind.extensions.end(), ext) != kind.extensions.end()) return kind.id;
  }
  return std::nullopt;
}

}  // namespace quendral
