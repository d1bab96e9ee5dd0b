#pragma once
// The jobs of the compare view, owned by it: the search of a byte compare
// for the next or previous differing row (its answer moves the cursor, or
// says that nothing was found, or why the files could not be read), and the
// clock that redraws the view while its compare still moves.

#include "core/compare/byte_seek.h"

namespace quendral {

struct App;
struct FileCompareView;

void start_compare_seek(App& app, FileCompareView& view, SeekRequest request);
void start_compare_clock(App& app, FileCompareView& view);
// Chooses the syntax of each side by its file name on a job.
void start_compare_syntax_pick(App& app, FileCompareView& view);

}  // namespace quendral
