#pragma once
// A file read on a job before its view opens, so that a large one never
// holds the screen: the read runs on the job's thread and hands back what
// the run loop then does with it (open the view, or say why not). The
// status line says "Reading {name}…" meanwhile, and says it again when a
// key cleared it; Esc lets it go (the read's work stops at its next check
// of the job's stop flag), and then nothing opens.

#include <filesystem>
#include <functional>
#include <string>

namespace quendral {

struct App;

// Run on the run loop once the read is over.
using ViewOpener = std::function<void(App&)>;

// Reads `path` with `read` on a job of its own. A read that is running
// already is let go for the new one.
void start_view_load(App& app, const std::filesystem::path& path, std::function<ViewOpener()> read);

// The same, naming the work on the status line with `label` (a member
// being unpacked), followed by how Esc stops it.
void start_view_load_labelled(App& app, std::string label, std::function<ViewOpener()> read);

// Lets a running read go (Esc). True when one ran.
bool stop_view_load(App& app);

}  // namespace quendral
