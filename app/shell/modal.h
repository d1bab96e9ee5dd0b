#pragma once
// Modal: what stands in front of the panels (a dialog, prompt, menu,
// overlay, the viewer or the editor); keys are offered to it first. The App
// holds at most one in its slot and keeps the dialogs that jobs opened while
// the built-in editor was in front in a first-in first-out queue.
//
// The kinds live in namespace `modal` so that they can carry the names the
// dialogs are known by. Kinds whose screens are built elsewhere start as
// empty records and gain their state (held through a pointer when it is
// large) as those screens are written. Replacing the slot's content
// releases the old dialog with everything it holds, its job receivers too.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/ui/features_dialog.h"
#include "app/ui/guide_pages.h"
#include "app/ui/virus_results_dialog.h"
#include "core/config/action.h"
#include "core/config/user_command.h"
#include "core/fs/conversion_ops.h"
#include "core/text/text_file.h"

namespace quendral {

struct Modal;
struct AttrsDialog;

namespace modal {

// --- What a prompt's answer is for ---------------------------------------

namespace purpose {
struct CopyTo { std::vector<std::filesystem::path> items; };
struct MoveTo { std::vector<std::filesystem::path> items; };
struct Rename { std::filesystem::path item; };
struct ExtractTo { std::vector<std::filesystem::path> items; };
struct PackInto { std::vector<std::filesystem::path> items; };
struct PackPassword { std::vector<std::filesystem::path> items; std::filesystem::path archive; };
struct PackConfirm { std::vector<std::filesystem::path> items; std::filesystem::path archive; std::string first_password; };
struct OperationPassword { std::vector<std::filesystem::path> items; std::filesystem::path target; std::uint8_t job_kind = 0; };
struct ArchivePassword { std::filesystem::path path; unsigned side = 0; };
struct MemberPassword { std::filesystem::path path; };
struct NewFolder {};
struct NewBranch { std::filesystem::path work_tree; std::optional<std::string> from; };
struct GoTo { unsigned side = 0; };
struct MarkGroup { bool mark = true; };
struct Flags { std::filesystem::path item; };
struct MediaClip { std::vector<std::filesystem::path> files; ConversionOp op; };
struct PictureResize { std::vector<std::filesystem::path> files; ConversionOp op; };
struct PartSize { std::filesystem::path file; };
}  // namespace purpose

using PromptPurpose =
    std::variant<purpose::CopyTo, purpose::MoveTo, purpose::Rename, purpose::ExtractTo, purpose::PackInto,
                 purpose::PackPassword, purpose::PackConfirm, purpose::OperationPassword, purpose::ArchivePassword,
                 purpose::MemberPassword, purpose::NewFolder, purpose::NewBranch, purpose::GoTo, purpose::MarkGroup,
                 purpose::Flags, purpose::MediaClip, purpose::PictureResize, purpose::PartSize>;

// --- What choosing a menu entry does ---------------------------------------

namespace choose {
struct RunAction { Action action{}; };
struct RunUserCommand { UserCommand command; };
struct RunScript { std::filesystem::path script; };
struct OpenScriptsFolder {};
struct AddUserCommand {};
struct GoToPlace { unsigned side = 0; std::optional<std::filesystem::path> folder; };
struct ShowText { std::string text; };
struct MediaOperation { std::vector<std::filesystem::path> files; ConversionOp op; };
struct EbookFormat { std::vector<std::filesystem::path> books; std::string format; };
struct ChecksumAlgorithm { std::vector<std::filesystem::path> selection; std::uint8_t algorithm = 0; };
struct CopyOrMoveHere { bool move = false; std::vector<std::filesystem::path> paths; };
struct SplitSize { std::filesystem::path file; std::optional<std::uint64_t> part_size; };
struct JoinParts { std::filesystem::path first_part; bool replace = false; };
struct DrawioFormat { std::vector<std::filesystem::path> diagrams; std::uint8_t format = 0; };
struct PreviewToolChoice { std::uint8_t tool_kind = 0; std::uint8_t choice = 0; };
struct CopyText { std::string text; };
struct LongFilesChoice { std::string folder_name; };  // the setting changes are added with the long-files rules
struct OpenSettings { std::string target; };           // an area or option
struct CompareMarks { std::uint8_t marking = 0; };     // the comparison is added with the folder compare
}  // namespace choose

using MenuAction =
    std::variant<choose::RunAction, choose::RunUserCommand, choose::RunScript, choose::OpenScriptsFolder,
                 choose::AddUserCommand, choose::GoToPlace, choose::ShowText, choose::MediaOperation,
                 choose::EbookFormat, choose::ChecksumAlgorithm, choose::CopyOrMoveHere, choose::SplitSize,
                 choose::JoinParts, choose::DrawioFormat, choose::PreviewToolChoice, choose::CopyText,
                 choose::LongFilesChoice, choose::OpenSettings, choose::CompareMarks>;

struct MenuEntry {
  std::string key;    // shown with the entry; with hot keys on, the character that chooses it
  std::string label;  // what the filter searches
  std::optional<std::string> detail;  // shown with the entry
  std::optional<std::string> group;   // the heading the entry is listed under
  MenuAction action;
};

// --- The kinds, in their order of declaration ------------------------------

struct Prompt {
  std::string title;
  std::string label;
  std::string field;
  PromptPurpose purpose;
};
struct ConfirmDelete {
  std::string title;
  std::string text;
  std::vector<std::filesystem::path> paths;
  bool for_good = false;
};
struct ConfirmSwitchBranch {
  std::string title;
  std::string text;
  std::filesystem::path folder;
  std::string entry_name;
};
struct AskHistoryServer {
  std::string title;
  std::string text;
  std::string server;
  std::filesystem::path place;
  std::string feature;  // "subversion" or "cvs"
};
// The find dialog; its query, results and panes are filled in with it.
struct Find {};
// The choice dialog: the action menu, the drop and join dialogs, the
// places, and every other list of choices.
struct Menu {
  std::string title;
  std::string filter;  // typed so far
  std::vector<MenuEntry> entries;
  std::string feature;  // what context help opens
  std::size_t cursor = 0;  // position among the visible rows
  bool hot_keys = false;   // a typed character chooses by key instead of filtering

  // The positions of the entries whose lower-cased label contains the
  // lower-cased filter, in entry order.
  std::vector<std::size_t> visible_rows() const;
};
struct KeysHelp {
  std::uint16_t scroll = 0;
};
// The features and questions overlay.
struct Features {
  FeaturesView view;            // the query, what it finds, the message and the selection
  std::unique_ptr<Modal> back;  // the dialog to return to
};
struct Message {
  std::string title;
  std::string text;
};
struct ConfigProblems {
  std::string text;
  std::uint64_t line = 0;  // of the first problem
};
struct ConfirmSearchable {
  std::string title;
  std::string text;
  std::vector<std::filesystem::path> paths;
};
struct ConfirmMedia {
  std::string title;
  std::string text;
  std::vector<std::filesystem::path> paths;
  ConversionOp op;
};
struct ConfirmTranscribe {
  std::string title;
  std::string text;
  std::vector<std::filesystem::path> paths;
};
struct ConfirmExport {
  std::string title;
  std::string text;
  std::vector<std::filesystem::path> paths;
  std::uint8_t export_kind = 0;
};
struct ConfirmVirusScan {
  std::string title;
  std::string text;
  std::vector<std::filesystem::path> paths;
};
// What a virus scan found, with the choice made for each file.
struct VirusFindings {
  VirusResultsView results;
};
struct BomView {};         // filled in with the bill-of-materials view
struct ProvenanceView {};  // filled in with the provenance view
struct GitConfigView {};   // filled in with the git configuration view
struct ConfirmEbook {
  std::string title;
  std::string text;
  std::vector<std::filesystem::path> paths;
  std::optional<std::string> target_format;
};
struct Replace {};         // filled in with replace in files
struct Attrs {             // permissions and dates in bulk
  std::shared_ptr<AttrsDialog> dialog;
};
struct CompareFolders {};  // filled in with compare and sync
// The built-in viewer; its state comes with the viewer.
struct Viewer {
  std::unique_ptr<Modal> back;
};
// The built-in editor: the file and its text as loaded; the rest of its
// state comes with the editor.
struct Editor {
  std::unique_ptr<Modal> back;
  std::filesystem::path path;
  TextFile file;
};
struct CompareFiles {};   // filled in with the file compare
struct BoardView {};      // filled in with the board views
struct GoView {};         // filled in with the board views
struct SpaceView {};      // filled in with the disk-space view
struct Settings {};       // filled in with the Settings screen
// The first-run guide: its page, choice and message.
struct FirstRunGuide {
  GuideState guide;
};

}  // namespace modal

using ModalKind =
    std::variant<modal::Prompt, modal::ConfirmDelete, modal::ConfirmSwitchBranch, modal::AskHistoryServer,
                 modal::Find, modal::Menu, modal::KeysHelp, modal::Features, modal::Message, modal::ConfigProblems,
                 modal::ConfirmSearchable, modal::ConfirmMedia, modal::ConfirmTranscribe, modal::ConfirmExport,
                 modal::ConfirmVirusScan, modal::VirusFindings, modal::BomView, modal::ProvenanceView,
                 modal::GitConfigView, modal::ConfirmEbook, modal::Replace, modal::Attrs, modal::CompareFolders,
                 modal::Viewer, modal::Editor, modal::CompareFiles, modal::BoardView, modal::GoView,
                 modal::SpaceView, modal::Settings, modal::FirstRunGuide>;

// One dialog of any kind. Move-only: views own large state.
struct Modal : ModalKind {
  using ModalKind::ModalKind;
  using ModalKind::operator=;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(static_cast<const ModalKind&>(*this));
  }
  template <class T>
  T* as() {
    return std::get_if<T>(static_cast<ModalKind*>(this));
  }
  template <class T>
  const T* as() const {
    return std::get_if<T>(static_cast<const ModalKind*>(this));
  }
};

// Dialogs that jobs opened while the built-in editor stood in front,
// waiting to be shown, oldest first.
class PendingDialogs {
 public:
  void push(Modal dialog) { queue_.push_back(std::move(dialog)); }
  // The oldest waiting dialog, taken out of the queue.
  std::optional<Modal> take_oldest();
  bool empty() const { return queue_.empty(); }
  std::size_t size() const { return queue_.size(); }

 private:
  std::deque<Modal> queue_;
};

// When the slot is empty, opens the oldest pending dialog in it. True when
// one was opened.
bool open_pending_dialog(std::optional<Modal>& slot, PendingDialogs& pending);

// Opens a dialog that a job's result brought: it replaces what stands in
// the slot, except the built-in editor, which stays in front while the
// dialog waits among the pending ones.
void open_job_dialog(std::optional<Modal>& slot, PendingDialogs& pending, Modal dialog);

// A message dialog.
Modal message_dialog(std::string title, std::string text);

}  // namespace quendral
