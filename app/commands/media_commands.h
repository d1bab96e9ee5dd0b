#pragma once
// Converting videos, sound, pictures and 3D models: the actions that take
// the files and offer their operations, the clip and size prompts, the plan
// that works out how the tool would run and opens the question, and the
// conversion job its answer starts. Any of these actions pressed while a
// conversion runs stops it.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/fs/conversion_ops.h"

namespace quendral {

struct App;

// The action of conversion kind `kind` (0 video and sound, 1 pictures,
// 2 geodata, 3 3D models, 4 KiCad): the menu of its operations for the
// selected files that suit it.
void media_command(App& app, std::uint8_t kind);

// A row of that menu chosen: the clip and size prompts first, else the plan.
void media_operation_entry(App& app, const ConversionOp& op, std::vector<std::filesystem::path> files);

// The plan of `op` on those of `files` it takes: its answer opens the
// question whose yes starts the job.
void start_media_for_files(App& app, const ConversionOp& op, std::vector<std::filesystem::path> files);

// The conversion itself, on its own thread; its progress shows at once.
void start_media_job(App& app, const ConversionOp& op, std::vector<std::filesystem::path> files);

}  // namespace quendral
