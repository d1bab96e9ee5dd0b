#pragma once
// The operations a file-operation job runs on one item: copy, move, delete
// for good; the read-only rules they share with the bin and the screen; and
// the expansion of items into the members of an archive.
//
// Each operation picks the item's route: plain files and folders on the
// disk (the copy engine), into or out of an archive, within one archive, or
// out of a history. They run on the job's thread, block, and stop only where
// the copy engine and the archive providers check the current stop flag.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/fs/move_log.h"
#include "core/places/op_item.h"
#include "core/places/place_refusals.h"  // the read-only rules the operations share

namespace quendral {

// Copies one item to `destination` (a folder receives it under its own name,
// anything else is the new name) and gives where the copy stands.
// `extract_for_move`: a member unpacked for a move leaves nothing partial
// behind even when stopped.
Result<std::filesystem::path> copy_item(const std::filesystem::path& source, const std::filesystem::path& destination,
                                        const std::optional<std::string>& password, bool extract_for_move);

// Moves one item and gives where it now stands; `log` tells what stands
// where, also after a failure.
Result<std::filesystem::path> move_item(const std::filesystem::path& source, const std::filesystem::path& destination,
                                        const std::optional<std::string>& password, MoveLog& log);

// Deletes one item for good: a folder with everything in it, never
// following a link; not interrupted by a stop.
Status delete_item(const std::filesystem::path& path, const std::optional<std::string>& password);

// Removes `path` (a link itself, never its target) with everything below
// it, working through folder descriptors so that no link is ever followed.
Status remove_tree(const std::filesystem::path& path);

// The folders that making `path` adds, in the order found: `path` itself,
// then each parent upwards while it is missing too; none when `path` stands.
std::vector<std::filesystem::path> missing_folders_for(const std::filesystem::path& path);

// Makes the folder `path` on the disk with its missing parents (mode 0777
// less the umask; an existing folder counts as made).
Status make_folders(const std::filesystem::path& path);

// Makes a new folder with its missing parents (mode 0777 less the umask; an
// existing folder counts as made), or a folder entry inside an archive.
Status create_folder_item(const std::filesystem::path& path, const std::optional<std::string>& password);

// (name inside the archive, source) pairs to the full member list: folders
// are followed by their entries in byte order; links, pipes and devices are
// left out (and counted in `left_out` when it is given).
Result<std::vector<OpItem>> expand_pack_members(const std::vector<std::pair<std::string, std::filesystem::path>>& pairs,
                                                std::uint64_t* left_out = nullptr);

// Passes regular files and folders holding only such; anything else gives
// "err.not_packable" with its path.
Status check_packable(const std::filesystem::path& path);

}  // namespace quendral
