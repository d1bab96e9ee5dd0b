#pragma once
// The Preview tools rows: for each tool kind what is installed (with its
// version), which container image belongs to it and whether it is pulled,
// what the user chose and what runs therefore; and the saving of a kind's
// choice into config.toml.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/config/config.h"
#include "core/tools/tool_kinds.h"
#include "core/tools/tool_output.h"

namespace quendral {

struct ProgramProbe {
  std::string name;
  std::optional<std::filesystem::path> path;  // where find_program (or find_game_program) found it
  std::optional<std::string> version;
  bool operator==(const ProgramProbe&) const = default;
};

struct ImageEntry {
  std::optional<std::uint64_t> pulled_size;  // bytes; none: not pulled, no runtime or no image
  std::string image;                         // from [preview] images; empty when none
  std::optional<Message> download_size;      // format_megabytes of a known image
  std::optional<Message> description;        // describe_tool_images
  std::string engine;
};

struct ToolKindRow {
  std::vector<std::string> member_names;
  Message label;                  // "ptools.kind." + kind id
  std::string extensions;         // ".tex .ltx"
  std::vector<ProgramProbe> programs;
  std::vector<ImageEntry> images;
  std::string choice;             // "local", "container", "off" or empty
  Message uses;                   // what runs now
  std::optional<std::string> install_line;
  std::string kind_id;
  bool nothing_used = false;
  bool has_sample = false;
  bool choice_changeable = true;
  bool has_image = false;
};

// One row per kind, in the given order. Every program's version is asked at
// once, each on its own thread, and only of programs found (on PATH; the
// chess engine also in the games folder, as the board finds it); each
// image's pulled size is asked once, beside them.
std::vector<ToolKindRow> describe_preview_tools(const PreviewConfig& config, std::span<const ToolKind* const> kinds);
// The same for all 20 kinds.
std::vector<ToolKindRow> describe_preview_tools(const PreviewConfig& config);

// The program's path (on PATH; also in the games folder when asked, as
// find_game_program looks) and its version. The version is kept for the
// session per program file (resolved path, size and modification time, so an
// update is asked again); names leading to one file start it once.
ProgramProbe tool_version(const std::string& program, bool games_folder_too = false);

// Sets [preview] tools.KIND in the config file at `config_path` to `choice`
// ("local", "container" or "off"), or removes it for an empty choice, in
// place; returns the configuration read from the new text.
Result<Config> set_preview_tool_setting(const std::filesystem::path& config_path, std::string_view kind,
                                        std::string_view choice);

}  // namespace quendral
