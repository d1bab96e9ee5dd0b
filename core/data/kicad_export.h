#pragma once
// KiCad schematics and boards exported by KiCad's own kicad-cli (installed
// or in its image, through the context's runner) as PDF, SVG, a bill of
// materials or Gerber and drill files, or drawn as a picture. Exports of
// several files are packed into one flat ZIP.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/data/converter_files.h"
#include "core/fs/conversion_ops.h"

namespace quendral {

// "pdf", "svg", "bom", "gerber" exactly; none otherwise.
std::optional<KicadTarget> kicad_export_kind(std::string_view name);

// The export or picture of `op` written to work_folder/out_name.
Status run_kicad_step(const ConversionOp& op, const ToolContext& context, const std::filesystem::path& host_input,
                      const std::string& out_name);

Status export_kicad(const ToolContext& context, const std::filesystem::path& host_input, KicadTarget target,
                    const std::string& out_name);

// The regular files of `folder`, in path order, deflated into a new ZIP at
// `zip_path` under their bare names, all dated 1980-01-01 00:00.
Status zip_folder_files(const std::filesystem::path& folder, const std::filesystem::path& zip_path);

}  // namespace quendral
