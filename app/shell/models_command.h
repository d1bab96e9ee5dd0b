#pragma once
// `quendral --models`: the built-in models on disk, each with what it is
// for, whether it is in use and loaded, its size and folder; "delete NAME"
// deletes one (asking first when it is in use, and moving the setting that
// uses it before it goes), "delete unused" every one not in use.

#include <string>
#include <vector>

#include "app/shell/disk_use_command.h"

namespace quendral {

// The arguments after "--models"; gives the exit status: 0, 1 when a
// deletion failed or the name is unknown, 2 for a refused form or a
// configuration that cannot be loaded.
int models_command(const std::vector<std::string>& args, DiskCommandStreams streams = {});

}  // namespace quendral
