// The properties job on one item, as the properties dialog gets it: prints
// the size row's figures (bytes and files), so that bench/properties.sh can
// time it next to `du -sb` on the same folder.
//
//   quendral_properties_driver PATH

#include <cstdio>

#include "app/shell/properties_job.h"

using namespace quendral;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quendral_properties_driver PATH\n");
    return 2;
  }
  PropertiesEvent event = read_item_properties(argv[1]);
  const auto* p = std::get_if<ItemProperties>(&event);
  if (p == nullptr) {
    std::fprintf(stderr, "%s\n", std::get<PropertiesFailure>(event).error.c_str());
    return 1;
  }
  std::printf("%llu bytes in %llu files\n", static_cast<unsigned long long>(p->size.value_or(0)),
              static_cast<unsigned long long>(p->file_count));
  return 0;
}
