#pragma once
// App: the terminal program's whole state. Built once by main, owned by the
// run loop and changed in place on the main thread only; background threads
// reach it solely through the channels whose receiving ends it holds. It
// keeps no copy of state.json: code that needs the saved state loads it and
// saves it when it changes.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/action_context.h"
#include "app/shell/ask_state.h"
#include "app/shell/folder_size_state.h"
#include "app/shell/folder_watch.h"
#include "app/shell/helper_handle.h"
#include "app/shell/job_events.h"
#include "app/shell/job_info.h"
#include "app/shell/job_slot.h"
#include "app/shell/modal.h"
#include "app/shell/panel.h"
#include "app/shell/panel_info.h"
#include "app/shell/panel_listing.h"
#include "app/shell/shell_request.h"
#include "app/shell/undo_entry.h"
#include "app/term/rect.h"
#include "core/base/channel.h"
#include "core/base/stop.h"
#include "core/config/config.h"
#include "core/config/glyphs.h"
#include "core/config/key_map.h"
#include "core/config/theme.h"

namespace quendral {

// The last left press on a panel entry, for telling a double click.
struct LastClick {
  std::chrono::steady_clock::time_point at;
  std::uint16_t column = 0;
  std::uint16_t row = 0;
};

// The disk-space view set aside while an action on one of its items runs.
struct ParkedSpaceView {
  std::optional<modal::SpaceView> view;
  std::optional<std::filesystem::path> item;
};

struct App {
  // Builds the App for a configuration and its key map: theme and glyphs as
  // the configuration chooses, hidden files per `show_hidden`, the channels
  // whose both ends the App holds, empty panels and slots.
  App(Config config, KeyMap key_map);
  App() : App(default_config(), KeyMap{}) {}
  App(App&&) = default;
  App& operator=(App&&) = default;

  // --- Channels of the long-lived work --------------------------------------
  Sender<PanelInfoEvent> panel_info_sender;  // cloned into each panel-information job
  Receiver<PanelInfoEvent> panel_info_results;
  // The update-check thread holds the sending end; with `check_updates` off
  // it is dropped at start and this end reports a closed channel.
  Receiver<UpdateCheckEvent> update_check_result;
  Sender<FolderSizeEvent> folder_size_sender;  // cloned into each folder-size walk
  Receiver<FolderSizeEvent> folder_size_results;
  Sender<FindRequest> find_requests;  // to the find worker
  Receiver<FindResultBatch> find_results;
  Sender<ListingResult> listing_sender;  // cloned into each listing thread
  Receiver<ListingResult> listing_results;
  Receiver<FolderChangeEvent> folder_changes;  // from the folder watcher

  // --- Folder watch ------------------------------------------------------------
  FolderWatch folder_watch;

  // --- Job slots ---------------------------------------------------------------
  JobSlot<AskAnswerEvent> ask_answer_job;
  JobSlot<AskModelCheckEvent> ask_check_job;
  JobSlot<FileOpEvent, FileJobInfo> file_op_job;  // writing; file operations and undo
  JobSlot<SearchableEvent, ToolJobInfo> searchable_job;  // writing
  JobSlot<SearchablePlanEvent> searchable_plan;
  JobSlot<MediaEvent, ToolJobInfo> media_job;  // writing
  JobSlot<MediaPlanEvent> media_plan;
  JobSlot<EbookEvent, EbookJobInfo> ebook_job;  // writing
  JobSlot<EbookPlanEvent> ebook_plan;
  JobSlot<ChecksumEvent, SumsJobInfo> checksum_job;  // writing: checksums, split and join
  JobSlot<TranscriptionPlanEvent> transcription_plan;
  JobSlot<ExportEvent, ToolJobInfo> export_job;  // writing
  JobSlot<ExportPlanEvent> export_plan;
  JobSlot<VirusScanEvent, VirusScanJobInfo> virus_scan_job;  // writing
  JobSlot<VirusScanPlanEvent> virus_scan_plan;
  JobSlot<PropertiesEvent> properties_job;

  // A job of one of the seven writing kinds runs; quitting waits for them.
  bool writing_job_running() const;
  // Sets the StopFlag of every running writing job.
  void stop_writing_jobs();
  // Empties the seven writing slots at once (the second quit key).
  void drop_writing_jobs();

  // --- Configuration and looks ---------------------------------------------
  Config config;
  Theme theme;
  Glyphs glyphs;
  KeyMap key_map;

  // --- Panels --------------------------------------------------------------------
  std::array<Panel, 2> panels;
  unsigned active = 0;  // 0 left, 1 right
  std::array<term::Rect, 2> panel_areas{};  // listing areas as last drawn, for mouse hits
  std::chrono::nanoseconds listing_wait{std::chrono::milliseconds(150)};
  bool show_hidden = true;
  bool hint_dirty = true;  // the hint line is to be worked out again
  std::shared_ptr<VcsJobsInFlight> vcs_jobs_in_flight;
  std::shared_ptr<FolderSizeState> folder_sizes;
  std::array<StopFlag, 2> folder_size_stop;  // one per side

  Panel& active_panel() { return panels[active]; }
  const Panel& active_panel() const { return panels[active]; }
  Panel& other_panel() { return panels[1 - active]; }
  const Panel& other_panel() const { return panels[1 - active]; }

  // --- Text and input ----------------------------------------------------------
  std::string command_line;
  std::optional<std::string> status_line;
  std::optional<std::string> hint_line;
  std::optional<std::string> quick_search;  // type-to-find
  std::optional<std::string> prompt_warning;  // shown with an open prompt
  TerminalRequest terminal_request;
  std::optional<LastClick> last_click;
  std::optional<ActionContext> action_context;  // not computed yet when empty

  // --- Dialogs ---------------------------------------------------------------------
  std::optional<Modal> modal;  // what stands in front of the panels
  PendingDialogs pending_dialogs;
  std::optional<ParkedSpaceView> parked_space_view;
  std::vector<AskExchange> ask_conversation;
  std::uint64_t find_generation_sent = 0;
  std::uint64_t find_generation_seen = 0;
  std::optional<std::string> ask_model_checked;  // the `ask_model` value last checked
  std::optional<std::string> ask_model_problem;  // the problem text of that check
  ModelAdviceCache model_advice;
  std::optional<std::string> compare_progress_prefix;
  bool compare_finished = false;

  // --- Undo and notices ------------------------------------------------------------
  std::deque<UndoEntry> undo_list;  // oldest at the front
  std::vector<std::string> notices_dismissed;

  // --- Shared handles and timing ---------------------------------------------------
  std::shared_ptr<HelperHandle> helper;
  std::chrono::steady_clock::time_point last_upkeep;
  bool quit_requested = false;
};

}  // namespace quendral
