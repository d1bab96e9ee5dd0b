#pragma once
// The ways commands move a panel: to a place, to a folder typed, to a
// locked archive with its password, or to an item's folder with the cursor
// on the item. (What Enter does with an entry is app/commands/open_item_command.h.)

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

#include "core/base/result.h"

namespace quendral {

struct App;

// Moves the panel of `side` (0 left, 1 right) to `path`: marks, sizes,
// entries, cursor and per-folder facts are dropped and a fresh listing
// starts. Going up puts the cursor on the folder that was left.
void change_panel_folder(App& app, unsigned side, const std::filesystem::path& path);

// The status-line text that refuses a path that is not a folder, given the
// path as it was checked and whether anything is there.
using FolderRefusal = std::function<std::string(const std::filesystem::path& checked, bool exists)>;

// Moves the panel of `side` to a folder the user typed, once a job has
// checked that it is one (and made its path canonical); otherwise the
// status line says `refusal`. The run loop does not wait for the check;
// `then` runs after its answer has been applied (or after the job ended
// without one), for the keys that waited for it.
void go_to_folder(App& app, unsigned side, std::filesystem::path target, FolderRefusal refusal,
                  std::function<void(App&)> then = {});

// Remembers the password typed for the locked archive the panel was moved
// to, and moves it there again; a password that does not open it asks again.
void open_locked_archive(App& app, unsigned side, const std::filesystem::path& path, const std::string& password);

// Moves the active panel to the item's folder and puts the cursor on the
// item (on the first entry when it is not listed). A path without a parent
// or without a name does nothing.
void show_item_in_panel(App& app, const std::filesystem::path& item);

// The file type bits (S_IFDIR, S_IFREG, ...) of the nearest existing item
// along `path`, looking upwards; a link there gives its target's type. The
// error is that of the last attempt.
Result<mode_t> nearest_existing_kind(const std::filesystem::path& path);

}  // namespace quendral
