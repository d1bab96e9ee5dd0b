/*
 * Builds the prompt for the built-in chat model, shrinks it until its tokens fit the budget and
 * runs the model over it. The logits of the last prompt chunk give the first token; each token
 * drawn is then decoded, passed to the callback and fed back for the next logits. Caches must be
 * cleared first, and positions run on without a gap from the prompt into the answer. A stop token,
 * a false from the callback, an error or the token limit ends the loop.
 */
#include "core/meaning/chat_answer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <unordered_set>

#include "core/base/utf8.h"
#include "core/meaning/ask_chat.h"
#include "core/models/chat_model.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::size_t kChunk = 256;
constexpr std::size_t kAnswerTokens = 1024;
constexpr std::size_t kTopK = 20;
constexpr float kTopP = 0.8f;
constexpr float kTemperature = 0.5f;
constexpr float kRepeatPenalty = 1.05f;
constexpr std::size_t kRepeatWindow = 64;

Error answer_error(std::string text) { return Error::message(Message::as_is(std::move(text))); }

// The longest start of `text` of at most `bytes` bytes that ends between
// characters.
std::string text_start(const std::string& text, std::size_t bytes) {
  // Also keeps text[bytes] below in range. The loop then steps back over UTF-8 continuation bytes:
  // a cut at 1 inside a leading two-byte character becomes 0.
  if (bytes >= text.size()) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// Top-k, then the temperature, then top-p, drawn with `random`.
std::uint32_t draw_token(const std::vector<float>& logits, std::mt19937_64& random) {
  std::vector<std::uint32_t> order(logits.size());
  std::iota(order.begin(), order.end(), 0u);
  const std::size_t k = std::min(kTopK, order.size());
  // Equal logits are ordered by the smaller id, so the same logits and random state draw the same
  // token.
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k), order.end(),
                    [&](std::uint32_t a, std::uint32_t b) { return logits[a] > logits[b] || (logits[a] == logits[b] && a < b); });
  order.resize(k);
  std::vector<double> weights(k);
  const double top = logits[order[0]];
  double total = 0;
  // Subtracting the top logit makes the largest weight 1, so exp cannot overflow. At temperature
  // 0.5 a logit that is 1 lower weighs exp(-2), about 0.14.
  for (std::size_t i = 0; i < k; ++i) total += weights[i] = std::exp((logits[order[i]] - top) / kTemperature);
  double kept = 0;
  // With weights 1, 0.5, 0.25 and 0.25 the running share reaches 0.5, 0.75 and 0.875, so three
  // tokens are kept. The first is kept whatever its share.
  std::size_t keep = 0;
  while (keep < k && (keep == 0 || kept / total < kTopP)) kept += weights[keep++];
  // 53 random bits scaled to [0, 1), then to the kept weight, so the weights need no renormalising
  // after the cut.
  const double u = static_cast<double>(random() >> 11) * 0x1.0p-53 * kept;
  double sum = 0;
  for (std::size_t i = 0; i < keep; ++i) {
    sum += weights[i];
    if (u < sum) return order[i];
  }
  return order[keep - 1];
}

void penalise_repeats(std::vector<float>& logits, const std::vector<std::uint32_t>& generated) {
  std::unordered_set<std::uint32_t> seen;
  const std::size_t from = generated.size() > kRepeatWindow ? generated.size() - kRepeatWindow : 0;
  for (std::size_t i = from; i < generated.size(); ++i) {
    const std::uint32_t id = generated[i];
    if (id >= logits.size() || !seen.insert(id).second) continue;
    // Both branches lower the logit: 2.1 becomes 2.0 and -2.0 becomes -2.1. Dividing a negative
    // one would raise it.
    logits[id] = logits[id] >= 0 ? logits[id] / kRepeatPenalty : logits[id] * kRepeatPenalty;
  }
}

}  // namespace

std::string chat_prompt(bool thinking_model, const std::vector<AskTurn>& earlier, const std::string& question,
                        const std::vector<AskSource>& sources) {
  std::string prompt = "<|im_start|>system\n";
  prompt += ask_system_prompt();
  prompt += "\n\nSources:\n\n";
  prompt += format_sources(sources);
  prompt += "<|im_end|>\n";
  for (const AskTurn& turn : earlier)
    prompt += "<|im_start|>user\n" + turn.question + "<|im_end|>\n<|im_start|>assistant\n" +
              strip_invisible_controls(turn.answer) + "<|im_end|>\n";
  prompt += "<|im_start|>user\n" + question + "<|im_end|>\n<|im_start|>assistant\n";
  if (thinking_model) prompt += "<think>\n\n</think>\n\n";
  return prompt;
}

Result<ChatAnswerFacts> generate_answer(LoadedChatModel& model, bool thinking_model, const std::vector<AskTurn>& earlier,
                                        const std::string& question, const std::vector<AskSource>& sources,
                                        const AskPiece& on_piece) {
  const BpeTokenizer& tokenizer = model.tokenizer;
  // The oldest turns go first, then the last sources, down to one; the one
  // left is cut until the prompt fits, since positions past the caches
  // cannot be read.
  std::vector<AskTurn> turns = earlier;
  std::vector<AskSource> taken = sources;
  std::vector<std::uint32_t> ids;
  while (true) {
    auto encoded = tokenizer.encode(chat_prompt(thinking_model, turns, question, taken));
    // A failed encoding counts as too long, so the prompt is shortened and tried again; its error
    // is returned only when nothing is left to cut.
    const std::size_t size = encoded ? encoded.value->size() : std::numeric_limits<std::size_t>::max();
    if (size <= kChatPromptBudget) {
      ids = std::move(*encoded.value);
      break;
    }
    if (!turns.empty()) {
      turns.erase(turns.begin());
    } else if (taken.size() >= 2) {
      taken.pop_back();
    } else if (taken.size() == 1 && !taken.front().text.empty()) {
      std::string& text = taken.front().text;
      const double share = encoded ? static_cast<double>(kChatPromptBudget) / static_cast<double>(size) : 0.5;
      // For 2048 tokens and a text of 10000 bytes this gives 10000 * 0.5 * 0.95 = 4750 bytes. The
      // cap at size - 1 makes each round shorten the text, so the loop ends.
      text = text_start(text, std::min(text.size() - 1, static_cast<std::size_t>(static_cast<double>(text.size()) * share * 0.95)));
    } else if (!encoded) {
      return answer_error(encoded.error);
    } else {
      return answer_error("the question is too long for the built-in model: " + std::to_string(size) +
                          " tokens, at most " + std::to_string(kChatPromptBudget));
    }
  }
  // draw_token reads the first logit, so at least one prompt chunk must have run.
  if (ids.empty()) return answer_error("an empty question");

  std::vector<std::uint32_t> stops;
  for (const char* stop : {"<|im_end|>", "<|endoftext|>"})
    if (auto id = tokenizer.token_id(stop)) stops.push_back(*id);

  ChatAnswerFacts facts;
  facts.prompt_tokens = ids.size();
  model.weights.clear_caches();
  std::vector<float> logits;
  for (std::size_t at = 0; at < ids.size(); at += kChunk) {
    if (!on_piece("")) return facts;
    const std::size_t n = std::min(kChunk, ids.size() - at);
    auto out = model.weights.forward(std::span(ids).subspan(at, n), at);
    if (!out) return answer_error(out.error);
    logits = std::move(*out.value);
  }

  std::mt19937_64 random(ids.size());
  std::vector<std::uint32_t> generated;
  IncrementalDecoder decoder(tokenizer);
  bool in_think = false, visible = false;
  for (std::size_t i = 0; i < kAnswerTokens; ++i) {
    penalise_repeats(logits, generated);
    const std::uint32_t token = draw_token(logits, random);
    if (std::find(stops.begin(), stops.end(), token) != stops.end()) return facts;
    generated.push_back(token);
    ++facts.generated;
    auto piece = decoder.feed(token);
    if (!piece) return answer_error(piece.error);
    std::string text = strip_think_block(*piece.value, in_think);
    // Leading white space is dropped until something visible has been sent; after that it belongs
    // to the answer.
    if (!visible) text = std::string(trim_white_space_start(text));
    if (!text.empty()) visible = true;
    if (!on_piece(text)) return facts;
    auto out = model.weights.forward(std::span(&token, 1), ids.size() + i);
    if (!out) return answer_error(out.error);
    logits = std::move(*out.value);
  }
  // The token limit ran out before a stop token came, so an ellipsis marks the cut.
  on_piece(" \xE2\x80\xA6");
  return facts;
}

}  // namespace quendral
