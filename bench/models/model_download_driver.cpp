// One model file fetched through download_model_files from the hub named by
// QUENDRAL_MODEL_HUB, as a command of its own for bench/model_download.sh.
//
//   quendral_model_download_driver FOLDER REPOSITORY REVISION NAME SHA256 SIZE
//
// The file is fetched from <hub>/REPOSITORY/resolve/REVISION/NAME into
// FOLDER/NAME, checked by SIZE and SHA256; exit 0 once it has its name.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/models/model_download.h"

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc != 7) {
    std::fputs("usage: quendral_model_download_driver FOLDER REPOSITORY REVISION NAME SHA256 SIZE\n", stderr);
    return 2;
  }
  const ModelFile file{argv[2], argv[3], argv[4], argv[5], std::strtoull(argv[6], nullptr, 10)};
  DownloadProgress progress;
  if (Status done = download_model_files(argv[1], {&file, 1}, progress); !done) {
    std::fprintf(stderr, "quendral_model_download_driver: %s\n", done.error().debug_text().c_str());
    return 1;
  }
  return 0;
}
