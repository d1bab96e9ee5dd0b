#pragma once
// F3 on a recording the search helper has a transcript of: the transcript
// (or how far it has got, or why it failed) in the viewer, labelled
// "Transcript". The helper is asked on a job; a recording without one goes
// on to the viewer's other kinds.

#include <filesystem>

namespace quendral {

struct App;

// True when the question was asked (the job then shows the answer).
bool view_transcript(App& app, const std::filesystem::path& path);

}  // namespace quendral
