#pragma once
// Whether the folder compare the panels hold has ended and its summary is
// on the status line. The walk marks its results done on its own thread
// before its final event reaches the run loop, which puts the summary
// there: a test that reads the status line waits for both.

#include <string>

#include "app/compare/folder_compare_run.h"
#include "app/shell/app.h"
#include "core/compare/folder_compare.h"

namespace quendral::testing_compare {

inline bool compare_reported(App& app) {
  const FolderCompare* compare = panels_folder_compare(app);
  if (!compare) return false;
  const std::optional<std::string> text = compare_final_text(*compare);
  return text && app.input().status_line.value_or("").find(*text) != std::string::npos;
}

}  // namespace quendral::testing_compare
