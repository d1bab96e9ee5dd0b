#pragma once
// copy, move, rename, new_folder, pack and extract: each opens a prompt
// proposing a target; Enter in it starts the operation (a pack into a zip
// or 7z asks for a password first, twice). Tab in the pack prompt turns the
// name's ending to the next format.

#include <filesystem>
#include <string>
#include <string_view>

namespace quendral {

struct App;

void copy_command(App& app);
void move_command(App& app);
void rename_command(App& app);
void new_folder_command(App& app);
void pack_command(App& app);
void extract_command(App& app);

// The base name a pack proposes for one item: the name without the part
// from its last dot on; a name whose only dot leads keeps it whole.
std::string pack_stem(std::string_view name);

// Whether the file is an archive the extract command unpacks: one that
// opens as a folder (archive_file), as the unpack route reads it.
bool is_extractable_archive(const std::filesystem::path& path);

// The archive name with the ending of the next pack format (or the previous
// one with `back`): zip, 7z, tar, tar.gz, tar.bz2, tar.xz, tar.zst, round
// again. A name with none of these endings gets zip (going back: tar.zst).
std::string next_pack_ending(std::string_view name, bool back);

// The new name from what was typed over the shown name (control_pictures):
// the characters the user left alone at either end keep their real value
// from the old name.
std::string rebuild_renamed(const std::string& old_name, const std::string& shown, const std::string& typed);

}  // namespace quendral
