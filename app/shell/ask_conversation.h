#pragma once
// The Ask conversation of the find dialog, kept by the App while the dialog
// asks: every question with what its job reported, the stop flag of the
// question that runs, the Ask model last checked with what the check
// found, and libcurl held open while a question can be typed.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/stop.h"

namespace quendral {

struct AskExchange {
  std::string question;
  std::vector<std::filesystem::path> sources;  // in the order of their numbers [1], [2] …
  std::vector<std::uint64_t> similar;          // similar files each source stands for
  std::string summary;                         // what was read for the answer
  std::string answer;                          // grows piece by piece
  std::optional<std::string> error;            // why the answer failed
};

class HttpClient;

// A chat client opened on a worker thread while the dialog can ask: it keeps
// libcurl open until its last holder lets it go.
struct OpenChatClient {
  std::shared_ptr<HttpClient> client;  // set once, by the worker
};

struct AskConversation {
  std::vector<AskExchange> exchanges;  // oldest first
  StopFlag stop;                       // of the question asked last
  std::optional<std::string> model_checked;
  std::optional<std::string> model_problem;
  std::shared_ptr<OpenChatClient> open_client;  // while the dialog asks a model server
};

}  // namespace quendral
