#include "core/meaning/chat_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/models/chat_model.h"
#include "tests/models/small_tokenizer.h"
#include "tests/models/tiny_qwen3.h"

namespace quendral {
namespace {

// A tiny random model whose vocabulary covers the small tokenizer's ids.
LoadedChatModel tiny_chat_model(std::optional<std::uint32_t> says = std::nullopt) {
  testing::TinyQwen3 tiny;
  tiny.blocks = 1;
  tiny.vocab = 1024;
  tiny.says = says;
  const std::string bytes = tiny.bytes();
  GgufInput in(bytes);
  auto header = read_gguf_header(in);
  auto weights = build_qwen3_model(in, *header.value);
  auto tokenizer = BpeTokenizer::from_json(testing::small_tokenizer_json());
  return LoadedChatModel{std::move(*weights.value), std::move(*tokenizer.value), {}, "tiny", false};
}

std::uint32_t model_token_id(const std::string& text) {
  return *BpeTokenizer::from_json(testing::small_tokenizer_json()).value->token_id(text);
}

struct Answer {
  std::vector<std::string> pieces;
  ChatAnswerFacts facts;
};

Answer answer(LoadedChatModel& model, const std::string& question, std::size_t calls,
              const std::vector<AskSource>& sources = {}, const std::vector<AskTurn>& earlier = {}) {
  Answer out;
  auto facts = generate_answer(model, true, earlier, question, sources, [&](std::string_view piece) {
    out.pieces.emplace_back(piece);
    return out.pieces.size() < calls;
  });
  EXPECT_TRUE(facts) << (facts ? "" : facts.error().debug_text());
  if (facts) out.facts = *facts;
  return out;
}

TEST(ChatAnswer, ThePromptIsReadInChunksAndTheSameSeedDrawsTheSameTokens) {
  LoadedChatModel model = tiny_chat_model();
  // Each "x" is a token of its own: the question makes the prompt 600
  // tokens long, read in chunks of 256, 256 and 88.
  const std::size_t base = model.tokenizer.encode(chat_prompt(true, {}, "", {})).value->size();
  const std::string question(600 - base, 'x');
  ASSERT_EQ(model.tokenizer.encode(chat_prompt(true, {}, question, {})).value->size(), 600u);
  const Answer first = answer(model, question, 4);
  EXPECT_EQ(first.facts.prompt_tokens, 600u);
  EXPECT_EQ(first.facts.generated, 1u);
  EXPECT_EQ(first.pieces, (std::vector<std::string>{"", "", "", first.pieces[3]}));

  const Answer a = answer(model, "hello", 20), b = answer(model, "hello", 20);
  EXPECT_EQ(a.pieces, b.pieces);
  EXPECT_EQ(a.facts.generated, 20 - (a.facts.prompt_tokens + 255) / 256);
}

TEST(ChatAnswer, AnEndOfTurnAsTheFirstTokenEndsTheAnswerAfterThePromptsEmptyPieces) {
  LoadedChatModel model = tiny_chat_model(model_token_id("<|im_end|>"));
  const std::size_t base = model.tokenizer.encode(chat_prompt(true, {}, "", {})).value->size();
  const Answer ended = answer(model, std::string(600 - base, 'x'), 100);
  EXPECT_EQ(ended.facts.prompt_tokens, 600u);
  EXPECT_EQ(ended.facts.generated, 0u);
  EXPECT_EQ(ended.pieces, (std::vector<std::string>{"", "", ""}));
}

TEST(ChatAnswer, APromptTooLongIsCutUntilItFits) {
  LoadedChatModel model = tiny_chat_model();
  const std::string long_text(3000, 'y');
  // Three long earlier turns and two long sources: the turns go, then the
  // second source, then the first source's text is cut.
  const std::vector<AskTurn> earlier(3, AskTurn{long_text, long_text});
  const std::vector<AskSource> sources = {{"/a.txt", long_text}, {"/b.txt", long_text}};
  const Answer cut = answer(model, "what?", 2, sources, earlier);
  EXPECT_LE(cut.facts.prompt_tokens, kChatPromptBudget);
  EXPECT_GT(cut.facts.prompt_tokens, kChatPromptBudget / 2);

  // A question that does not fit alone is refused, never read past the
  // context.
  auto refused = generate_answer(model, true, {}, std::string(1500, 'z'), {}, [](std::string_view) { return true; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().msg().arg("text")->rfind("the question is too long for the built-in model", 0), 0u);
}

}  // namespace
}  // namespace quendral
