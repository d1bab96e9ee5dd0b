/*
 * Keeps a constant table of container images by engine and answers questions about it. Both
 * lookups by name go through the same linear search, which yields a pointer into the table or
 * null. One then insists on a digest and builds a new string, while the other is content with the
 * tag and hands out a view. The table never changes at run time, so spans and views into it stay
 * valid.
 */
#include "core/config/pinned_images.h"

#include <array>

namespace quendral {
namespace {

// scripts/pin-images.sh writes each row's digest in place; keep one row a
// line in this form. `ghostscript` shares the OCRmyPDF image, which carries
// Ghostscript, so one pull serves both.
constexpr std::array<PinnedImage, 22> kImages{{
    {"latex", "docker.io/texlive/texlive:latest", "", 2800, 5900},
    {"typst", "ghcr.io/typst/typst:latest", "", 29, 65},
    {"libreoffice", "docker.io/gotenberg/gotenberg:8-libreoffice", "", 440, 1030},
    {"ghostscript", "docker.io/jbarlow83/ocrmypdf-alpine:latest", "", 310, 850},
    {"gxps", "", "", 0, 0},
    {"plantuml", "docker.io/plantuml/plantuml:latest", "", 141, 353},
    {"kroki", "docker.io/yuzutech/kroki:latest", "", 1200, 2830},
    {"pandoc", "docker.io/pandoc/core:latest", "", 57, 246},
    {"duckdb", "ghcr.io/quendral/quendral-duckdb:latest", "", 25, 76},
    {"ffmpeg", "docker.io/mwader/static-ffmpeg:latest", "", 126, 315},
    {"imagemagick", "ghcr.io/quendral/quendral-imagemagick:latest", "", 21, 52},
    {"gdal", "ghcr.io/osgeo/gdal:alpine-small-3.13.3", "", 40, 98},
    {"openscad", "docker.io/openscad/openscad:trixie.2026-10-19", "", 241, 635},
    {"calibre", "docker.io/linuxserver/calibre:9.16.0", "", 1300, 3640},
    {"kicad", "docker.io/kicad/kicad:9.0.9", "", 476, 1710},
    {"whisper", "ghcr.io/ggml-org/whisper.cpp:main", "", 505, 1140},
    {"tika", "docker.io/apache/tika:4.1.0", "", 190, 440},
    {"ocrmypdf", "docker.io/jbarlow83/ocrmypdf-alpine:latest", "", 310, 850},
    {"stockfish", "ghcr.io/quendral/quendral-stockfish:latest", "", 70, 80},
    {"asciidoctor", "docker.io/asciidoctor/docker-asciidoctor:latest", "", 665, 1500},
    {"drawio", "docker.io/rlespinasse/drawio-desktop-headless:latest", "", 560, 1310},
    {"clamav", "docker.io/clamav/clamav-debian:1.5_base", "", 80, 240},
}};

// The match is exact and case-sensitive. Only `engine` is compared, so two rows may share one
// reference, as ghostscript and ocrmypdf do.
const PinnedImage* row_of(std::string_view engine) {
  for (const PinnedImage& image : kImages)
    if (image.engine == engine) return &image;
  return nullptr;
}

}  // namespace

std::span<const PinnedImage> pinned_images() { return kImages; }

std::optional<std::string> pinned_reference(std::string_view engine) {
  const PinnedImage* image = row_of(engine);
  // The null test must come first, as the other two read through the pointer.
  if (!image || image->reference.empty() || image->digest.empty()) return std::nullopt;
  // The tag stays in for readers; with both present, the digest decides which image is pulled.
  return std::string(image->reference) + "@sha256:" + std::string(image->digest);
}

std::string_view builtin_image_tag(std::string_view engine) {
  const PinnedImage* image = row_of(engine);
  // An unknown engine and a row without an image both give an empty view, so callers cannot tell
  // them apart.
  return image ? image->reference : std::string_view();
}

}  // namespace quendral
