// Fuzzes the picture facts: the input, saved under the name of the format
// its first byte picks, is described from its header (the TIFF directory
// walk, the Photoshop sections, the JPEG XL, Netpbm, TGA, HDR and OpenEXR
// headers and the whole-file readers). It ends, reads nothing past what it
// read, and facts, when there are any, begin with the format.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/pictures/picture_facts.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  static const char* const kNames[] = {"p.tif", "p.psd", "p.jxl", "p.ppm", "p.tga", "p.hdr", "p.exr", "p.dds",
                                       "p.ff",  "p.qoi", "p.iff", "p.pcx", "p.xpm", "p.xbm"};
  if (size == 0) return 0;
  const std::string path =
      (fuzz_folder("picture-facts") / kNames[data[0] % (sizeof kNames / sizeof kNames[0])]).string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
  }
  const auto facts = picture_facts(path);
  if (facts && (facts->empty() || (*facts)[0].label.key != "facts.format")) std::abort();
  ::unlink(path.c_str());
  return 0;
}
