#pragma once
// A model pulled into Ollama, its streamed progress read into a
// DownloadProgress: "total" and "completed" of each line, an "error" line
// ending the pull, a cancel ending it between lines. And a model pulled
// into Lemonade, which reports no progress.

#include <string>

#include "core/base/result.h"

namespace quendral {

struct DownloadProgress;

// `url` is Ollama's base address (empty: the usual one here). Fails with
// the HTTP client's words, the server's "error" text, or "cancelled".
Status pull_model(const std::string& url, const std::string& model, DownloadProgress& progress);

// POSTs {"model_name": model} to `url` + "/pull" and waits for the answer
// (10 s to connect, no other limit). Fails with the address (without
// credentials) and the HTTP client's words when it cannot be asked, or with
// the server's own error text for a status of 400 and above.
Status pull_lemonade_model(const std::string& url, const std::string& model);

}  // namespace quendral
