#include "core/platform/tool_packages.h"

#include <sys/stat.h>

#include <array>
#include <utility>

namespace quendral {

namespace {

bool runs_on_debian_family() {
  struct stat st {};
  return ::stat("/etc/debian_version", &st) == 0;
}

// Install key -> Debian package. Keys without a Debian package (typst,
// lazygit, nerd-font, kicad-cli; magick, whose Debian package is
// ImageMagick 6 without the "magick" command) are left out.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kDebianPackages{{
    {"7z", "7zip"},
    {"gs", "ghostscript"},
    {"tig", "tig"},
    {"latex", "texlive-full"},
    {"ffmpeg", "ffmpeg"},
    {"pandoc", "pandoc"},
    {"soffice", "libreoffice"},
    {"calibre", "calibre"},
    {"pdftoppm", "poppler-utils"},
    {"plantuml", "plantuml"},
    {"gdalinfo", "gdal-bin"},
    {"openscad", "openscad"},
    {"gst-good", "gstreamer1.0-plugins-good"},
    {"cjk-font", "fonts-noto-cjk"},
    {"tesseract", "tesseract-ocr"},
    {"stockfish", "stockfish"},
    {"ocrmypdf", "ocrmypdf"},
    {"asciidoctor-pdf", "ruby-asciidoctor-pdf"},
}};

}  // namespace

std::optional<std::string> tool_package_names(std::string_view tool) {
  for (const auto& [key, package] : kDebianPackages)
    if (key == tool) return runs_on_debian_family() ? std::optional<std::string>("sudo apt install " + std::string(package)) : std::nullopt;
  return std::nullopt;
}

}  // namespace quendral
