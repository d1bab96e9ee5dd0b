#pragma once
// The built-in chat model loaded for the processor: its files measured
// against their pinned sizes, the GGUF read into the Qwen3 decoder, the
// tokenizer read from tokenizer.json beside it. And the per-process record
// of which model is loaded, which the helper's status carries.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/models/bpe_tokenizer.h"
#include "core/models/builtin_models.h"
#include "core/models/qwen3_model.h"

namespace quendral {

struct LoadedChatModel {
  Qwen3Model weights;
  BpeTokenizer tokenizer;
  std::chrono::steady_clock::time_point last_used;
  std::string_view model_id;
  bool on_graphics_device = false;
};

// Errors: "ask.builtin_missing" {model: the display name} when a file is
// missing or of another size (every file is measured before any is opened);
// otherwise the words of the system, the reader, the decoder or the
// tokenizer, as they stand.
Result<std::unique_ptr<LoadedChatModel>> load_chat_model(const BuiltinModel& model);

struct ChatInfo {
  std::string model_id;
  bool on_graphics_device = false;
};
// Sets the record from the loaded model, or to none.
void publish_chat_info(const LoadedChatModel* model);
std::optional<ChatInfo> loaded_chat_info();

}  // namespace quendral
