// The advice built on a look for model servers: the machine's verdict, the
// Ollama advice, the Ask model, the Ask and code choices, speed and context.

#include <gtest/gtest.h>

#include "core/i18n/render.h"

#include "core/config/server_address.h"
#include "core/models/ask_model_choices.h"
#include "core/models/code_model_advice.h"
#include "core/models/context_advice.h"
#include "core/models/model_advice.h"
#include "core/models/speed_advice.h"

namespace quendral {
namespace {

// A title's pieces as the screen shows them.
std::string joined(const std::vector<Message>& pieces) {
  std::string out;
  for (const Message& piece : pieces) out += (out.empty() ? "" : " \u00b7 ") + render(piece);
  return out;
}

// The two flags at the end are the other way round in embedder; they separate models that can
// answer for Ask from those that only make vectors.
ServerModel chat(std::string name, std::optional<double> billions = std::nullopt,
                 std::optional<std::uint64_t> context = std::nullopt) {
  return ServerModel{std::move(name), billions, context, false, true};
}
ServerModel embedder(std::string name) { return ServerModel{std::move(name), std::nullopt, std::nullopt, true, false}; }

// An empty vram stands for a card whose memory is not known, which is not the same as having no
// card.
GpuInfo card(std::optional<std::uint64_t> vram, std::uint64_t ram = 32) {
  return GpuInfo{ram, GpuCard{"Radeon 7600", GpuVendor::AMD, vram}, false};
}

// One Ollama at its usual address on a machine with a 16 GB card.
LookResult ollama_look(std::vector<ServerModel> models, std::uint8_t rating = kRatedGpu) {
  // A rating belongs to the server at the same position, so a test that changes one list must keep
  // the other in step.
  LookResult look;
  look.servers = {{"http://localhost:11434", "ollama", std::move(models), ServerKind::Ollama}};
  look.ratings = {rating};
  look.machine = card(16);
  return look;
}

TEST(MachineAdvice, CardMemoryDecidesTheChatModelAndTheOllamaAdvice) {
  const MachineAdvice cpu = machine_advice(GpuInfo{64, std::nullopt, false}, 0);
  EXPECT_EQ(cpu.chat_model, "qwen3:4b");
  EXPECT_EQ(cpu.meaning_model, "");
  EXPECT_EQ(cpu.why, "No graphics card found (64 GB of memory): the built-in model makes the vectors on the processor. "
                     "Ask works with the built-in chat model, slowly, or can stay off.");
  EXPECT_FALSE(cpu.ollama);
  EXPECT_FALSE(cpu.server_kind);

  // The chat model steps up at 8 and at 16 GB of card memory, so 15 still gets the 8b model.
  // Ollama is advised at 4 GB but not at 3; a card of unknown memory gets the smallest model and
  // the Ollama advice all the same.
  const struct {
    std::optional<std::uint64_t> vram;
    const char* chat;
    bool ollama;
  } cases[] = {{std::nullopt, "qwen3:4b", true}, {3, "qwen3:4b", false}, {4, "qwen3:4b", true},
               {8, "qwen3:8b", true},            {15, "qwen3:8b", true}, {16, "qwen3:14b", true}};
  for (const auto& c : cases) {
    const MachineAdvice advice = machine_advice(card(c.vram), 0);
    EXPECT_EQ(advice.chat_model, c.chat);
    EXPECT_EQ(advice.meaning_model, "bge-m3");
    EXPECT_EQ(advice.server_kind, ServerKind::Ollama);
    EXPECT_EQ(advice.ollama.has_value(), c.ollama) << c.vram.value_or(0);
  }
  const auto ollama = ollama_speed_advice(card(4), 0);
  ASSERT_TRUE(ollama);
  EXPECT_TRUE(ollama->text.starts_with("This machine has Radeon 7600, but no model server answers")) << ollama->text;
  EXPECT_TRUE(ollama->text.ends_with("look again in Set up smart search.")) << ollama->text;
  EXPECT_EQ(ollama->rest, " Install: pkg install ollama");
  EXPECT_EQ(ollama->command, "pkg install ollama");
  EXPECT_FALSE(ollama_speed_advice(card(4), 1)) << "a server answers";
  EXPECT_FALSE(ollama_speed_advice(GpuInfo{8, std::nullopt, true}, 0)) << "an NPU alone";
}

TEST(MachineAdvice, ServersAndTheirAddresses) {
  const struct {
    const char* url;
    const char* host;
    bool local;
  } hosts[] = {{"https://joe:pw@[::1]:8443/v1?x#y", "[::1]:8443", true},
               {"localhost:11434", "localhost:11434", true},
               {"http://127.0.0.2/", "127.0.0.2", true},
               {"http://models.example:11434", "models.example:11434", false}};
  for (const auto& h : hosts) {
    EXPECT_EQ(strip_url_scheme(h.url), h.host);
    EXPECT_EQ(is_local_server(h.url), h.local) << h.url;
  }
  EXPECT_TRUE(same_server("http://localhost:11434", "http://127.0.0.1:11434/"));
  EXPECT_TRUE(same_server("http://localhost", "http://127.0.0.1"));
  EXPECT_FALSE(same_server("http://localhost:11434", "http://127.0.0.1:8000"));
  EXPECT_FALSE(same_server("http://a.example:1", "http://b.example:1"));

  // Rated 2 counts only with a card or an NPU; the sure ones come first.
  LookResult look;
  look.servers = {{"http://localhost:1", "openai", {}, ServerKind::Jan},
                  {"http://localhost:2", "openai", {}, ServerKind::Jan},
                  {"http://localhost:3", "openai", {}, ServerKind::Jan}};
  // With neither a card nor an NPU only the third server is usable. Once npu is set the first one
  // joins it, placed behind the sure one, and the one rated for the processor stays out.
  look.ratings = {kRatedUnknown, kRatedCpu, kRatedGpu};
  EXPECT_EQ(usable_servers(look).size(), 1u);
  look.machine.npu = true;
  const auto usable = usable_servers(look);
  ASSERT_EQ(usable.size(), 2u);
  // The pairs point into look.servers, so look must outlive them and its server list must not
  // change in the meantime. The second half of a pair tells whether the server is a sure one.
  EXPECT_EQ(usable[0].first, &look.servers[2]);
  EXPECT_TRUE(usable[0].second);
  EXPECT_EQ(usable[1].first, &look.servers[0]);
  EXPECT_FALSE(usable[1].second);
}

TEST(MachineAdvice, TheAskModelToRecommend) {
  SearchConfig search = default_search_config();
  EXPECT_EQ(machine_model_advice(search, nullptr), "builtin:qwen3-1.7b");
  // A 16 GB card calls for qwen3:14b. Case is ignored and an ending such as -q8 is allowed, so the
  // first match in the server's order wins over the exact name after it. With no match at all, as
  // further down, the first chat model is taken.
  LookResult look = ollama_look({embedder("bge-m3"), chat("QWEN3:14B-q8"), chat("qwen3:14b"), chat("llama3")});
  EXPECT_EQ(machine_model_advice(search, &look), "QWEN3:14B-q8");
  look.machine = GpuInfo{64, std::nullopt, false};
  look.ratings = {kRatedCpu};
  EXPECT_EQ(machine_model_advice(search, &look), "builtin:qwen3-1.7b") << "no card: no server is usable";
  look = ollama_look({chat("llama3"), chat("mistral")});
  EXPECT_EQ(machine_model_advice(search, &look), "llama3");
  // The meaning engine also limits which servers count for Ask: the look stays as it was, yet the
  // answer changes from llama3 to the built-in model.
  search.meaning_engine = "openai";
  EXPECT_EQ(machine_model_advice(search, &look), "builtin:qwen3-1.7b") << "openai without an address";
  search.meaning_engine = "builtin";
  look.servers[0].kind = ServerKind::LocalAI;
  EXPECT_EQ(machine_model_advice(search, &look), "builtin:qwen3-1.7b") << "builtin takes only Ollama";
}

TEST(AskModelChoices, ServerGroupAndBuiltInGroup) {
  const SearchConfig search = default_search_config();
  // A null look stands for a search that has not come back: the server group is there but empty,
  // while the built-in group can already be chosen from.
  auto groups = model_server_summary(search, nullptr, std::nullopt);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_TRUE(groups[0].loading);
  EXPECT_EQ(render(groups[0].note.value()), "Loading…");
  EXPECT_TRUE(groups[0].choices.empty());
  EXPECT_EQ(joined(groups[0].title), "On Ollama at localhost:11434");
  ASSERT_FALSE(groups[1].choices.empty());
  EXPECT_EQ(groups[1].choices[0].value, "builtin:qwen3-1.7b");
  EXPECT_TRUE(groups[1].choices[0].recommended);
  EXPECT_FALSE(groups[1].choices[0].slow);

  LookResult look = ollama_look({embedder("bge-m3"), chat("qwen3:14b")});
  groups = model_server_summary(search, &look, std::nullopt);
  EXPECT_EQ(joined(groups[0].title), "On Ollama at localhost:11434 \u00b7 on the graphics card (Radeon 7600)");
  ASSERT_EQ(groups[0].choices.size(), 1u);
  EXPECT_EQ(groups[0].choices[0], (ModelChoice{"qwen3:14b", {Message::as_is("qwen3:14b")}, true, true, false}));
  EXPECT_FALSE(groups[0].note);
  for (const ModelChoice& c : groups[1].choices) EXPECT_TRUE(c.slow) << c.value;

  // A server that answers but has only an embedding model gets a different note from one that does
  // not answer at all.
  look = ollama_look({embedder("bge-m3")});
  EXPECT_EQ(render(model_server_summary(search, &look, std::nullopt)[0].note.value()), "Ollama has no model that answers yet");
  look.servers.clear();
  look.ratings.clear();
  EXPECT_EQ(render(model_server_summary(search, &look, std::nullopt)[0].note.value()), "Ollama does not answer at localhost:11434");

  // One built-in model is offered even at 0 GB; a second comes in at 16 GB and a third at 32, with
  // 15 still on the lower side.
  const struct {
    std::uint64_t memory;
    std::size_t offered;
  } fits[] = {{0, 1}, {15, 1}, {16, 2}, {32, 3}};
  for (const auto& f : fits) EXPECT_EQ(builtin_model_choices(f.memory, false, "", std::nullopt).size(), f.offered);
}

TEST(CodeModelAdvice, TheLargestCodeModelThatFitsTheCard) {
  SearchConfig search = default_search_config();
  // On a 16 GB card the 30b coder ends up in too_large and the 7b one is chosen. qwen3:14b appears
  // in neither place, as it is not taken for a code model.
  LookResult look = ollama_look({chat("qwen3-coder:30b-a3b"), chat("qwen2.5-coder:7b"), chat("qwen3:14b", 14.8),
                                 chat("qwen3:32b", 32.8)});
  search.ask_model = "qwen3:14b";
  CodeAdvice advice = code_model_rows(search, &look);
  EXPECT_EQ(advice.best, "qwen2.5-coder:7b");
  EXPECT_EQ(advice.too_large, std::vector<std::string>{"qwen3-coder:30b-a3b"});
  EXPECT_EQ(advice.text, "qwen2.5-coder:7b on Ollama (about 5 GB) fits the Radeon 7600 (16 GB) and answers code questions.");
  // The Ask model needs room on the same card, so with one of 32.8 billion parameters the text
  // adds that the two do not fit side by side.
  search.ask_model = "qwen3:32b";
  EXPECT_TRUE(code_model_rows(search, &look).text.find("but not beside qwen3:32b") != std::string::npos);

  // Without the card's memory no fit can be worked out, so no model is named as best.
  look.machine.gpu->vram_gb.reset();
  EXPECT_EQ(code_model_rows(search, &look).best, std::nullopt);
  // The number before the b is read as billions: 30b-a3b gives 30, not the 3 of a3b, and the bare
  // 2 in starcoder2 is no size.
  EXPECT_EQ(parse_model_params("qwen3-coder:30b-a3b"), 30.0);
  EXPECT_EQ(parse_model_params("starcoder2"), std::nullopt);
  EXPECT_TRUE(is_code_model("Devstral-Small"));
}

TEST(ModelSpeedAdvice, AServerOnTheCardIsOfferedForASlowBuiltInAskModel) {
  SearchConfig search = default_search_config();
  search.ask_model = "builtin:qwen3-14b";
  const LookResult look = ollama_look({chat("qwen3:14b")});
  const auto advice = model_speed_advice(search, look, std::nullopt);
  ASSERT_FALSE(advice.empty());
  EXPECT_EQ(advice[0].text, "Qwen3 14B runs on the processor here, slowly. qwen3:14b on Ollama runs on your graphics card "
                            "(Radeon 7600) and answers far sooner.");
  EXPECT_EQ(advice[0].short_text, "Qwen3 14B is slow here, on the processor");
  EXPECT_EQ(advice[0].button, "Use qwen3:14b");
  EXPECT_EQ(advice[0].changes, (std::map<std::string, std::string>{{"ask_model", "qwen3:14b"}}));
  EXPECT_TRUE(advice[0].about_ask);

  // Without a usable server and without a speed measured: nothing about Ask.
  LookResult none;
  none.machine = card(16);
  EXPECT_TRUE(model_speed_advice(search, none, std::nullopt).empty());
  // A slow processor and no smaller model under ten seconds.
  search.ask_model = "builtin:qwen3-1.7b";
  // A speed was measured this time, so there is advice about Ask even without a server. It carries
  // no button, as it points to setting up a server and not to a model to switch to.
  const auto slow = model_speed_advice(search, none, 1.0);
  ASSERT_EQ(slow.size(), 1u);
  EXPECT_TRUE(slow[0].text.ends_with("A model server on a graphics card answers far sooner: Set up… finds one."));
  EXPECT_FALSE(slow[0].button);

  // Meaning on the built-in model with an embedding model on the card.
  search = default_search_config();
  search.meaning = true;
  // The embedding model listed first is not the one taken: bge-m3 is what machine_advice names for
  // a machine with a card, and the tag :567m does not keep it from matching.
  const LookResult embeds = ollama_look({embedder("nomic-embed-text"), embedder("bge-m3:567m")});
  const auto meaning = model_speed_advice(search, embeds, std::nullopt);
  ASSERT_EQ(meaning.size(), 1u);
  EXPECT_FALSE(meaning[0].about_ask);
  // Engine, model and address change together, since the engine and model are of use only with the
  // server that holds them.
  EXPECT_EQ(meaning[0].changes, (std::map<std::string, std::string>{{"meaning_engine", "ollama"},
                                                                    {"meaning_model", "bge-m3:567m"},
                                                                    {"meaning_url", "http://localhost:11434"}}));
}

TEST(ContextAdvice, AskContextAgainstTheModelsWindow) {
  SearchConfig search = default_search_config();
  search.ask_model = "qwen3:8b";
  // The suggestion stays within the window: 4000 gives 3072, and 40960 gives 32768. A window of
  // 12000 against 8192 brings no advice at all, which differs from the 0 for a window of 900,
  // where advice is given without a usable size.
  const struct {
    std::uint64_t ask_context;
    std::uint64_t window;
    std::optional<std::uint64_t> suggested;
  } cases[] = {{8192, 40960, 32768}, {8192, 12000, std::nullopt}, {8192, 4000, 3072}, {500, 4096, 4096}, {8192, 900, 0}};
  for (const auto& c : cases) {
    search.ask_context = c.ask_context;
    const LookResult look = ollama_look({chat("qwen3:8b", 8.2, c.window)});
    const auto advice = context_window_advice(search, &look);
    ASSERT_EQ(advice.has_value(), c.suggested.has_value()) << c.window;
    if (advice) {
      EXPECT_EQ(advice->first, *c.suggested) << c.window;
    }
  }
  search.ask_context = 8192;
  const LookResult look = ollama_look({chat("qwen3:8b", 8.2, 40960)});
  EXPECT_EQ(context_window_advice(search, &look)->second,
            "qwen3:8b takes up to 40960 tokens, and Ask gives it 8192: it reads less of your files for a question than it "
            "could.");
  // The look still lists a server model with a larger window, but a built-in Ask model gets no
  // advice from it.
  search.ask_model = "builtin:qwen3-4b";
  EXPECT_FALSE(context_window_advice(search, &look));
}

}  // namespace
}  // namespace quendral
