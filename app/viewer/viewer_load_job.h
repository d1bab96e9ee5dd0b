#pragma once
// The thread body of the viewer's loader: it records where every line of a
// streamed file starts (index_lines, app/viewer/line_index.h) and tells the
// run loop after each piece, so that lines appear while the file is read;
// the first piece and the end wake the loop at once.

#include <memory>

#include "core/base/channel.h"
#include "core/base/owned_fd.h"

namespace quendral {

class LineIndex;

struct ViewerLoadNews {
  bool done = false;  // the load ended (end of file, cap, error or stop)
};
inline bool is_final_event(const ViewerLoadNews& news) { return news.done; }

void viewer_load_job(Sender<ViewerLoadNews> sender, OwnedFd fd, std::shared_ptr<LineIndex> index);

}  // namespace quendral
