#pragma once
// How an export's tool runs: draw.io only in its container image,
// Asciidoctor PDF installed or in its image as the user chose; or why it
// cannot run, said whole (what is needed, how to get it, why no container).

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/message.h"
#include "core/config/preview_config.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

struct ExportLocal {
  std::filesystem::path program;
};
struct ExportContainer {
  ContainerRuntime runtime;
  std::string image;  // the reference of [preview] images, digest included
};
struct ExportUnavailable {
  Message why;
};
using ExportTool = std::variant<ExportLocal, ExportContainer, ExportUnavailable>;

// Sentences said one after the other, with a blank between them.
Message joined_sentences(std::vector<Message> parts);

// `tool`: "drawio" or "asciidoctor".
ExportTool choose_export_tool(const PreviewConfig& config, std::string_view tool);

// The refusal: what is needed; for Asciidoctor how to install it; then why
// no container serves (installed programs only, containers off, no runtime,
// or no image set).
Message export_tool_unavailable_message(std::string_view tool, std::string_view mode, const PreviewConfig& config,
                                        bool has_image);

}  // namespace quendral
