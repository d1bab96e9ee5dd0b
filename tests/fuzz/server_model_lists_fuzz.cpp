// Fuzzes the readers of the model servers' lists. The first byte picks the
// kind: a Lemonade or LM Studio "data" array, an Ollama "/api/tags" entry
// with the "/api/show" answer that follows it, an OpenAI-style model with
// the status of its two test requests, or the parameter size of Ollama's
// details. The rest is the list's JSON, then, after a NUL, the server's
// answer. No reader may throw or stop the program; every model keeps its
// list's name and is listed at most once per entry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/meaning/servers/server_model_lists.h"
#include "core/platform/http_post.h"
#include "tests/fuzz/server_answers_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size == 0) return 0;
  const std::uint8_t kind = data[0] % 5;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string_view list_text = rest.substr(0, nul);
  server_answer_stub().body = nul == std::string_view::npos ? std::string() : std::string(rest.substr(nul + 1));
  server_answer_stub().status = 200 + 200 * (data[0] >> 6);  // 200, 400, 600, 800

  if (kind == 4) {
    const auto billions = parse_parameter_size(list_text);
    if (billions && !(*billions > 0)) std::abort();
    return 0;
  }
  const nlohmann::json list = nlohmann::json::parse(list_text, nullptr, false);
  if (list.is_discarded()) return 0;
  (void)model_context_length(list);
  (void)model_capabilities(list);
  const HttpClient client("quendral/fuzz", std::chrono::milliseconds(100));
  switch (kind) {
    case 0:
    case 1: {
      const auto models = kind == 0 ? read_lemonade_models(list) : read_lmstudio_models(list);
      if (models.size() > (list.is_array() ? list.size() : 0)) std::abort();
      break;
    }
    case 2: {
      const ServerModel model = describe_ollama_model(client, "http://127.0.0.1:1", "m", list);
      if (model.name != "m") std::abort();
      if (model.params_billions && !(*model.params_billions > 0)) std::abort();
      break;
    }
    default: {
      const ServerModel model = test_openai_model(client, "http://127.0.0.1:1", std::nullopt, "m", model_context_length(list));
      if (model.name != "m") std::abort();
      break;
    }
  }
  return 0;
}
