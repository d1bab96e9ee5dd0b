// The notices learn the Ollama and speed advice from the shared look for
// model servers, as the upkeep asks them (current_notice_probes).

#include "app/shell/model_server_notices.h"

#include <gtest/gtest.h>

#include "core/config/search_config.h"
#include "core/meaning/servers/server_look.h"
#include "core/notices/notices.h"
#include "tests/support/server_places.h"

namespace quendral {
namespace {

TEST(ModelServerNotices, AdviceComesFromTheSharedLook) {
  // A card and no model server at any of the places.
  testing::ServerPlaces places;
  places.nvidia_smi("RTX, 12282");
  (void)places.look_now();
  const NoticeProbes probes = current_notice_probes();
  ASSERT_TRUE(probes.ollama_speed_advice);
  const auto ollama = probes.ollama_speed_advice(default_search_config());
  ASSERT_TRUE(ollama);
  EXPECT_TRUE(ollama->first.starts_with("This machine has RTX, but no model server answers")) << ollama->first;
  EXPECT_EQ(ollama->second, " Install: pkg install ollama");
  EXPECT_EQ(ollama->command, "pkg install ollama");

  SearchConfig search = default_search_config();
  search.ask_model = "builtin:qwen3-14b";
  ASSERT_TRUE(probes.model_speed_advice);
  const auto advice = probes.model_speed_advice(search);
  ASSERT_TRUE(advice);
  EXPECT_TRUE(advice->empty()) << "no server and no speed measured: nothing to say about Ask";
}

}  // namespace
}  // namespace quendral
