#pragma once
// The status line of a running job: a key clears it, and the job's next
// pass puts its line back.

#include <functional>
#include <string>

namespace quendral {

class App;

// Puts `line()` on the status line when nothing stands there. True when it
// did, so that the pass draws again.
bool put_back_progress_line(App& app, const std::function<std::string()>& line);

}  // namespace quendral
