// Compares two files as the compare view's job does, from the start to the
// outcome, and exits: the program that bench/compare.sh times next to GNU
// diff.
//
//   quendral_compare_driver LEFT RIGHT
//   quendral_compare_driver LEFT RIGHT --frame ROWS
//
// Prints the kind of outcome and, for text, the number of lines and of
// changes. With --frame, then the rows of one frame of ROWS rows side by
// side, scrolled to the middle, as the compare view draws them: how many
// bytes the process read for it (/proc/self/io) and how long it took. Exit status 0 when an outcome other than a failure came, 1 with
// the error text on stderr otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <variant>

#include "core/compare/compare_rows.h"
#include "core/compare/file_compare.h"
#include "core/i18n/render.h"

namespace {

// The bytes this process has read so far, through any call.
unsigned long long bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  unsigned long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// One frame of `rows` rows at the middle: the bytes read for it, the time.
void frame_at_middle(const quendral::TextCompare& text, std::uint64_t rows) {
  const auto layout = quendral::CompareLayout::SideBySide;
  const std::uint64_t top = quendral::text_row_count(text, layout) / 2;
  // Reading /proc/self/io counts too: what one look reads is taken off.
  const unsigned long long first_look = bytes_read();
  const unsigned long long own_read = bytes_read() - first_look;
  const unsigned long long before = bytes_read();
  const auto start = std::chrono::steady_clock::now();
  const std::vector<quendral::CompareRow> shown = quendral::visible_rows(text, layout, top, rows);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const unsigned long long after = bytes_read();
  const unsigned long long read = after - before > own_read ? after - before - own_read : 0;
  // The bytes of the lines shown, with their line ends, by the sides' own
  // line tables.
  auto line_bytes = [](const quendral::CompareSide& side, std::uint64_t number) -> std::size_t {
    return number == 0 || number > side.line_count() ? 0 : side.line_starts[number] - side.line_starts[number - 1];
  };
  std::size_t shown_bytes = 0;
  for (const quendral::CompareRow& row : shown) {
    if (row.left) shown_bytes += line_bytes(text.left_side, row.left->number);
    if (row.right) shown_bytes += line_bytes(text.right_side, row.right->number);
  }
  std::printf("frame: %zu rows from row %llu, %zu bytes of lines shown, %llu bytes read, %.3f ms\n", shown.size(),
              static_cast<unsigned long long>(top), shown_bytes, read, ms);
}

}  // namespace

int main(int argc, char** argv) {
  const bool frame = argc == 5 && std::string(argv[3]) == "--frame";
  if (argc != 3 && !frame) {
    std::fprintf(stderr, "usage: %s LEFT RIGHT [--frame ROWS]\n", argv[0]);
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
    if (frame) frame_at_middle(*text, std::strtoull(argv[4], nullptr, 10));
  } else {
    std::printf("not compared as text\n");
  }
  return 0;
}
