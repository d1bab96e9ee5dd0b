// What F3 on a bill of materials does before its first frame (read, parse,
// ingest, rate, label, make the search texts and lay out the rows), and optionally the m key's
// regrouping or the c key's comparison, as a command of its own for
// bench/bom_open.sh.
//
//   quendral_bom_open_driver BILL            open
//   quendral_bom_open_driver BILL --regroup  open, then group by the next mode
//   quendral_bom_open_driver BILL OLDER      open, then compare with OLDER
//
// With a key, the milliseconds of the key's own work go to standard error.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bom/bom_view.h"
#include "core/bom/load_bom.h"

int main(int argc, char** argv) {
  using namespace quendral::bom;
  if (argc < 2) {
    std::fputs("usage: quendral_bom_open_driver BILL [--regroup | OLDER]\n", stderr);
    return 2;
  }
  const Translate words = [](const quendral::Message& m) { return m.key; };
  auto loaded = load_bom(argv[1], kNoGroupingMode, rating_clock_now());
  if (!std::holds_alternative<AssessedBom>(loaded)) {
    std::fputs("the bill cannot be read\n", stderr);
    return 1;
  }
  BomView view;
  view.path = argv[1];
  view.assessed = std::move(std::get<AssessedBom>(loaded));
  prepare_bom_view(view, words);
  const auto key_start = std::chrono::steady_clock::now();
  if (argc > 2 && std::strcmp(argv[2], "--regroup") == 0) {
    const auto modes = available_grouping_modes(view.assessed.document);
    view.assessed = assess_bom(BomDocument(view.assessed.document), static_cast<std::uint8_t>(modes.back()),
                                 view.assessed.settings.now);
    prepare_bom_view(view, words);
  } else if (argc > 2) {
    compare_boms(view, argv[2]);
  }
  if (argc > 2)
    std::fprintf(stderr, "%.3f\n",
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - key_start).count());
  std::printf("%zu rows\n", view.rows.size());
  // The view is let go when the user closes it, not before its first frame:
  // its teardown is no part of what is timed.
  std::fflush(stdout);
  std::_Exit(0);
}
