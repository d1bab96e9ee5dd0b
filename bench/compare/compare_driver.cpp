// Compares two files as the compare view's job does, from the start to the
// outcome, and exits: the program that bench/compare.sh times next to GNU
// diff.
//
//   quendral_compare_driver LEFT RIGHT
//
// Prints the kind of outcome and, for text, the number of lines and of
// changes. Exit status 0 when an outcome other than a failure came, 1 with
// the error text on stderr otherwise.
#include <cstdio>
#include <variant>

#include "core/compare/file_compare.h"
#include "core/i18n/render.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LEFT RIGHT\n", argv[0]);
    return 2;
  }
  quendral::FileCompareJob job = quendral::prepare_file_compare(argv[1], argv[2], {});
  quendral::run_file_compare(job.work());
  std::lock_guard lock(job.slot().lock);
  const quendral::CompareOutcome& outcome = *job.slot().outcome;
  if (const auto* failed = std::get_if<quendral::CompareFailed>(&outcome)) {
    std::fprintf(stderr, "%s\n", quendral::render(failed->error).c_str());
    return 1;
  }
  if (const auto* text = std::get_if<quendral::TextCompare>(&outcome)) {
    std::size_t changes = 0;
    for (const quendral::Hunk& h : text->hunks) changes += h.change ? 1 : 0;
    std::printf("text: %llu and %llu lines, %zu changes\n",
                static_cast<unsigned long long>(text->left_side.line_count()),
                static_cast<unsigned long long>(text->right_side.line_count()), changes);
  } else {
    std::printf("not compared as text\n");
  }
  return 0;
}
