/*
 * Runs index_lines over the file and turns its progress calls into messages, closing with the one
 * that ends the job.
 */
#include "app/viewer/viewer_load_job.h"

#include <utility>

#include "app/shell/loop_wake.h"
#include "app/viewer/line_index.h"

namespace quendral {

void viewer_load_job(Sender<ViewerLoadNews> sender, OwnedFd fd, std::shared_ptr<LineIndex> index) {
  bool first = true;
  index_lines(std::move(fd), index, [&] {
    // The final message below reports a complete index.
    if (index->complete) return;
    sender.send(ViewerLoadNews{false});
    if (std::exchange(first, false)) wake_run_loop();
  });
  sender.send(ViewerLoadNews{true});
  wake_run_loop();
}

}  // namespace quendral
