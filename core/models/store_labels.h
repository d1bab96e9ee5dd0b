#pragma once
// Labels for the hash-named entries of other tools' model stores, read from
// their own bookkeeping: an Ollama "blobs" folder from the manifests beside
// it, one Hugging Face repository's "blobs" from the links in its
// "snapshots", a Hugging Face hub folder's repository folders from their
// names. Only reads; every walk is bounded and follows no link.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "core/base/hook.h"

namespace quendral {

// Entry name of a store folder -> its label.
using StoreLabels = std::unordered_map<std::string, std::string>;

// The public registry's host: the first folder below "manifests" for the
// models pulled from it.
inline constexpr std::string_view kOllamaRegistryHost = "registry.ollama.ai";

StoreLabels ollama_store_labels(const std::filesystem::path& blobs);
StoreLabels hf_repo_store_labels(const std::filesystem::path& blobs);
StoreLabels hf_hub_store_labels(const std::filesystem::path& hub);

// The blob file named by a manifest entry's "sha256:<hex>" digest
// ("sha256-<hex>"); none for another form.
std::optional<std::string> ollama_blob_name(const nlohmann::json& entry);

// The hook "models.store_role_text": the words in the user's language for
// a layer's role ("local_models.part.license" -> "licence"). The labels are
// searched as words, so they hold the role as text.
extern Hook<std::string(const std::string& key)> store_role_text_hook;

}  // namespace quendral
