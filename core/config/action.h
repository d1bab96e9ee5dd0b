#pragma once
// The named user actions. Every key press of the program is turned into one
// of them; the name is the action's key in the [keys] table of config.toml,
// and "action." followed by the name is the catalog key of its label.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quendral {

// In id order (0 to 104). The order is that of the keys table, of building
// the key map and of every table over all actions.
enum class Action : std::uint8_t {
  Open,
  Up,
  Down,
  Parent,
  PageUp,
  PageDown,
  Home,
  End,
  Back,
  Forward,
  GotoLeft,
  GotoRight,
  EditPath,
  SwitchPanel,
  ToggleHidden,
  Refresh,
  SameDir,
  SwapPanels,
  TogglePanels,
  NewTab,
  CloseTab,
  NextTab,
  PrevTab,
  ToggleView,
  ToggleSidebar,
  SortName,
  SortExt,
  SortTime,
  SortSize,
  FolderSizes,
  Columns,
  SpaceView,
  CompareFolders,
  Mark,
  MarkAll,
  MarkGroup,
  UnmarkGroup,
  InvertMarks,
  ActionMenu,
  Copy,
  Move,
  Rename,
  Delete,
  Undo,
  NewFolder,
  ClipCopy,
  ClipCut,
  Paste,
  DeleteForever,
  Properties,
  CompareFiles,
  BatchRename,
  Replace,
  Attrs,
  Tag,
  Snapshots,
  Flags,
  Package,
  Extract,
  Pack,
  DiskImages,
  SearchablePdf,
  ConvertMedia,
  EditPictures,
  ConvertGeodata,
  ExportModel,
  ConvertEbook,
  ExportKicad,
  MakeChecksums,
  VerifyChecksums,
  SplitFile,
  JoinParts,
  AdocPdf,
  DrawioExport,
  ScanViruses,
  Search,
  SearchText,
  Ask,
  Duplicates,
  Transcribe,
  LongFiles,
  History,
  HistoryAll,
  HistoryUpstream,
  Branches,
  SwitchBranch,
  Worktrees,
  NewBranch,
  GitTool,
  GitConfig,
  View,
  Edit,
  EditHere,
  TogglePreview,
  PreviewWith,
  CopyPath,
  UserMenu,
  Notes,
  Chess,
  Help,
  Features,
  Menu,
  Settings,
  DiskUse,
  Quit,
};

inline constexpr std::size_t kActionCount = 105;

// Every action in id order.
std::span<const Action> all_actions();

// The action's snake_case name ("open", "page_up", "quit").
std::string_view action_name(Action action);

// The action with exactly this name (case-sensitive), or none.
std::optional<Action> action_from_name(std::string_view name);

// The catalog key of the action's label: "action." and its name.
std::string action_label_key(Action action);

// The built-in key texts of the action, in order; empty for actions without
// a default key.
std::span<const std::string_view> default_key_texts(Action action);

// Whether this build carries the action out: built; not built yet (the
// action stays bindable and answers that it is not available in this build
// yet); or carried out by the desktop edition only (it answers with a
// notice that names it).
enum class ActionBuild : std::uint8_t { Built, NotYet, DesktopOnly };
ActionBuild action_build(Action action);

// Actions that only the desktop edition carries out; this program keeps
// them bindable but answers them with a notice.
bool is_desktop_only(Action action);

// The outside program the action runs ("ffmpeg"), whose absence makes it
// unavailable on this machine; empty for actions that need none.
std::string_view action_tool(Action action);

}  // namespace quendral
