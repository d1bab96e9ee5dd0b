#pragma once
// The built-in meaning model's three pinned files in the cache folder:
// whether they are all there, their download and their removal; and the
// bearer key of a model server, read from the environment.

#include <optional>
#include <span>
#include <string>

#include "core/base/result.h"
#include "core/models/builtin_models.h"

namespace quendral {

struct DownloadProgress;

// config.json, tokenizer.json and model.safetensors, in that order.
std::span<const ModelFile> builtin_meaning_model_files();

// Every file is in the model folder with exactly its size (links followed);
// false without a cache folder.
bool builtin_model_files_complete();

// Downloads the missing files; "no cache folder" without one.
Status download_builtin_meaning_model(DownloadProgress& progress);

// Removes the model folder; one that is not there is no error.
Status delete_builtin_meaning_model();

// The value of the variable `name`, unchanged; none for an empty name, an
// unset variable or a value that is not UTF-8.
std::optional<std::string> api_key_from_env(const std::string& name);

}  // namespace quendral
