// The virus scan from listing to outcome, as the scan job runs it, for
// bench/viruses.sh: `quendral_virus_scan_driver FOLDER` scans FOLDER with
// the container runtime found on PATH ("podman") and prints what it read and
// found. The database is the cache folder's, as the program keeps it.

#include <cstdio>
#include <filesystem>

#include "core/base/stop.h"
#include "core/config/preview_config.h"
#include "core/tools/virus_scan.h"

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  PreviewConfig preview = default_preview_config();
  preview.virus_scan = true;
  preview.container = "podman";
  // Named as a user names it under [preview.images] while no digest is
  // pinned; the bench's stand-in runtime answers for any name.
  preview.images["clamav"] = "docker.io/clamav/clamav-debian:1.5_base";
  StopFlag stop;
  VirusScanSinks sinks;
  sinks.progress = [](const Message&) {};
  Result<VirusScanOutcome> outcome = run_virus_scan(preview, {std::filesystem::path(argv[1])}, stop, sinks);
  if (!outcome) {
    std::fprintf(stderr, "the scan failed: %s\n", outcome.error().debug_text().c_str());
    return 1;
  }
  std::printf("listed %llu scanned %llu found %zu unread %llu\n", static_cast<unsigned long long>(outcome->listed),
              static_cast<unsigned long long>(outcome->scanned), outcome->found.size(),
              static_cast<unsigned long long>(outcome->unread_count));
  return 0;
}
