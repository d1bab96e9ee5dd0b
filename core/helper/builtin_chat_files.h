#pragma once
// The files of a built-in chat model in its folder of the models folder:
// whether they are all there, their download, and their removal after the
// model is let go here and in the helper.

#include "core/base/result.h"
#include "core/helper/helper_client.h"
#include "core/models/builtin_models.h"

namespace quendral {

struct DownloadProgress;

// Every file with exactly its size; false without a cache folder.
bool builtin_chat_model_files_complete(const BuiltinModel& model);
// "no cache folder" without one.
Status download_builtin_chat_model(const BuiltinModel& model, DownloadProgress& progress);
// Lets the model go in this process and in the helper (whose answer is not
// waited on beyond the exchange), then removes its folder; a folder that is
// not there is no error.
Status delete_builtin_chat_model(const BuiltinModel& model, helper::HelperClient& client);

}  // namespace quendral
