#pragma once
// The keys of the virus scan results: choosing per file what happens to it
// (leave it, the bin, quarantine) and carrying the choices out on Enter.

#include <optional>

#include "app/ui/virus_results_dialog.h"
#include "core/config/key_chord.h"

namespace quendral {

struct App;

// Serves one key; returns whether the dialog stays. `typed` is the key's
// typed character, `close` whether it is Esc or the quit key. Enter moves
// the files chosen for the bin there and those chosen for quarantine into
// the quarantine folder, reports the first failure on the status line and
// closes the dialog.
bool virus_findings_key(App& app, VirusResultsView& view, const KeyChord& key, std::optional<char32_t> typed,
                        bool close);

}  // namespace quendral
