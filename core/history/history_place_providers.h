#pragma once
// The place providers of this folder: a repository's histories, branch and
// worktree lists, a folder's ZFS snapshots and a package's files, listed
// through list_read_only_place and examined for the panel titles. They stand
// just in front of the providers the registry knows these places by, whose
// refusals and classes they keep.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/places/place_provider.h"

namespace quendral::history {

// `words` renders the labels that go into entry names (the worktree states).
std::vector<std::shared_ptr<const PlaceProvider>> repository_place_providers(
    std::function<std::string(const Message&)> words);

// A history list (not a commit inside it) listed with its first `count`
// rows handed to `first_rows` while the rest is read; none for any other
// path.
std::optional<Result<std::vector<FolderEntry>>> list_history_sending_first_rows(
    const std::filesystem::path& path, bool show_hidden, std::size_t count,
    const std::function<void(std::vector<FolderEntry>)>& first_rows,
    const std::function<std::string(const Message&)>& words);

}  // namespace quendral::history
