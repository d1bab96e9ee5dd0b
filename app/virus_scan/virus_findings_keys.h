#pragma once
// The keys of the virus scan results: choosing per file what happens to it
// (leave it, the bin, quarantine) and carrying the choices out on Enter.

#include <optional>

#include "app/virus_scan/virus_results_dialog.h"
#include "core/config/key_chord.h"

namespace quendral {

struct App;

// Serves one key other than the close key; returns whether the dialog
// stays. Enter moves the files chosen for the bin there and those chosen
// for quarantine into the quarantine folder, reports the first failure on
// the status line and closes the dialog.
bool virus_findings_key(App& app, VirusResultsView& view, const KeyChord& key);

}  // namespace quendral
