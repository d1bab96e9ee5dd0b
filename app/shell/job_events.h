#pragma once
// The messages each kind of background job sends to the run loop, one set
// per JobSlot of the App, and the messages of the long-lived channels.
//
// Every one-shot job sends exactly one final event, always last. For each
// slot's event type `is_final_event` tells which events are final; JobSlot
// empties itself when it hands one out.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/jobs/file_op_events.h"
#include "app/shell/undo_entry.h"
#include "core/fs/conversion_ops.h"

namespace quendral {

// A result per item of a converting job: the file made, or the failure text.
using ItemOutcome = std::variant<std::filesystem::path, std::string>;

// --- Ask ----------------------------------------------------------------

struct AskSources {
  std::vector<std::string> names;     // the files the answer draws on
  std::vector<std::string> passages;  // the passages quoted to the model
  std::string text;
};
struct AskPiece {
  std::string text;  // the next piece of the answer
};
struct AskClosed {
  std::optional<std::string> text;  // a closing remark, such as a failure
};
using AskAnswerEvent = std::variant<AskSources, AskPiece, AskClosed>;
inline bool is_final_event(const AskAnswerEvent& e) { return std::holds_alternative<AskClosed>(e); }

// The one event of the check of the configured Ask model.
struct AskModelCheckEvent {
  std::optional<std::string> problem;  // none: the model is usable
};
inline bool is_final_event(const AskModelCheckEvent&) { return true; }

// --- File operations and undo ----------------------------------------------

// The file-operation job and the undo job share one slot; their events
// are declared with the job.

// --- Converting jobs (searchable PDF, media, e-book, export) ------------------

struct ConvertStarted {
  std::size_t index = 0;  // the input now begun, from 0
};
struct ConvertDetail {
  std::string text;  // a line from the running tool or an image pull
};
struct ConvertDone {
  std::vector<ItemOutcome> results;  // one per input begun, in input order
};
using SearchableEvent = std::variant<ConvertStarted, ConvertDetail, ConvertDone>;
using MediaEvent = SearchableEvent;
using EbookEvent = SearchableEvent;
inline bool is_final_event(const SearchableEvent& e) { return std::holds_alternative<ConvertDone>(e); }

// An export writes a list of files per input (a draw.io page each).
struct ExportDone {
  std::vector<std::variant<std::vector<std::filesystem::path>, std::string>> results;
};
using ExportEvent = std::variant<ConvertStarted, ConvertDetail, ExportDone>;
inline bool is_final_event(const ExportEvent& e) { return std::holds_alternative<ExportDone>(e); }

// --- Checksums, split and join ---------------------------------------------

struct SumsProgress {
  std::string name;  // the file being worked on
  std::uint64_t index = 0;
  std::uint64_t count = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_all = 0;
};
struct SumsList {
  std::filesystem::path path;
  std::uint64_t files = 0;
};
struct SumsMade {
  std::variant<SumsList, std::string> result;  // the list written, or the error text
};
enum class ChecksumResult : std::uint8_t { Ok, Changed, Missing, Unreadable };
struct VerifyEntry {
  std::string name;  // as the list writes it
  std::optional<std::filesystem::path> path;
  ChecksumResult result = ChecksumResult::Ok;
  std::string error;  // Unreadable: the error's text
};
struct VerifyReport {
  std::vector<VerifyEntry> entries;
  bool stopped = false;
  std::filesystem::path list;
};
struct SumsVerified {
  std::variant<VerifyReport, std::string> result;
};
struct SplitParts {
  std::vector<std::filesystem::path> parts;
  std::filesystem::path checksum_file;
};
struct SplitDone {
  std::variant<SplitParts, std::string> result;
};
struct JoinedFile {
  std::filesystem::path path;
  std::uint8_t check = 2;  // 0 does not match its checksum, 1 matches, 2 nothing to compare
};
struct JoinDone {
  std::variant<JoinedFile, std::string> result;
};
using ChecksumEvent = std::variant<SumsProgress, SumsMade, SumsVerified, SplitDone, JoinDone>;
inline bool is_final_event(const ChecksumEvent& e) { return !std::holds_alternative<SumsProgress>(e); }

// --- Virus scan ------------------------------------------------------------

struct VirusFinding {
  std::string path;
  std::string name;  // what was found
};
struct VirusScanOutcome {
  std::optional<std::int64_t> database_time;
  std::vector<VirusFinding> found;
  std::vector<std::string> unread;
  std::vector<std::string> partly;
  std::optional<std::string> update_error;
};
struct VirusScanProgress {
  std::string text;
};
struct VirusScanDone {
  VirusScanOutcome outcome;
};
struct VirusScanFailed {
  std::string text;
};
using VirusScanEvent = std::variant<VirusScanProgress, VirusScanDone, VirusScanFailed>;
inline bool is_final_event(const VirusScanEvent& e) { return !std::holds_alternative<VirusScanProgress>(e); }

// --- Plans: the one event of the short job that prepares a confirmation -------

struct PlanFailed {
  std::string text;
};
struct SearchablePlan {
  std::string text;
  std::vector<std::filesystem::path> paths;
};
using SearchablePlanEvent = std::variant<SearchablePlan, PlanFailed>;
struct MediaPlan {
  std::string text;
  std::vector<std::filesystem::path> paths;
  ConversionOp operation;
};
using MediaPlanEvent = std::variant<MediaPlan, PlanFailed>;
struct EbookPlan {
  std::string text;
  std::uint64_t open_questions = 0;
  bool must_ask = false;
};
struct EbookPlanEvent {
  std::vector<std::filesystem::path> books;  // possibly none
  std::variant<EbookPlan, PlanFailed> plan;
};
struct TranscriptionPlan {
  std::string text;
  std::vector<std::filesystem::path> paths;
};
struct TranscriptionPlanEvent {
  std::optional<TranscriptionPlan> plan;  // none: no recording qualifies
};
struct ExportPlan {
  std::string text;
  std::vector<std::filesystem::path> paths;
  std::uint8_t export_kind = 0;  // 0 AsciiDoc to PDF; 1 to 3 draw.io PNG, SVG, PDF
};
using ExportPlanEvent = std::variant<ExportPlan, PlanFailed>;
struct VirusScanPlan {
  std::string text;
  std::vector<std::filesystem::path> paths;
};
using VirusScanPlanEvent = std::variant<VirusScanPlan, PlanFailed>;

// A plan job sends one event, which is its final one.
inline bool is_final_event(const SearchablePlanEvent&) { return true; }
inline bool is_final_event(const MediaPlanEvent&) { return true; }
inline bool is_final_event(const EbookPlanEvent&) { return true; }
inline bool is_final_event(const TranscriptionPlanEvent&) { return true; }
inline bool is_final_event(const ExportPlanEvent&) { return true; }
inline bool is_final_event(const VirusScanPlanEvent&) { return true; }

// --- Properties ------------------------------------------------------------

// The properties record; its parts are filled in with the properties dialog.
struct PropertiesRecord {
  std::filesystem::path path;
  std::string kind;  // "file", "folder" or "symlink"
  std::optional<std::string> link_target;
  std::uint64_t size = 0;
  std::uint64_t file_count = 0;
  std::optional<std::string> read_problem;
  std::optional<std::int64_t> modified;
  std::optional<std::uint32_t> mode, uid, gid;
  std::optional<std::string> owner_names;
  std::optional<std::string> package;
  std::vector<std::pair<std::string, std::string>> further_rows;
};
struct PropertiesEvent {
  std::variant<PropertiesRecord, std::string> result;  // the record, or the failure text
};
inline bool is_final_event(const PropertiesEvent&) { return true; }

// --- Long-lived channels ---------------------------------------------------

// The version text of a newer release.
struct UpdateCheckEvent {
  std::string version;
};

// One measured sub-folder of a panel's folder.
struct FolderSizeEvent {
  std::filesystem::path folder;  // the panel folder the walk was made for
  std::filesystem::path path;    // the sub-folder
  std::uint64_t size = 0;
};

// One batch of answers to a find query; the hit groups are filled in with
// the find dialog.
struct FindResultBatch {
  std::uint64_t generation = 0;
};
struct FindRequest {
  std::uint64_t generation = 0;
  std::string query;
};

// The paths the folder watcher saw change.
struct FolderChangeEvent {
  std::vector<std::filesystem::path> paths;
};

}  // namespace quendral
