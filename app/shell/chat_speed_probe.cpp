#include "app/shell/chat_speed_probe.h"

#include <pthread.h>

#include <memory>
#include <string>

#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "core/models/chat_speed.h"

namespace quendral {
namespace {

// Its end redraws the screen, so that a list showing the models' speed
// takes the new figure; it stops nothing and writes nothing of the user's.
class ChatSpeedProbe : public ChannelJob<ChatSpeedMeasured> {
 public:
  ChatSpeedProbe() : ChannelJob(JobTraits{}, std::string()) {}

 protected:
  void on_final(App&, ChatSpeedMeasured) override {}
  // A measurement that ended without a figure leaves the speed unknown.
  void lost(App&) override {}
};

}  // namespace

void start_chat_speed_probe(App& app) {
  if (chat_speed_known() || app.jobs().find<ChatSpeedProbe>() != nullptr) return;
  app.jobs().start(std::make_unique<ChatSpeedProbe>(), [](Sender<ChatSpeedMeasured> sender) {
    // "quendral-chat-probe", cut to the 15 bytes the kernel keeps of a name.
    ::pthread_setname_np(::pthread_self(), std::string("quendral-chat-probe").substr(0, 15).c_str());
    (void)sender.send(ChatSpeedMeasured{chat_speed_estimate()});
  });
}

}  // namespace quendral
