/*
 * Names the three model files at one fixed revision and hands that list to the shared completeness
 * check and downloader, with the folder taken from builtin_meaning_model_dir. Without a cache
 * folder the check says false, the download fails and a deletion has nothing to do. The reader of
 * environment variables stands apart from the model files.
 */
#include "core/meaning/builtin_meaning_files.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/base/utf8.h"
#include "core/meaning/meaning_engine.h"
#include "core/models/model_download.h"
#include "core/platform/environment_lock.h"

namespace quendral {

namespace {

constexpr std::string_view kRepository = "intfloat/multilingual-e5-small";
// Its first eight digits, 614241f6, also stand in the folder name of builtin_meaning_model_dir and
// in kBuiltinMeaningModelKey, so the three change together.
constexpr std::string_view kRevision = "614241f622f53c4eeff9890bdc4f31cfecc418b3";

constexpr std::array<ModelFile, 3> kFiles{{
    {kRepository, kRevision, "config.json", "69137736cab8b8903a07fe8afaafdda25aac55415a12a55d1bffa9f581abf959", 655},
    {kRepository, kRevision, "tokenizer.json", "0b44a9d7b51c3c62626640cda0e2c2f70fdacdc25bbbd68038369d14ebdf4c39",
     17'082'730},
    {kRepository, kRevision, "model.safetensors",
     "1a55775f53449dac10a2bcbc312469fac40b96d53198c407081a831f81c98477", 470'641'600},
}};

}  // namespace

std::span<const ModelFile> builtin_meaning_model_files() { return kFiles; }

bool builtin_model_files_complete() {
  const auto folder = builtin_meaning_model_dir();
  return folder && model_files_complete(*folder, kFiles);
}

Status download_builtin_meaning_model(DownloadProgress& progress) {
  const auto folder = builtin_meaning_model_dir();
  if (!folder) return Error::message("download.no_cache_folder");
  return download_model_files(*folder, kFiles, progress);
}

Status delete_builtin_meaning_model() {
  const auto folder = builtin_meaning_model_dir();
  if (!folder) return {};
  std::error_code ec;
  std::filesystem::remove_all(*folder, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return Error::os(ec.value(), folder->string());
  return {};
}

std::optional<std::string> api_key_from_env(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // Held until the value is copied into the result: getenv returns a pointer into the environment,
  // which a change to it could invalidate.
  std::lock_guard hold(environment_lock());
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace quendral
