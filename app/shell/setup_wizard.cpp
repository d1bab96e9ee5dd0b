/*
 * Runs the search set-up from its first heading to the summary and holds the helpers its steps
 * share. A step writes its settings to config.toml at once and later ones load the file again, so
 * the order of the steps decides what a later one sees. Only the look for servers is handed on in
 * memory, from the vectors steps to the Ask steps. The summary comes last because it reads back
 * what was written and then restarts the helper.
 */
#include "app/shell/setup_wizard.h"

#include <thread>

#include "app/shell/download_progress.h"
#include "app/shell/running_helper.h"
#include "app/shell/setup_wizard_steps.h"
#include "core/config/config_edit.h"
#include "core/config/config_loader.h"
#include "core/config/search_config.h"
#include "core/helper/autostart_entry.h"
#include "core/helper/helper_requests.h"
#include "core/helper/meaning_benchmark.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/meaning/model_pull.h"
#include "core/models/chat_speed.h"
#include "core/models/model_deletion.h"
#include "core/models/model_download.h"
#include "core/platform/host_helpers.h"
#include "core/space/disk_clearing.h"

namespace quendral {
namespace {

// A failed write is printed but not returned, so the caller goes on to its next key.
void write_search_key(SetupStreams& io, const std::string& key, const ConfigValue& value) {
  if (auto written = edit_config_file({"search", key}, value); !written) print_setup_error(io, render(written.error()));
}

std::string on_off(bool on) { return tr(on ? "setup.on" : "setup.off"); }

void text_step(SetupStreams& io) {
  print_heading(io, tr("setup.step_text"));
  print_line(io, tr("setup.text_hint"));
  if (load_search_config().text) {
    print_line(io, tr("setup.on"));
  } else if (ask_yes_no(io, tr("setup.turn_on"))) {
    set_search_flag(io, "text");
  }
}

void service_step(SetupStreams& io) {
  print_heading(io, tr("setup.step_service"));
  print_line(io, tr("setup.service_hint"));
  // An existing entry ends the step, so this step can turn the service on but does not offer to
  // turn it off.
  if (helper::autostart_entry_exists()) {
    print_line(io, tr("setup.on"));
    return;
  }
  if (!ask_yes_no(io, tr("setup.service_on"))) return;
  Result<std::filesystem::path> program = appimage_path();
  if (!program) {
    print_setup_error(io, render(program.error()));
    return;
  }
  if (Result<void> set = helper::set_index_service(*program); !set) print_setup_error(io, render(set.error()));
}

void summary_step(SetupStreams& io) {
  print_heading(io, tr("setup.step_done"));
  // Loaded afresh, so the states shown are those in the file even when a write failed on the way.
  const SearchConfig search = load_search_config();
  print_line(io, tr("setup.sum_text", {{"state", on_off(search.text)}}));
  print_line(io, tr("setup.sum_meaning", {{"state", meaning_state(search)}}));
  print_line(io, tr("setup.sum_ask", {{"state", search.ask_model.empty() ? tr("setup.off")
                                                                           : render(builtin_model_row(search.ask_model))}}));
  print_line(io, tr("setup.sum_service", {{"state", on_off(helper::autostart_entry_exists())}}));
  // The running helper leaves; the next contact starts one that reads the
  // new settings.
  helper::restart_running_helper(search);
}

}  // namespace

std::string meaning_state(const SearchConfig& search) {
  if (!search.meaning) return tr("setup.off");
  if (search.meaning_engine == "builtin") return tr("setup.builtin_short");
  // The bytes are a middle dot in UTF-8. An empty address is shown as Ollama's usual one on this
  // machine.
  return search.meaning_model + " \xC2\xB7 " + (search.meaning_url.empty() ? "http://localhost:11434" : search.meaning_url);
}

void set_search_flag(SetupStreams& io, const std::string& key) { write_search_key(io, key, ConfigValue::boolean(true)); }

void set_search_text(SetupStreams& io, const std::string& key, const std::string& text) {
  write_search_key(io, key, ConfigValue::text(text));
}

bool confirm_meaning_change(SetupStreams& io, const std::function<void(SearchConfig&)>& edit) {
  const SearchConfig current = load_search_config();
  // The edit works on a copy. Nothing is written here, so after a yes the caller must write the
  // same changes itself.
  SearchConfig changed = current;
  edit(changed);
  // With no helper running both counts stay 0 and the notice rests on the two configurations.
  std::uint64_t done = 0, passages = 0;
  if (helper_is_running()) {
    const helper::Status status = helper::helper_status(running_helper_client(current));
    done = status.meaning_done;
    passages = status.meaning_passages;
  }
  const std::optional<Message> notice = meaning_change_text(current, changed, done, passages);
  return !notice || ask_yes_no(io, render(*notice));
}

Status pull_server_model(const FoundServer& server, const std::string& model, DownloadProgress& progress) {
  // Only this call takes the progress; a Lemonade pull reports none.
  if (server.kind == ServerKind::Ollama) return pull_model(server.url, model, progress);
  if (server.kind == ServerKind::Lemonade) return pull_lemonade_model(server.url, model);
  return Error::message("setup.pull_elsewhere", {{"server", std::string(server_kind_name(server.kind))}, {"model", model}});
}

Status with_progress_line(const std::function<Status(DownloadProgress&)>& run) {
  DownloadProgress progress;
  std::thread printer([&progress] { report_progress_until_cancelled(progress); });
  Status done = run(progress);
  // The run is over by now, so the flag stops the printer and not the download. It must be set
  // before the join, which waits for the printer, and the join must come before `progress` goes
  // out of scope.
  progress.cancel = true;
  printer.join();
  return done;
}

void run_search_setup_wizard(SetupStreams io) {
  print_heading(io, tr("setup.title"));
  print_line(io, tr("setup.intro"));
  // The built-in chat models' speed is measured meanwhile; step 4 waits for it.
  std::thread speed([] { (void)chat_speed_estimate(); });
  text_step(io);
  const VectorsChoice vectors = run_vectors_steps(io);
  run_ask_steps(io, vectors);
  service_step(io);
  summary_step(io);
  // Destroying a thread that is still joinable ends the program, so the join is needed even when
  // the Ask step already has the result.
  speed.join();
  std::fflush(io.out);
}

}  // namespace quendral
