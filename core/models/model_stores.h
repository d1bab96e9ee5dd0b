#pragma once
// The model stores of other tools (Ollama's blobs, the Hugging Face hub
// cache): where they are, the labels of a store folder's entries kept for
// five seconds, and the search of those labels by model name. Also the
// small tests other model code shares: which ".bin" is PyTorch weights and
// which path is big or a mount point.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/search_hit.h"
#include "core/models/store_labels.h"

namespace quendral {

// The store folders to search, in order, each only when it is a folder:
// $OLLAMA_MODELS/blobs, ~/.ollama/models/blobs,
// /usr/share/ollama/.ollama/models/blobs, $HF_HUB_CACHE, $HF_HOME/hub,
// ~/.cache/huggingface/hub.
std::vector<std::filesystem::path> model_store_folders();

// The labels of a store folder's entries, or none when it is no store
// folder. Labels built less than five seconds ago are handed out again.
std::shared_ptr<const StoreLabels> describe_model_cache_path(const std::filesystem::path& folder);

// The label a store gives the entry `name` of `folder`, if any.
std::optional<std::string> known_model_for_path(const std::filesystem::path& folder, const std::string& name);

// The entries of every store whose label holds all the query's words (case
// ignored): whole models first, then single layers and files, by label.
// With `scope`, only entries under it. The snippet is the whole label
// marked as matched.
std::vector<SearchHit> search_model_stores(std::string_view query, const std::optional<std::filesystem::path>& scope,
                                           std::size_t limit);

// A ".bin" file that holds PyTorch weights: named "pytorch_model…" or in
// a "snapshots" folder.
bool is_pytorch_weights_file(const std::filesystem::path& path, std::string_view name);

// Not under /proc, /sys, /dev, /run, /tmp, /boot, /var/tmp or /efi, and
// either known to be 1 GiB or more, a root, or a mount point (a folder on
// another device than its parent, links not followed).
bool is_big_or_mount_point(const std::filesystem::path& path, bool size_known, std::uint64_t size);

}  // namespace quendral
