/*
 * Pulls an image on a second thread while the calling thread polls the running pulls and reports
 * each changed line. `status` is therefore called on the caller's thread, and the function returns
 * only once the puller is joined.
 */
#include "core/tools/image_pull_progress.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/tools/container_images.h"
#include "core/tools/image_reference.h"

namespace quendral {

Message image_pull_status(const std::string& image, const std::string& line) {
  return Message("export.pull_status",
                 {message_arg("pulling", Message("convert.pulling", {{"image", std::string(image_ref_without_digest(image))}})),
                  {"line", line}});
}

Status pull_image_showing_progress(const std::filesystem::path& runtime, const std::string& image, const StopFlag& stop,
                                   const std::function<void(const Message&)>& status) {
  if (container_image_size(runtime, image)) return {};
  // The puller writes this and the caller reads it only after join(), so it needs no lock of its
  // own.
  Status pulled = Error::message("convert.failed", {{"status", "pull"}});
  std::atomic<bool> finished{false};
  std::thread puller([&] {
    pulled = pull_container_image(runtime, image, stop);
    finished = true;
  });
  std::string shown;
  while (!finished) {
    // 15 naps of 20 ms make the 300 ms between two looks, yet the end of the pull is noticed after
    // one nap.
    for (int step = 0; step < 15 && !finished; ++step) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto running = pulls_in_progress();
    if (auto it = running.find(image); it != running.end() && it->second != shown) {
      shown = it->second;
      status(image_pull_status(image, shown));
    }
  }
  puller.join();
  return pulled;
}

}  // namespace quendral
