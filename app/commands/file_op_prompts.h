#pragma once
// copy, move, rename, new_folder, pack and extract: each opens a prompt
// proposing a target; Enter in it starts the operation.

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

// Whether the name is that of an archive the extract command unpacks.
bool is_extractable_archive(std::string_view name);

}  // namespace quendral
