/*
 * Brings a built-in model from its cache folder into memory: files measured, GGUF header read,
 * weights built, tokenizer parsed, with the first failure ending the load. Beside that it keeps
 * one process-wide record of the loaded model, guarded by a mutex. Loading does not touch the
 * record; it changes only through publish_chat_info.
 */
#include "core/models/chat_model.h"

#include <mutex>

#include "core/platform/regular_file.h"

namespace quendral {
namespace {

Error reader_error(std::string text) { return Error::message(Message::as_is(std::move(text))); }

std::mutex& chat_info_lock() {
  static std::mutex lock;
  return lock;
}
std::optional<ChatInfo>& chat_info() {
  static std::optional<ChatInfo> info;
  return info;
}

}  // namespace

Result<std::unique_ptr<LoadedChatModel>> load_chat_model(const BuiltinModel& model) {
  const Error missing = Error::message("ask.builtin_missing", {{"model", std::string(model.display_name)}});
  const std::optional<std::filesystem::path> folder = models_dir(model);
  // Measuring all files first makes a partial download end in the "missing" message, not in a
  // reader's error about cut-off weights.
  if (!folder || model.files.size() < 2 || !model_files_complete(*folder, model.files)) return missing;

  auto file = open_regular((*folder / std::string(model.files.front().name)).string());
  if (!file) return file.error();
  GgufInput in(*file, file->size());
  auto header = read_gguf_header(in);
  if (!header) return reader_error(header.error);
  auto weights = build_qwen3_model(in, *header.value);
  if (!weights) return reader_error(weights.error);

  auto tokenizer_file = open_regular((*folder / "tokenizer.json").string());
  if (!tokenizer_file) return tokenizer_file.error();
  std::string json(static_cast<std::size_t>(tokenizer_file->size()), '\0');
  // The size was taken at opening, so a short read means the file no longer holds that many bytes.
  if (read_file_at(*tokenizer_file, 0, json.data(), json.size()) != json.size())
    return reader_error("tokenizer.json: unexpected end of file");
  auto tokenizer = BpeTokenizer::from_json(json);
  if (!tokenizer) return reader_error(tokenizer.error);

  auto loaded = std::make_unique<LoadedChatModel>(LoadedChatModel{
      std::move(*weights.value), std::move(*tokenizer.value), std::chrono::steady_clock::now(), model.id, false});
  return loaded;
}

void publish_chat_info(const LoadedChatModel* model) {
  std::lock_guard hold(chat_info_lock());
  // The id is copied into a string, so the record stays valid after the model is freed.
  if (model == nullptr) chat_info().reset();
  else chat_info() = ChatInfo{std::string(model->model_id), model->on_graphics_device};
}

std::optional<ChatInfo> loaded_chat_info() {
  std::lock_guard hold(chat_info_lock());
  return chat_info();
}

}  // namespace quendral
