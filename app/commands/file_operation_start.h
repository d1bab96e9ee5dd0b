#pragma once
// The one function that starts every file operation (copy, move, rename,
// new folder, pack, extract, the bin and deleting for good) as the
// file-operation job, and the way into deletion: the confirmation, or
// deleting at once.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/file_op_events.h"
#include "app/shell/file_op_request.h"
#include "app/shell/job_info.h"
#include "core/base/channel.h"
#include "core/base/message.h"
#include "core/base/stop.h"
#include "core/base/touched_paths.h"
#include "core/helper/folder_sizes.h"

namespace quendral {

struct App;
struct WaitingFileOperation;

// The file-operation job's own body: what an App's file operations run
// unless it was built with another runner (AppServices::file_op_runner).
void run_file_operation_job(Sender<FileOpEvent> sender, FileOpRequest request);

// delete and delete_forever, after the guard of the writing actions.
void delete_command(App& app, bool forever);
// Asks with the delete confirmation, or deletes at once when deletions are not confirmed.
void confirm_delete_dialog(App& app, std::vector<std::filesystem::path> paths, bool forever);
// The yes of the delete confirmation.
void start_confirmed_delete(App& app, std::vector<std::filesystem::path> paths, bool for_good);

// Starts a file operation, or, while one runs, shows its status and drops the request.
void start_file_operation(App& app, FileJobKind kind, std::vector<std::filesystem::path> items,
                          std::filesystem::path target, std::optional<std::string> password,
                          std::optional<std::string> select_name);

// The same, for a copy, move or pack into an archive: first the room check
// runs as a job (app/commands/room_check.h); when the rewrite may run short
// of room, a confirmation says so before the operation starts.
void start_file_operation_with_room_check(App& app, FileJobKind kind, std::vector<std::filesystem::path> items,
                                          std::filesystem::path target, std::optional<std::string> password,
                                          std::optional<std::string> select_name);

// The room question: the warning of the room check, and a yes that starts
// the operation.
void ask_about_room(App& app, Message warning, WaitingFileOperation operation);

// The paths whose folder sizes an operation makes stale.
std::vector<std::filesystem::path> touched_paths_of_operation(FileJobKind kind,
                                                              const std::vector<std::filesystem::path>& items,
                                                              const std::filesystem::path& target);

// Drops the measured sizes of each path and every folder above it, in the
// shared cache and in both panels. Says per side whether a panel lost one.
std::pair<bool, bool> forget_folder_sizes(App& app, const std::vector<std::filesystem::path>& paths);
std::pair<bool, bool> forget_folder_sizes(App& app, std::shared_ptr<const TouchedPaths> paths);
// The same in both panels only.
std::pair<bool, bool> forget_sizes_in_panels(App& app, const TouchedPaths& paths);

// The first step of a file job's thread, before it changes anything: the
// shared cache forgets the sizes of `paths` and of the folders above them,
// and the set of them goes to the run loop as the job's first event, for
// the panels.
void announce_touched_paths(Sender<FileOpEvent>& sender, const std::shared_ptr<helper::FolderSizes>& sizes,
                            const std::vector<std::filesystem::path>& paths);

}  // namespace quendral
