#pragma once
// OpenSCAD models exported as STL or 3MF, or shown as a picture: openscad
// runs (installed or in its image) through the context's runner into the
// work folder; a 3D model's picture is drawn here from its binary STL, a
// flat model's is the SVG OpenSCAD writes for it.

#include <filesystem>
#include <string>

#include "core/base/result.h"
#include "core/data/converter_files.h"
#include "core/data/converter_probe.h"
#include "core/fs/conversion_ops.h"

namespace quendral {

// The model's export or picture written to work_folder/out_name.
Status run_openscad_step(const ConversionOp& op, const ToolContext& context, const ConverterChoice& choice,
                         const std::string& out_name, const std::filesystem::path& work_folder);

// Whether the installed openscad's help names "--backend"; asked once per
// process.
bool openscad_knows_backend(const std::filesystem::path& program);

// The bytes of a file OpenSCAD made (a regular file of its own, at most
// 200 MiB: "scad.too_large" beyond).
Result<std::string> read_model_output(const std::filesystem::path& path);

}  // namespace quendral
