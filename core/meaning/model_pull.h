#pragma once
// A model pulled into Ollama, its streamed progress read into a
// DownloadProgress: "total" and "completed" of each line, an "error" line
// ending the pull, a cancel ending it between lines.

#include <string>

#include "core/base/result.h"

namespace quendral {

struct DownloadProgress;

// `url` is Ollama's base address (empty: the usual one here). Fails with
// the HTTP client's words, the server's "error" text, or "cancelled".
Status pull_model(const std::string& url, const std::string& model, DownloadProgress& progress);

}  // namespace quendral
