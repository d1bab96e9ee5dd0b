/*
 * Ties a built-in chat model's file list to its folder for checking, download and removal; without
 * a folder these give false, an error and success respectively.
 */
#include "core/helper/builtin_chat_files.h"

#include <filesystem>
#include <system_error>

#include "core/helper/helper_requests.h"
#include "core/models/model_download.h"

namespace quendral {

bool builtin_chat_model_files_complete(const BuiltinModel& model) {
  const auto folder = models_dir(model);
  return folder && model_files_complete(*folder, model.files);
}

Status download_builtin_chat_model(const BuiltinModel& model, DownloadProgress& progress) {
  const auto folder = models_dir(model);
  if (!folder) return Error::message("download.no_cache_folder");
  return download_model_files(*folder, model.files, progress);
}

Status delete_builtin_chat_model(const BuiltinModel& model, helper::HelperClient& client) {
  // The model is let go before its files are removed, so that the folder is not deleted from under
  // a loaded model.
  helper::unload_chat_everywhere(client);
  const auto folder = models_dir(model);
  if (!folder) return {};
  std::error_code ec;
  std::filesystem::remove_all(*folder, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return Error::os(ec.value(), folder->string());
  return {};
}

}  // namespace quendral
