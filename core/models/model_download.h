#pragma once
// Fetching pinned model files from the model hub into one folder: every
// file checked by size and SHA-256 before it takes its name, progress
// readable and a cancel possible from another thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/models/builtin_models.h"

namespace quendral {

// Shared between the downloading thread and whoever shows progress or
// cancels.
struct DownloadProgress {
  std::atomic<std::uint64_t> done{0};   // files found complete plus bytes received
  std::atomic<std::uint64_t> total{0};  // 0 while unknown
  std::atomic<bool> cancel{false};
};

// The hub's origin: QUENDRAL_MODEL_HUB when set (https, or http on a
// loopback host), else the public hub over https. A value of another form
// is refused.
Result<std::string> model_hub_origin();

// Downloads `files` in order into `folder` (made when missing). A file
// already there with its size is kept unread. Each attempt writes to a
// temporary name of its own, created exclusively, and renames it to the
// target only once its size and digest match; ".part" files that earlier
// runs left behind are removed. Blocks; run it on a thread of its own.
Status download_model_files(const std::filesystem::path& folder, std::span<const ModelFile> files,
                            DownloadProgress& progress);

// A failed request: "<host>: <the HTTP client's words>".
Error download_error(std::string_view host, std::string_view why);

}  // namespace quendral
