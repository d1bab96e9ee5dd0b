#pragma once
// What the notices learn from the shared look for model servers: the advice
// to install Ollama for an unused graphics card, and the speed advice of
// the search settings. Never waits: without a look yet, nothing.

namespace quendral {

struct NoticeProbes;

void add_model_server_probes(NoticeProbes& probes);

}  // namespace quendral
