#pragma once
// The question before an export: what it writes, which program does it and
// how it runs (installed, or in which container image), and what a first
// run pulls. Asks the system for programs and images: for a job's thread.

#include <filesystem>
#include <optional>
#include <vector>

#include "core/base/message.h"
#include "core/config/preview_config.h"
#include "core/tools/export_names.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

// The question to confirm, or the refusal of a tool that cannot run.
struct ExportQuestion {
  std::optional<Message> question;
  std::optional<Message> refusal;
};

ExportQuestion prepare_export_question(const PreviewConfig& config, const std::vector<std::filesystem::path>& items,
                                       ExportOp op);

// "It runs in {runtime} ({image}) …" with, when the image is not there yet,
// the sentence of what the first run pulls.
Message container_run_sentence(const Message& runs, const ContainerRuntime& runtime, const std::string& image);

}  // namespace quendral
