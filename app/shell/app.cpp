#include "app/shell/app.h"

#include <utility>

namespace quendral {

App::App(Config cfg, KeyMap keys)
    : theme(theme_for_name(cfg.themes, cfg.theme)),
      glyphs(resolve_glyphs(cfg.glyph_set, cfg.glyphs)),
      key_map(std::move(keys)),
      show_hidden(cfg.show_hidden),
      vcs_jobs_in_flight(std::make_shared<VcsJobsInFlight>()),
      folder_sizes(std::make_shared<FolderSizeState>()),
      helper(nullptr),
      last_upkeep(std::chrono::steady_clock::now()) {
  config = std::move(cfg);
  auto [info_tx, info_rx] = make_channel<PanelInfoEvent>();
  panel_info_sender = std::move(info_tx);
  panel_info_results = std::move(info_rx);
  auto [size_tx, size_rx] = make_channel<FolderSizeEvent>();
  folder_size_sender = std::move(size_tx);
  folder_size_results = std::move(size_rx);
  auto [list_tx, list_rx] = make_channel<ListingResult>();
  listing_sender = std::move(list_tx);
  listing_results = std::move(list_rx);
}

bool App::writing_job_running() const {
  return file_op_job.busy() || searchable_job.busy() || media_job.busy() || ebook_job.busy() ||
         checksum_job.busy() || export_job.busy() || virus_scan_job.busy();
}

void App::stop_writing_jobs() {
  file_op_job.request_stop();
  searchable_job.request_stop();
  media_job.request_stop();
  ebook_job.request_stop();
  checksum_job.request_stop();
  export_job.request_stop();
  virus_scan_job.request_stop();
}

void App::drop_writing_jobs() {
  file_op_job.clear();
  searchable_job.clear();
  media_job.clear();
  ebook_job.clear();
  checksum_job.clear();
  export_job.clear();
  virus_scan_job.clear();
}

}  // namespace quendral
