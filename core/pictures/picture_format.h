#pragma once
// The picture formats a file's name promises (by its extension), and that
// promise confirmed by the file's first bytes.

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

enum class PictureFormat { Pnm, Tiff, Tga, Dds, Hdr, OpenExr, Farbfeld, Qoi, JpegXl, Iff, Pcx, Xpm, Xbm, Psd };

// The format the name's extension names (compared without ASCII case), or
// none: other extensions, names without one and hidden names take the road
// by content.
std::optional<PictureFormat> picture_format_of(const std::string& path);

// picture_format_of, kept only when the file's first 64 bytes carry that
// format's signature. The file is opened without waiting and only a regular
// file is read; what cannot be read gives none.
std::optional<PictureFormat> sniff_picture_format(const std::string& path);

// Whether `head` (a file's first bytes) carries the signature of `format`.
bool has_picture_signature(PictureFormat format, std::string_view head);

}  // namespace quendral
