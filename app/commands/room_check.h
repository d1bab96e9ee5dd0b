#pragma once
// The room check before a copy, move or pack into an archive, as a job: the
// dialog that asked for the operation closes at once, the status line says
// the check runs (Esc stops it, and then nothing is written), and when it
// ends the room question or the operation itself follows.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/jobs.h"
#include "app/shell/room_check_job.h"
#include "app/shell/job_info.h"

namespace quendral {

struct App;

// The operation that waits for the check.
struct WaitingFileOperation {
  FileJobKind kind = FileJobKind::Copy;
  std::vector<std::filesystem::path> items;
  std::filesystem::path target;
  std::optional<std::string> password;
  std::optional<std::string> select_name;
};

// A running room check. It can be stopped; it writes nothing, so quitting
// does not wait for it.
class RoomCheck final : public ChannelJob<RoomCheckDone> {
 public:
  explicit RoomCheck(WaitingFileOperation operation);

  const WaitingFileOperation& operation() const { return operation_; }

 protected:
  void on_final(App& app, RoomCheckDone done) override;
  bool on_pass(App& app) override;

 private:
  WaitingFileOperation operation_;
};

// "Checking the room for …… · Esc stops", or "… · Stopping…" once a stop
// was asked.
std::string room_check_status(const RoomCheck& check);

// Starts the check of the room that rewriting `archive` with the
// operation's items needs. While a check runs, shows its status and drops
// the request.
void start_room_check(App& app, std::filesystem::path archive, WaitingFileOperation operation);

// Asks a running room check to stop (Esc). True when one ran.
bool stop_room_check(App& app);

}  // namespace quendral
