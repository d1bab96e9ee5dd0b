/*
 * Decides a picture's format from its extension and then confirms it by the file's first bytes.
 * The name picks the format and the signature can only accept or refuse it, so a PNG renamed to
 * .tif is refused, not recognised as something else. sniff_picture_format joins the two steps;
 * has_picture_signature can also be given a longer head by a caller that has one.
 */
#include "core/pictures/picture_format.h"

#include <string_view>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

struct ExtensionRow {
  std::string_view extension;
  PictureFormat format;
};

// Extensions must be in lower case here, since the name's is lowered before the comparison.
constexpr ExtensionRow kExtensions[] = {
    {"ppm", PictureFormat::Pnm},      {"pgm", PictureFormat::Pnm},     {"pbm", PictureFormat::Pnm},
    {"pnm", PictureFormat::Pnm},      {"pam", PictureFormat::Pnm},     {"tif", PictureFormat::Tiff},
    {"tiff", PictureFormat::Tiff},    {"tga", PictureFormat::Tga},     {"dds", PictureFormat::Dds},
    {"hdr", PictureFormat::Hdr},      {"exr", PictureFormat::OpenExr}, {"ff", PictureFormat::Farbfeld},
    {"qoi", PictureFormat::Qoi},      {"jxl", PictureFormat::JpegXl},  {"iff", PictureFormat::Iff},
    {"lbm", PictureFormat::Iff},      {"ilbm", PictureFormat::Iff},    {"pcx", PictureFormat::Pcx},
    {"xpm", PictureFormat::Xpm},      {"xbm", PictureFormat::Xbm},     {"psd", PictureFormat::Psd},
    {"psb", PictureFormat::Psd},
};

// A head shorter than the prefix compares unequal, so callers need no length check.
bool starts(std::string_view head, std::string_view prefix) { return head.substr(0, prefix.size()) == prefix; }

}  // namespace

std::optional<PictureFormat> picture_format_of(const std::string& path) {
  std::string_view name = path;
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Names such as ".tif" are hidden files without an extension.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  const std::string lower = ascii_lower(extension);
  for (const ExtensionRow& row : kExtensions)
    if (row.extension == lower) return row.format;
  return std::nullopt;
}

bool has_picture_signature(PictureFormat format, std::string_view head) {
  const std::size_t n = head.size();
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  switch (format) {
    case PictureFormat::Pnm: return n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7';
    case PictureFormat::Tiff:
      // The lengths are explicit because a plain literal would end at its zero byte. '*' is 42,
      // classic TIFF, and '+' is 43, BigTIFF, in either byte order.
      return starts(head, std::string_view("II*\0", 4)) || starts(head, std::string_view("MM\0*", 4)) ||
             starts(head, std::string_view("II+\0", 4)) || starts(head, std::string_view("MM\0+", 4));
    // TGA has no magic at its start, so the test is just for the 18 bytes of its fixed header.
    case PictureFormat::Tga: return n >= 18;
    case PictureFormat::Dds: return starts(head, "DDS ");
    case PictureFormat::Hdr: return starts(head, "#?RADIANCE") || starts(head, "#?RGBE");
    case PictureFormat::OpenExr: return starts(head, "\x76\x2f\x31\x01");
    case PictureFormat::Farbfeld: return starts(head, "farbfeld");
    case PictureFormat::Qoi: return starts(head, "qoif");
    case PictureFormat::JpegXl:
      // Either a bare codestream or the signature box of the container.
      return starts(head, "\xff\x0a") || starts(head, std::string_view("\0\0\0\x0cJXL \r\n\x87\n", 12));
    case PictureFormat::Iff:
      // Bytes 4 to 7 hold the form's length, so its type is read at 8; the size test comes first
      // because substr throws when it starts past the end.
      return n >= 12 && starts(head, "FORM") && (head.substr(8, 4) == "ILBM" || head.substr(8, 4) == "PBM ");
    case PictureFormat::Pcx:
      return n >= 4 && byte(0) == 0x0a && byte(2) == 1 &&
             (byte(3) == 1 || byte(3) == 2 || byte(3) == 4 || byte(3) == 8);
    case PictureFormat::Xpm: {
      // The words may stand anywhere in the head, after a comment for instance, but within the
      // bytes given: 64 when sniffing.
      const std::string text = to_valid_utf8(head);
      return text.find("XPM") != std::string::npos || text.find("static char") != std::string::npos;
    }
    case PictureFormat::Xbm: {
      std::size_t at = 0;
      while (at < n && (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\f' || head[at] == '\r'))
        ++at;
      // For a head of nothing but white space `at` equals its size, which substr accepts, giving
      // an empty text that does not match.
      return starts(head.substr(at), "#define");
    }
    case PictureFormat::Psd: return starts(head, "8BPS");
  }
  return false;
}

std::optional<PictureFormat> sniff_picture_format(const std::string& path) {
  const std::optional<PictureFormat> named = picture_format_of(path);
  if (!named) return std::nullopt;
  const std::optional<RegularFile> file = open_regular_file(path);
  if (!file) return std::nullopt;
  // Enough for the fixed signatures above, the longest need being TGA's 18 bytes.
  char head[64];
  const std::size_t n = read_file_at(*file, 0, head, sizeof head);
  // Only the `n` bytes really read are passed on, as the rest of the buffer is not initialised.
  if (!has_picture_signature(*named, std::string_view(head, n))) return std::nullopt;
  return named;
}

}  // namespace quendral
