#pragma once
// The lines of a virus scan's report: the database's date, what could not
// be brought up to date, read or read whole, and what was left out.

#include <string>
#include <vector>

#include "core/tools/virus_scan.h"

namespace quendral {

// Empty when the scan read files and has nothing to say beyond the date.
std::vector<std::string> virus_scan_report_text(const VirusScanOutcome& outcome);

}  // namespace quendral
