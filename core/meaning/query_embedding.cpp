/*
 * Turns a query or a list of passages into vectors, through the built-in encoder when the engine
 * has one and otherwise through its model server. Both ways first put the prefix from
 * embed_prefixes in front of each text. The built-in way works on the engine's pool, in chunks
 * shared between threads; the server way sends its batches one after another. Either way vector i
 * of embed_passages belongs to passage i, though the texts may be encoded in another order.
 */
#include "core/meaning/query_embedding.h"

#include <algorithm>
#include <atomic>
#include <numeric>

#include "core/base/ascii_case.h"
#include "core/meaning/builtin_encoder.h"
#include "core/meaning/meaning_pool.h"

namespace quendral {

namespace {

// The texts encoded on the engine's pool: its two threads take chunks of 8
// in turn, so each text is in the chunk encode_texts would put it in.
std::vector<EncoderVector> encode_on_pool(const MeaningEngine& engine, const std::vector<std::string>& texts) {
  if (texts.size() <= kEncoderChunk) {
    std::vector<EncoderVector> vectors;
    engine.pool->run([&] { vectors = encode_texts(*engine.builtin, texts); });
    return vectors;
  }
  // Rounded up: 20 texts in chunks of 8 give (20 + 7) / 8 = 3 chunks, the last with 4 texts. Each
  // chunk has its own slot in `encoded`, so the threads write without a lock, and joining the
  // slots in turn restores the order of the texts.
  const std::size_t chunks = (texts.size() + kEncoderChunk - 1) / kEncoderChunk;
  std::vector<std::vector<EncoderVector>> encoded(chunks);
  std::atomic<std::size_t> next{0};
  engine.pool->run_on_both([&] {
    // fetch_add gives each chunk number to one thread only; a thread that draws a number past the
    // last chunk stops.
    for (std::size_t c; (c = next.fetch_add(1)) < chunks;) {
      const auto begin = texts.begin() + static_cast<std::ptrdiff_t>(c * kEncoderChunk);
      const auto end = texts.begin() + static_cast<std::ptrdiff_t>(std::min(texts.size(), (c + 1) * kEncoderChunk));
      encoded[c] = encode_texts(*engine.builtin, std::vector<std::string>(begin, end));
    }
  });
  std::vector<EncoderVector> vectors;
  vectors.reserve(texts.size());
  for (auto& chunk : encoded)
    for (auto& v : chunk) vectors.push_back(std::move(v));
  return vectors;
}

}  // namespace

// The views point at string literals, so they stay valid after the lower-cased name is gone. "e5"
// is looked for first and wins in a name that holds both marks.
EmbedPrefixes embed_prefixes(const MeaningEngine& engine) {
  if (engine.builtin) return {"query: ", "passage: "};
  const std::string name = ascii_lower(engine.server.model);
  if (name.find("e5") != std::string::npos) return {"query: ", "passage: "};
  if (name.find("nomic-embed") != std::string::npos) return {"search_query: ", "search_document: "};
  return {"", ""};
}

std::variant<MeaningVector, std::string> embed_query(const MeaningEngine& engine, std::string_view query,
                                                     std::optional<std::chrono::milliseconds> limit) {
  const std::string text = std::string(embed_prefixes(engine).query) + std::string(query);
  if (engine.builtin) {
    std::vector<EncoderVector> vectors = encode_on_pool(engine, {text});
    if (vectors.empty() || vectors.front().empty()) return std::string("the model gave no vector");
    return std::move(vectors.front());
  }
  EmbedResult result = embed_with_server(engine.server, {text}, limit);
  if (auto* error = std::get_if<EmbedError>(&result)) return error->message;
  // One text was sent, and a successful answer holds as many vectors as texts, so front() exists.
  return std::move(std::get<std::vector<MeaningVector>>(result).front());
}

EmbedResult embed_passages(const MeaningEngine& engine, const std::vector<std::string>& passages) {
  std::vector<MeaningVector> vectors;
  const std::string_view prefix = embed_prefixes(engine).passage;
  if (engine.builtin) {
    // Shortest first, so that each chunk pads little; put back in order.
    std::vector<std::size_t> order(passages.size());
    // order[k] is the passage encoded as the k-th text: lengths 30, 10 and 20 give the order 1, 2,
    // 0, so encoded[0] goes back to vectors[1].
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return passages[a].size() < passages[b].size(); });
    std::vector<std::string> texts;
    texts.reserve(passages.size());
    for (std::size_t i : order) texts.push_back(std::string(prefix) + passages[i]);
    std::vector<EncoderVector> encoded = passages.empty() ? std::vector<EncoderVector>{} : encode_on_pool(engine, texts);
    vectors.resize(passages.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      // A passage the encoder gave nothing for gets a zero vector of the usual width, so the later
      // passages keep their positions.
      MeaningVector v = k < encoded.size() ? std::move(encoded[k]) : MeaningVector{};
      vectors[order[k]] = v.empty() ? MeaningVector(kBuiltinVectorWidth, 0.0f) : std::move(v);
    }
    return vectors;
  }
  // 70 passages go out as requests of 32, 32 and 6.
  for (std::size_t at = 0; at < passages.size(); at += kPassagesPerRequest) {
    std::vector<std::string> batch;
    for (std::size_t i = at; i < passages.size() && i < at + kPassagesPerRequest; ++i)
      batch.push_back(std::string(prefix) + passages[i]);
    EmbedResult part = embed_with_server(engine.server, batch);
    if (std::holds_alternative<EmbedError>(part)) return part;
    for (MeaningVector& v : std::get<std::vector<MeaningVector>>(part)) vectors.push_back(std::move(v));
  }
  return vectors;
}

}  // namespace quendral
