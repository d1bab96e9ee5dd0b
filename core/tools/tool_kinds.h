#pragma once
// The twenty kinds of heavy outside tools, and the questions every feature
// asks before it runs one: may it run, installed or in a container image,
// and which container runtime this machine has.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"
#include "core/config/preview_config.h"

namespace quendral {

// One tool that serves a kind.
struct ToolKindMember {
  std::string_view name;                     // unique over the whole table
  std::vector<std::string_view> programs;    // installed programs, by preference; may be empty
  std::string_view install_key;              // for tool_package_names; empty: none
  std::string_view engine;                   // key of its image in [preview] images
};

struct ToolSample {
  std::string_view file_name;
  std::string_view text;
};

struct ToolKind {
  std::string_view id;
  std::string_view help_page;
  std::vector<std::vector<std::string_view>> extension_groups;
  std::vector<ToolKindMember> members;
  std::optional<ToolSample> sample;
};

// The static table, in its fixed order (20 rows).
std::span<const ToolKind> tool_kinds();

// The kind whose id is `tool`, else the first whose member is named `tool`.
const ToolKind* find_tool_kind(std::string_view tool);

// Whether `text` is exactly "local", "container" or "off".
bool is_tool_mode(std::string_view text);

// The kind's `tools` entry when it is exactly "local", "container" or "off";
// otherwise the `prefer` value. Borrows from `config`.
std::string_view preview_tool_mode(const PreviewConfig& config, std::string_view tool);

// The same, but "off" (previews off) gives the `prefer` value: work other
// than plain previews follows the general preference.
std::string tool_mode(const PreviewConfig& config, std::string_view tool);

struct ContainerRuntime {
  std::string_view name;  // "podman" or "docker"
  std::filesystem::path path;
};

// By the `container` setting: "off" none; "podman" or "docker" only that one;
// anything else podman, then docker.
std::optional<ContainerRuntime> find_container_runtime(std::string_view setting);

// What to say when a tool should run in a container and no runtime exists.
Message no_runtime_message();

}  // namespace quendral
