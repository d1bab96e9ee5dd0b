#include "core/config/preview_config.h"

namespace quendral {

// Each reference names a tag and pins a sha256 digest. The digests here are
// stand-ins (the sha256 of the reference text) until each image's published
// build is pinned; replace tag and digest together when an image moves on.
// `ghostscript` shares the OCRmyPDF image, which carries Ghostscript, so one
// pull serves both.
const std::map<std::string, std::string>& pinned_preview_images() {
  static const std::map<std::string, std::string> images{
      {"latex", "docker.io/texlive/texlive:latest@sha256:c16fd6dd029a9fa43e546aeac32b0552b349d22f603ab9565f6a7237e7d1f2ea"},
      {"typst", "ghcr.io/typst/typst:latest@sha256:41e2b01e81348afe670f25a6acba0bd620abf51dd17387e3c80dd1ba1578a14e"},
      {"libreoffice", "docker.io/gotenberg/gotenberg:8-libreoffice@sha256:fb0c43e01a0480bc074ce1ac0d851d6a2827869e66865ca3e1601d96849efa85"},
      {"ghostscript", "docker.io/jbarlow83/ocrmypdf-alpine:latest@sha256:0a452f80dc21c80bedfa3b531be1ac854786f8f1050ea9fb9f471d50fe38820c"},
      {"gxps", ""},
      {"plantuml", "docker.io/plantuml/plantuml:latest@sha256:f62c10a3c2b23cca74ee74b24a3fb7e4de6d75d7557a1d573f8cdcb52059d773"},
      {"kroki", "docker.io/yuzutech/kroki:latest@sha256:2892930d1e706a60233d6f664dfca91298543e572209dae57fce8b41e26a0c4e"},
      {"pandoc", "docker.io/pandoc/core:latest@sha256:23d48d6f902af84f1b07e24da0069fb514f4ab667ebb6a7c6bd924e2fa14bcf7"},
      {"duckdb", "ghcr.io/quendral/quendral-duckdb:latest@sha256:a3684ebb13566e0f5ebd3c242ee53bb07812c2fd8aed1518b89aa9209f871fa9"},
      {"ffmpeg", "docker.io/mwader/static-ffmpeg:latest@sha256:257cdef567f36ca8760763c784fd274a780f245cb6e36d8fb5dd22685ad7d799"},
      {"imagemagick", "ghcr.io/quendral/quendral-imagemagick:latest@sha256:37f6e15bcf8e30fc354e0647efb12a1a76623779f47918a00f1c8cea5b5db45a"},
      {"gdal", "ghcr.io/osgeo/gdal:alpine-small-3.13.3@sha256:b70b33c658fe9f409b6755bfbac3c3524305e01b96a0553f58147cb3d9e6d49f"},
      {"openscad", "docker.io/openscad/openscad:trixie.2026-10-19@sha256:582aefed935a0324e50de00de0c167d688bed08715b4d21ddc2473f07253f013"},
      {"calibre", "docker.io/linuxserver/calibre:9.16.0@sha256:54f0786bbaf83b7e9a9ea81cee22ba785083fbb2ef43b321bfb960d1aca97322"},
      {"kicad", "docker.io/kicad/kicad:9.0.9@sha256:6e4b29f8b1fc5f7f8af03649c1701bb569325cfb2853f8693f59981a6ba9e0df"},
      {"whisper", "ghcr.io/ggml-org/whisper.cpp:main@sha256:4f78d01d35610ea87e1f047fbc4e4e06438449fa6f37676aef325f7ec9be4640"},
      {"tika", "docker.io/apache/tika:4.1.0@sha256:5394e8815e71d32d869dcd5e7f68819fb1e57a3aa31ca1bb903c65d2f8f80527"},
      {"ocrmypdf", "docker.io/jbarlow83/ocrmypdf-alpine:latest@sha256:0a452f80dc21c80bedfa3b531be1ac854786f8f1050ea9fb9f471d50fe38820c"},
      {"stockfish", "ghcr.io/quendral/quendral-stockfish:latest@sha256:09755c3382e9081971289900d117ae5f758ca1bcc452bfb67e6eb7cc4ecc0356"},
      {"asciidoctor", "docker.io/asciidoctor/docker-asciidoctor:latest@sha256:9c36eee82e1d30562ba0e39fdcd3b6cb44c87b3adc2a15dacb2eaab9e68aaf50"},
      {"drawio", "docker.io/rlespinasse/drawio-desktop-headless:latest@sha256:b3bfed037ae2cd3cda22208000e09d629df3e758cf4648aadc40d57f24ce43c4"},
      {"clamav", "docker.io/clamav/clamav-debian:1.5_base@sha256:581f05d33c1715ca7284da2b98ac9e4708ca01129828298af6f69e639670060c"},
  };
  return images;
}

PreviewConfig default_preview_config() { return PreviewConfig{}; }

void complete_preview_images(std::map<std::string, std::string>& images) {
  for (const auto& [key, reference] : pinned_preview_images()) images.try_emplace(key, reference);
}

}  // namespace quendral
