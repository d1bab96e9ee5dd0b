// Computes the Preview tools rows of all 20 tool kinds once, as the Settings
// screen's image job does, and prints how long that took in milliseconds
// and how many programs were found: the program that bench/tools.sh times
// next to the same version probes run one after another.
//
//   quendral_tool_rows_driver
#include <chrono>
#include <cstdio>

#include "core/tools/preview_tools.h"

int main() {
  const auto started = std::chrono::steady_clock::now();
  const std::vector<quendral::ToolKindRow> rows = quendral::describe_preview_tools(quendral::PreviewConfig{});
  const auto took = std::chrono::steady_clock::now() - started;
  std::size_t found = 0;
  for (const quendral::ToolKindRow& row : rows)
    for (const quendral::ProgramProbe& probe : row.programs) found += probe.path.has_value();
  std::printf("%.1f %zu %zu\n", std::chrono::duration<double, std::milli>(took).count(), rows.size(), found);
  return rows.size() == 20 ? 0 : 1;
}
