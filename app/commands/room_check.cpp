/*
 * Holds a file operation back while a job works out whether there is room for it. start_room_check
 * stores the whole operation in the RoomCheck and gives the worker only the archive, the items and
 * the stop flag. The answer arrives in on_final, which drops the operation, passes it on to a
 * question or starts it. The status line is shared with other messages, so the check compares
 * texts before clearing its own.
 */
#include "app/commands/room_check.h"

#include <utility>

#include "app/commands/file_operation_start.h"
#include "app/commands/items_label.h"
#include "app/commands/progress_line.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

constexpr std::string_view kRoomCheckSeparator = " \u00B7 ";

}  // namespace

// The base is built before operation_, so the label reads the items before the move empties them.
RoomCheck::RoomCheck(WaitingFileOperation operation)
    : ChannelJob(JobTraits{.stoppable = true}, tr("archive.room_checking", {{"what", items_label(operation.items)}})),
      operation_(std::move(operation)) {}

std::string room_check_status(const RoomCheck& check) {
  return check.label() + std::string(kRoomCheckSeparator) +
         (check.stop_requested() ? tr("searchable.stopping") : tr("searchable.stop_key", {{"key", "Esc"}}));
}

bool RoomCheck::on_pass(App& app) {
  return put_back_progress_line(app, [this] { return room_check_status(*this); });
}

void RoomCheck::on_final(App& app, RoomCheckDone done) {
  std::optional<std::string>& status = app.input().status_line;
  // The text changes once a stop is asked, so the label is compared as well: it catches a line
  // written before the stop. Other messages stay.
  if (status && (*status == room_check_status(*this) || status->starts_with(label()))) status.reset();
  // An Esc taken after the walk ended but before its answer came still
  // stops: the status line has said so, and nothing may be written.
  if (done.stopped || stop_requested()) {
    app.input().status_line = tr("archive.room_stopped");
    return;
  }
  if (done.warning) {
    // The operation moves into the question, which now decides whether it runs; returning keeps it
    // from also starting below.
    ask_about_room(app, std::move(*done.warning), std::move(operation_));
    return;
  }
  start_file_operation(app, operation_.kind, std::move(operation_.items), std::move(operation_.target),
                       std::move(operation_.password), std::move(operation_.select_name));
}

void start_room_check(App& app, std::filesystem::path archive, WaitingFileOperation operation) {
  if (const RoomCheck* running = app.jobs().find<RoomCheck>()) {
    app.input().status_line = room_check_status(*running);
    return;
  }
  // The job gets a copy because the items are moved into the worker's lambda further down, while
  // on_final still needs the full operation.
  auto job = std::make_unique<RoomCheck>(operation);
  // Copied before the job is moved away; both copies must serve the same stop request.
  const StopFlag stop = *job->stop();
  RoomCheck& started = app.jobs().start(
      std::move(job), [archive = std::move(archive), items = std::move(operation.items), stop](
                          Sender<RoomCheckDone> sender) mutable {
        room_check_job(std::move(sender), std::move(archive), std::move(items), stop);
      });
  app.input().status_line = room_check_status(started);
}

// False also when the job does not take the request; the status line is then left alone.
bool stop_room_check(App& app) {
  RoomCheck* running = app.jobs().find<RoomCheck>();
  if (!running || !running->request_stop()) return false;
  app.input().status_line = room_check_status(*running);
  return true;
}

}  // namespace quendral
