#include "app/shell/join_dialog.h"

#include <sys/stat.h>

#include <string>
#include <thread>
#include <utility>

#include "app/shell/app.h"
#include "core/fs/file_kinds.h"
#include "core/fs/split_parts.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Until the checksum job is part of the program, a check ends at once with
// a failure that says so.
void check_not_ready(Sender<ChecksumEvent> events, fs::path, StopFlag) {
  events.send(ChecksumEvent{SumsVerified{tr("sums.check_not_ready")}});
}

}  // namespace

void split_join_dialog(App& app, const fs::path& path) {
  const auto part = split_part_number(path);
  if (!part) return;
  // The join always starts from the set's first part (x.002 joins x.001 on).
  const fs::path first = *first_part_of_set(path);
  const std::string name = file_name_text(part->whole.native());
  const std::uint64_t n = list_split_parts(first).size();

  struct stat st {};
  const bool replace = ::lstat(part->whole.c_str(), &st) == 0;
  std::string text = replace ? tr("split.replace", {{"name", name}})
                             : tr_plural("split.join_into", n, {{"name", name}});

  modal::Menu menu;
  menu.title = tr("action.join_parts");
  menu.entries.push_back(modal::MenuEntry{"1", std::move(text), std::nullopt, std::nullopt,
                                          modal::choose::JoinParts{first, replace}});
  menu.feature = "split_and_join";
  menu.cursor = 0;
  menu.hot_keys = true;
  app.modal = Modal(std::move(menu));
}

void start_checksum_check(App& app, const fs::path& list) { start_checksum_check(app, list, check_not_ready); }

void start_checksum_check(App& app, const fs::path& list, ChecksumCheckJob job) {
  if (app.checksum_job.busy()) {
    app.status_line = tr("sums.busy_already");
    return;
  }
  auto [sender, receiver] = make_channel<ChecksumEvent>();
  StopFlag stop;
  std::thread(job, std::move(sender), list, stop).detach();
  SumsJobInfo info;
  info.action = Action::VerifyChecksums;
  app.checksum_job.fill(std::move(receiver), stop, std::move(info));
}

}  // namespace quendral
