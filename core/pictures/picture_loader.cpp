/*
 * Turns a picture file into RGBA pixels by one of two roads. When the name and the first bytes
 * agree on a format, the file is read whole and goes either to a decoder of the program's own or
 * to the pictures module. Otherwise the content alone decides: icons go to their own decoder,
 * which is handed a way back into the module for the PNGs inside them, and the rest goes to the
 * module under the kind its signature gives. Failures of reading or decoding travel back as Error
 * values.
 */
#include "core/pictures/picture_loader.h"

#include <optional>
#include <string_view>
#include <thread>

#include "core/pictures/dds_decoder.h"
#include "core/pictures/ico_decoder.h"
#include "core/pictures/iff_decoder.h"
#include "core/pictures/pcx_decoder.h"
#include "core/pictures/psd_decoder.h"
#include "core/pictures/xpm_decoder.h"
#include "core/pictures/loaded_pictures_module.h"
#include "core/platform/page_prefault.h"

namespace quendral {
namespace {

// The substr is cut at the end of `bytes`, so input shorter than the prefix compares unequal and
// is never read past its end.
bool begins(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// The module's kind of the picture in `bytes`, told by its first bytes alone;
// 0 when none is recognised.
int kind_by_content(std::string_view b) {
  if (begins(b, "\x89PNG\r\n\x1a\n")) return QUENDRAL_PICTURE_PNG;
  if (begins(b, "\xff\xd8\xff")) return QUENDRAL_PICTURE_JPEG;
  if (begins(b, "GIF87a") || begins(b, "GIF89a")) return QUENDRAL_PICTURE_GIF;
  // RIFF is a container that other kinds of file share, so the form name at byte 8, after the size
  // field, must match too. The length is tested first because substr throws when its start lies
  // past the end.
  if (b.size() >= 12 && begins(b, "RIFF") && b.substr(8, 4) == "WEBP") return QUENDRAL_PICTURE_WEBP;
  if (begins(b, "BM")) return QUENDRAL_PICTURE_BMP;
  if (has_picture_signature(PictureFormat::Tiff, b)) return QUENDRAL_PICTURE_TIFF;
  if (has_picture_signature(PictureFormat::Hdr, b)) return QUENDRAL_PICTURE_HDR;
  if (has_picture_signature(PictureFormat::Qoi, b)) return QUENDRAL_PICTURE_QOI;
  if (has_picture_signature(PictureFormat::OpenExr, b)) return QUENDRAL_PICTURE_OPENEXR;
  if (has_picture_signature(PictureFormat::JpegXl, b)) return QUENDRAL_PICTURE_JPEG_XL;
  if (has_picture_signature(PictureFormat::Farbfeld, b)) return QUENDRAL_PICTURE_FARBFELD;
  if (begins(b, "P7\n")) return QUENDRAL_PICTURE_PAM;
  // The third byte only has to exist, its value is not looked at. "P7" lies outside the digit
  // range, so without a newline after it such a file ends at 0.
  if (b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6') return QUENDRAL_PICTURE_PNM;
  return 0;
}

// Dds, Pcx, Iff, Psd, Xpm and Xbm would fall to 0 here, but decode_own takes those six itself
// before it asks for a kind.
int kind_of_format(PictureFormat format, std::string_view bytes) {
  switch (format) {
    // One promised format covers two module kinds, and only the bytes tell them apart.
    case PictureFormat::Pnm: return begins(bytes, "P7") ? QUENDRAL_PICTURE_PAM : QUENDRAL_PICTURE_PNM;
    case PictureFormat::Qoi: return QUENDRAL_PICTURE_QOI;
    case PictureFormat::Farbfeld: return QUENDRAL_PICTURE_FARBFELD;
    case PictureFormat::Tga: return QUENDRAL_PICTURE_TGA;
    case PictureFormat::Hdr: return QUENDRAL_PICTURE_HDR;
    case PictureFormat::Tiff: return QUENDRAL_PICTURE_TIFF;
    case PictureFormat::OpenExr: return QUENDRAL_PICTURE_OPENEXR;
    case PictureFormat::JpegXl: return QUENDRAL_PICTURE_JPEG_XL;
    default: return 0;
  }
}

struct ModuleFailure {
  std::string text;
};

// The size, then the pixels, of the picture in `bytes` of the module's `kind`.
// `as_why` wraps a decoder's words in the unreadable message; without it
// they stand alone.
Result<RgbaPicture> decode_by_module(std::string_view bytes, int kind, bool as_why) {
  const auto failed = [&](const char* words) -> Error {
    return as_why ? unreadable_message(words) : Error::message(Message::as_is(words));
  };
  const PicturesModule* m = pictures_module();
  if (kind == 0) return failed("the format of this picture is not known");
  if (m == nullptr || m->knows(kind) == 0) return failed("no decoder for this kind of picture");
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  // Zero-filled, so that a failure that writes no words still leaves a terminated string for
  // failed().
  char error[256] = {};
  std::uint32_t width = 0, height = 0;
  // The dimensions are asked for before any decoding, so that an oversized picture is refused
  // before its pixel buffer is allocated.
  if (m->size(data, bytes.size(), kind, &width, &height, error, sizeof error) == 0) return failed(error);
  if (Status size = check_picture_size(width, height); !size) return std::move(size).error();
  RgbaPicture out = blank_picture(width, height, 0);
  // The decoder writes from the top while another thread maps the pages.
  const PagePrefault prefault(out.rgba.data(), out.rgba.size());
  if (m->decode(data, bytes.size(), kind, width, height, kPictureMemoryLimit, out.rgba.data(), error, sizeof error) ==
      0)
    return failed(error);
  return out;
}

// A PNG inside an icon.
Result<RgbaPicture> decode_png_in_icon(std::string_view bytes) { return decode_by_module(bytes, QUENDRAL_PICTURE_PNG, true); }

// Whatever the program does not decode itself goes to the module, with its words wrapped in the
// unreadable message.
Result<RgbaPicture> decode_own(std::string_view bytes, PictureFormat format) {
  switch (format) {
    case PictureFormat::Dds: return decode_dds(bytes);
    case PictureFormat::Pcx: return decode_pcx(bytes);
    case PictureFormat::Iff: return decode_iff(bytes);
    case PictureFormat::Psd: return decode_psd(bytes);
    case PictureFormat::Xpm: return decode_xpm(bytes);
    case PictureFormat::Xbm: return decode_xbm(bytes);
    default: return decode_by_module(bytes, kind_of_format(format, bytes), true);
  }
}

}  // namespace

// Nothing here compares the bytes with `format`; the caller answers for the choice.
Result<RgbaPicture> decode_picture_as(const std::string& path, PictureFormat format) {
  Result<PictureFileBytes> bytes = read_picture_file(path);
  if (!bytes) return std::move(bytes).error();
  return decode_own(*bytes, format);
}

Result<RgbaPicture> load_picture(const std::string& path) {
  if (sniff_picture_format(path)) {
    // The second answer is the one used. A file that no longer matches by then ends in an error
    // and does not fall through to the road by content.
    const std::optional<PictureFormat> again = sniff_picture_format(path);
    if (!again) return Error::message("pictures.not_this");
    return decode_picture_as(path, *again);
  }
  Result<PictureFileBytes> bytes = [&] {
    // By content the pictures module decodes: its libraries load on a
    // thread of their own while the file is read.
    std::jthread opening;
    // The jthread joins when the lambda returns, so decoding starts only after both the read and
    // the opening have ended. Once the module has been tried, no thread is started.
    if (!pictures_module_tried()) opening = std::jthread([] { pictures_module(); });
    return read_picture_file(path);
  }();
  if (!bytes) return std::move(bytes).error();
  // Icons are taken out first because kind_by_content has no answer for them.
  if (is_ico(*bytes)) return decode_ico(*bytes, decode_png_in_icon);
  return decode_by_module(*bytes, kind_by_content(*bytes), false);
}

}  // namespace quendral
