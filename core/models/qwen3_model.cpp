/*
 * Loads a Qwen3 decoder from GGUF metadata and tensors, then runs token ids through it to score
 * what comes next. Hyper-parameters are read first because tensor shapes are checked against them,
 * and a failed read hands its text up through GgufRead. The forward pass keeps one running vector
 * per token, to which each block adds its attention and feed-forward results. Keys and values stay
 * in the blocks between calls, so a call depends on earlier ones: its position must continue what
 * the caches hold, or step back into it.
 */
#include "core/models/qwen3_model.h"

#include <algorithm>
#include <cmath>

#include "core/models/quant_blocks.h"

namespace quendral {
namespace {

std::string num(std::uint64_t v) { return std::to_string(v); }

// The type is compared before std::get, which would throw if the variant held another alternative.
// A U32 is held widened to 64 bits, hence the narrowing cast.
GgufRead<std::uint32_t> u32_key(const GgufHeader& h, const char* key) {
  auto found = h.metadata.find(key);
  if (found == h.metadata.end()) return GgufRead<std::uint32_t>::failed(std::string("cannot find ") + key + " in metadata");
  if (found->second.type != GgufType::U32) return GgufRead<std::uint32_t>::failed("not a u32 " + found->second.debug());
  return {static_cast<std::uint32_t>(std::get<std::uint64_t>(found->second.v)), {}};
}

GgufRead<double> f32_key(const GgufHeader& h, const char* key) {
  auto found = h.metadata.find(key);
  if (found == h.metadata.end()) return GgufRead<double>::failed(std::string("cannot find ") + key + " in metadata");
  if (found->second.type != GgufType::F32) return GgufRead<double>::failed("not a f32 " + found->second.debug());
  return {std::get<double>(found->second.v), {}};
}

std::string shape_text(const std::vector<std::uint64_t>& dims) {
  std::string out = "[";
  for (std::size_t i = 0; i < dims.size(); ++i) out += (i ? ", " : "") + num(dims[i]);
  return out + "]";
}

// A tensor of exactly `want` dims (outermost first), or a text saying what
// came instead.
GgufRead<GgufTensor> tensor_of_shape(GgufInput& in, const GgufHeader& h, const std::string& name,
                                     const std::vector<std::uint64_t>& want) {
  auto t = read_gguf_tensor(in, h, name);
  if (!t) return t;
  // The whole lists are compared, so a tensor with the right number of elements but another split
  // or another number of dimensions is refused too.
  if (t.value->dims != want)
    return GgufRead<GgufTensor>::failed("shape mismatch for " + name + ", expected " + shape_text(want) + ", got " +
                                        shape_text(t.value->dims));
  return t;
}

// Expands a tensor of whatever stored type into plain floats. The element count comes from `want`,
// which by then equals the tensor's own dims.
GgufRead<std::vector<float>> floats_of(GgufInput& in, const GgufHeader& h, const std::string& name,
                                       const std::vector<std::uint64_t>& want) {
  auto t = tensor_of_shape(in, h, name, want);
  if (!t) return GgufRead<std::vector<float>>::failed(t.error);
  std::uint64_t n = 1;
  for (auto d : want) n *= d;
  std::vector<float> out(static_cast<std::size_t>(n));
  dequantize_row(t.value->type, t.value->bytes.data(), out.data(), out.size());
  return {std::move(out), {}};
}

GgufRead<QuantMatrix> matrix_of(GgufInput& in, const GgufHeader& h, const std::string& name, std::uint64_t rows,
                                std::uint64_t cols) {
  auto t = tensor_of_shape(in, h, name, {rows, cols});
  if (!t) return GgufRead<QuantMatrix>::failed(t.error);
  // QuantMatrix::row finds a row by a fixed byte stride, which needs each row to start on a block
  // boundary. With 256 elements to a block, 1,024 columns make four blocks, while 1,000 would
  // leave 232 elements over.
  if (cols % quant_block(t.value->type).elements != 0)
    return GgufRead<QuantMatrix>::failed("rows of " + name + " are not whole blocks");
  QuantMatrix m;
  m.type = t.value->type;
  m.rows = static_cast<std::size_t>(rows);
  m.cols = static_cast<std::size_t>(cols);
  m.bytes = std::move(t.value->bytes);
  return {std::move(m), {}};
}

// Divides by the root of the mean square, then applies the learned weight per element. For {3, 4}
// the mean square is 12.5 and the scale about 0.283, giving about 0.85 and 1.13 before weights.
// The sum is finished before the first write and each element is read before it is replaced, so
// `out` may be `x` itself, as forward does for queries and keys. The sum is kept in double to lose
// less precision over long vectors.
void rms_norm(const float* x, const float* weight, std::size_t n, double epsilon, float* out) {
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i) squares += static_cast<double>(x[i]) * x[i];
  const float scale = static_cast<float>(1.0 / std::sqrt(squares / static_cast<double>(n) + epsilon));
  for (std::size_t i = 0; i < n; ++i) out[i] = x[i] * scale * weight[i];
}

// Rotates the two halves of one head, as the NeoX layout pairs them.
void rotate(float* head, std::size_t head_dim, const float* cos, const float* sin) {
  const std::size_t half = head_dim / 2;
  for (std::size_t i = 0; i < half; ++i) {
    // Both old values are needed for both results, so they are saved before either slot is
    // overwritten.
    const float a = head[i], b = head[i + half];
    head[i] = a * cos[i] - b * sin[i];
    head[i + half] = a * sin[i] + b * cos[i];
  }
}

// For very negative x the exponential overflows to infinity and the quotient becomes zero, not
// NaN. silu(1) is about 0.731.
float silu(float x) { return x / (1.0f + std::exp(-x)); }

}  // namespace

GgufRead<Qwen3Params> read_qwen3_params(const GgufHeader& h) {
  using Out = GgufRead<Qwen3Params>;
  Qwen3Params p;
  // Pairs each key with the field it fills, so one loop handles them all and the first missing or
  // mistyped key ends the read.
  const std::pair<const char*, std::uint32_t*> u32s[] = {
      {"qwen3.attention.head_count", &p.heads},      {"qwen3.attention.head_count_kv", &p.kv_heads},
      {"qwen3.attention.key_length", &p.head_dim},   {"qwen3.block_count", &p.blocks},
      {"qwen3.embedding_length", &p.embedding},      {"qwen3.context_length", &p.context},
  };
  for (const auto& [key, into] : u32s) {
    auto v = u32_key(h, key);
    if (!v) return Out::failed(v.error);
    *into = *v.value;
  }
  auto epsilon = f32_key(h, "qwen3.attention.layer_norm_rms_epsilon");
  if (!epsilon) return Out::failed(epsilon.error);
  p.epsilon = *epsilon.value;
  auto base = f32_key(h, "qwen3.rope.freq_base");
  if (!base) return Out::failed(base.error);
  p.rope_base = *base.value;
  auto dtype = h.metadata.find("general.dtype");
  // False only when the key is present, is a U32 and holds 0; a missing key or one of another type
  // leaves it true.
  p.half_work = !(dtype != h.metadata.end() && dtype->second.type == GgufType::U32 &&
                  std::get<std::uint64_t>(dtype->second.v) == 0);
  return {p, {}};
}

GgufRead<Qwen3Model> build_qwen3_model(GgufInput& in, const GgufHeader& h) {
  using Out = GgufRead<Qwen3Model>;
  auto params = read_qwen3_params(h);
  if (!params) return Out::failed(params.error);
  Qwen3Model m;
  m.params = *params.value;
  const Qwen3Params& p = m.params;
  // forward divides the heads by kv_heads to find how many query heads share one key/value head,
  // so the division must be exact and its divisor not zero.
  if (p.kv_heads == 0 || p.heads == 0 || p.heads % p.kv_heads != 0)
    return Out::failed("the " + num(p.heads) + " attention heads cannot be shared out among " + num(p.kv_heads) +
                       " key/value heads");
  // rotate pairs the first half of a head with the second, so the size must be even. forward also
  // divides by half the head size, which this keeps above zero.
  if (p.head_dim == 0 || p.head_dim % 2 != 0 || p.embedding == 0)
    return Out::failed("a head size of " + num(p.head_dim) + " and a hidden size of " + num(p.embedding) +
                       " do not make a decoder");

  auto embd = h.tensors.find("token_embd.weight");
  if (embd == h.tensors.end()) return Out::failed("cannot find tensor info for token_embd.weight");
  // The vocabulary size is in none of the hyper-parameters read, so it is taken from the outer
  // dimension here and later demanded of the output matrix.
  if (embd->second.dims.size() != 2 || embd->second.dims[1] != p.embedding || embd->second.dims[0] == 0)
    return Out::failed("shape mismatch for token_embd.weight, expected [vocab, " + num(p.embedding) + "], got " +
                       shape_text(embd->second.dims));
  const std::uint64_t vocab = embd->second.dims[0];
  auto table = floats_of(in, h, "token_embd.weight", {vocab, p.embedding});
  if (!table) return Out::failed(table.error);
  m.vocab = static_cast<std::size_t>(vocab);
  m.token_embd = std::move(*table.value);

  // Rotary tables for the positions the caches hold.
  const std::size_t positions = std::min<std::size_t>(std::max<std::uint32_t>(p.context, 1), kChatContext);
  // Each position has a row of `half` angles. Column 0 turns by one radian per position, and later
  // columns turn more slowly when the base is above 1. A file declaring a context of 40,960 still
  // gets 2,048 rows, and forward takes its position limit from the size of this table.
  const std::size_t half = p.head_dim / 2;
  m.rope_cos.resize(positions * half);
  m.rope_sin.resize(positions * half);
  for (std::size_t i = 0; i < half; ++i) {
    const double frequency = std::pow(p.rope_base, -2.0 * static_cast<double>(i) / p.head_dim);
    for (std::size_t pos = 0; pos < positions; ++pos) {
      const double angle = static_cast<double>(pos) * frequency;
      m.rope_cos[pos * half + i] = static_cast<float>(std::cos(angle));
      m.rope_sin[pos * half + i] = static_cast<float>(std::sin(angle));
    }
  }

  // Widened before multiplying, so that the product of two 32-bit values cannot wrap.
  const std::uint64_t q_rows = std::uint64_t{p.heads} * p.head_dim, kv_rows = std::uint64_t{p.kv_heads} * p.head_dim;
  for (std::uint32_t b = 0; b < p.blocks; ++b) {
    const std::string at = "blk." + num(b) + ".";
    Qwen3Block block;
    // Moves a successful read into its field, or gives back the error text. It is generic because
    // the fields are both matrices and float vectors. The `if (!failed)` before each call keeps
    // later tensors from being read once one has failed.
    auto fail_or = [&](auto read, auto& into) {
      if (!read) return std::optional<std::string>(read.error);
      into = std::move(*read.value);
      return std::optional<std::string>();
    };
    std::optional<std::string> failed;
    if (!failed) failed = fail_or(matrix_of(in, h, at + "attn_q.weight", q_rows, p.embedding), block.q);
    if (!failed) failed = fail_or(matrix_of(in, h, at + "attn_k.weight", kv_rows, p.embedding), block.k);
    if (!failed) failed = fail_or(matrix_of(in, h, at + "attn_v.weight", kv_rows, p.embedding), block.v);
    if (!failed) failed = fail_or(matrix_of(in, h, at + "attn_output.weight", p.embedding, q_rows), block.o);
    if (!failed) failed = fail_or(floats_of(in, h, at + "attn_q_norm.weight", {p.head_dim}), block.q_norm);
    if (!failed) failed = fail_or(floats_of(in, h, at + "attn_k_norm.weight", {p.head_dim}), block.k_norm);
    if (!failed) failed = fail_or(floats_of(in, h, at + "attn_norm.weight", {p.embedding}), block.attn_norm);
    if (!failed) failed = fail_or(floats_of(in, h, at + "ffn_norm.weight", {p.embedding}), block.ffn_norm);
    if (failed) return Out::failed(*failed);
    auto gate = h.tensors.find(at + "ffn_gate.weight");
    // The feed-forward width is taken from the gate tensor and then required of all three
    // matrices. A gate without exactly two dimensions leaves 0 here, and the shape check in
    // matrix_of then ends the build.
    const std::uint64_t ffn = gate != h.tensors.end() && gate->second.dims.size() == 2 ? gate->second.dims[0] : 0;
    if (!failed) failed = fail_or(matrix_of(in, h, at + "ffn_gate.weight", ffn, p.embedding), block.gate);
    if (!failed) failed = fail_or(matrix_of(in, h, at + "ffn_up.weight", ffn, p.embedding), block.up);
    if (!failed) failed = fail_or(matrix_of(in, h, at + "ffn_down.weight", p.embedding, ffn), block.down);
    if (failed) return Out::failed(*failed);
    m.blocks.push_back(std::move(block));
  }
  auto norm = floats_of(in, h, "output_norm.weight", {p.embedding});
  if (!norm) return Out::failed(norm.error);
  m.output_norm = std::move(*norm.value);
  auto output = matrix_of(in, h, "output.weight", vocab, p.embedding);
  // The embedding table is read a second time because token_embd holds expanded floats, while
  // multiply wants the rows in their stored form.
  if (!output) output = matrix_of(in, h, "token_embd.weight", vocab, p.embedding);
  if (!output) return Out::failed(output.error);
  m.output = std::move(*output.value);
  return {std::move(m), {}};
}

// clear() leaves the vectors' capacity in place, so a new conversation can refill them without
// allocating again. A forward call at position 0 also drops the old entries by itself.
void Qwen3Model::clear_caches() {
  for (Qwen3Block& b : blocks) {
    b.keys.clear();
    b.values.clear();
  }
}

// All tokens of the call pass through a block together before the next block starts. The checks
// come before any cache is touched, so a refused call leaves the caches as they were.
GgufRead<std::vector<float>> Qwen3Model::forward(std::span<const std::uint32_t> ids, std::size_t position) {
  using Out = GgufRead<std::vector<float>>;
  const std::size_t n = ids.size();
  if (n == 0) return Out::failed("no tokens to read");
  // Testing `position` first keeps the subtraction from wrapping below zero. With a full table, 8
  // tokens at position 2,040 fit exactly and 9 are refused.
  if (position > kChatContext || n > kChatContext - position || position + n > rope_cos.size() / (params.head_dim / 2))
    return Out::failed("positions " + num(position) + " to " + num(position + n - 1) + " lie past the context of " +
                       num(std::min(kChatContext, rope_cos.size() / (params.head_dim / 2))) + " tokens");
  for (std::uint32_t id : ids)
    if (id >= vocab) return Out::failed("token id " + num(id) + " is outside the vocabulary of " + num(vocab));

  const std::size_t e = params.embedding, hd = params.head_dim, half = hd / 2;
  const std::size_t q_dim = std::size_t{params.heads} * hd, kv_dim = std::size_t{params.kv_heads} * hd;
  const std::size_t group = params.heads / params.kv_heads;
  std::vector<float> x(n * e), normed(n * e), q(n * q_dim), k(n * kv_dim), v(n * kv_dim), attended(n * q_dim),
      projected(n * e);
  for (std::size_t t = 0; t < n; ++t) std::copy_n(token_embd.data() + ids[t] * e, e, x.data() + t * e);
  // Sized for the last token, which looks back over the most positions; earlier ones use only the
  // front part.
  std::vector<float> scores(position + n);
  const float scale = 1.0f / std::sqrt(static_cast<float>(hd));

  for (Qwen3Block& b : blocks) {
    for (std::size_t t = 0; t < n; ++t) rms_norm(&x[t * e], b.attn_norm.data(), e, params.epsilon, &normed[t * e]);
    multiply(b.q, normed.data(), n, q.data());
    multiply(b.k, normed.data(), n, k.data());
    multiply(b.v, normed.data(), n, v.data());
    for (std::size_t t = 0; t < n; ++t) {
      const float* cos = &rope_cos[(position + t) * half];
      const float* sin = &rope_sin[(position + t) * half];
      // Each head is normalised on its own and then turned by its absolute position. Cached keys
      // are therefore already rotated and can be reused by later calls unchanged. Values are
      // neither normalised nor rotated.
      for (std::size_t head = 0; head < params.heads; ++head) {
        float* at = &q[t * q_dim + head * hd];
        rms_norm(at, b.q_norm.data(), hd, params.epsilon, at);
        rotate(at, hd, cos, sin);
      }
      for (std::size_t head = 0; head < params.kv_heads; ++head) {
        float* at = &k[t * kv_dim + head * hd];
        rms_norm(at, b.k_norm.data(), hd, params.epsilon, at);
        rotate(at, hd, cos, sin);
      }
    }
    // Cuts the cache back to `position`, so reading again from an earlier point discards what
    // followed. This must come before the append, which puts the new rows at index `position`
    // onwards.
    b.keys.resize(position * kv_dim);
    b.values.resize(position * kv_dim);
    b.keys.insert(b.keys.end(), k.begin(), k.end());
    b.values.insert(b.values.end(), v.begin(), v.end());

    for (std::size_t t = 0; t < n; ++t) {
      // A token attends to itself and what lies before it, never to later tokens of the same call,
      // though their keys are already cached. At position 5 the third token (t = 2) sees 8
      // positions, 0 to 7.
      const std::size_t seen = position + t + 1;
      for (std::size_t head = 0; head < params.heads; ++head) {
        const float* qh = &q[t * q_dim + head * hd];
        // Neighbouring query heads share a key/value head: with 16 heads and 8 key/value heads the
        // group is 2, and head 5 uses key/value head 2.
        const std::size_t kv_head = head / group;
        float top = -INFINITY;
        for (std::size_t s = 0; s < seen; ++s) {
          const float* kh = &b.keys[s * kv_dim + kv_head * hd];
          float dot = 0;
          for (std::size_t i = 0; i < hd; ++i) dot += qh[i] * kh[i];
          scores[s] = dot * scale;
          top = std::max(top, scores[s]);
        }
        float total = 0;
        // Subtracting the largest score keeps exp from overflowing and leaves the ratios
        // unchanged. Scores of 1000 and 998 become 1 and about 0.135, so the weights are about
        // 0.88 and 0.12. The largest term is 1, so for finite scores the total cannot be zero.
        for (std::size_t s = 0; s < seen; ++s) total += scores[s] = std::exp(scores[s] - top);
        float* out = &attended[t * q_dim + head * hd];
        std::fill_n(out, hd, 0.0f);
        for (std::size_t s = 0; s < seen; ++s) {
          const float weight = scores[s] / total;
          const float* vh = &b.values[s * kv_dim + kv_head * hd];
          for (std::size_t i = 0; i < hd; ++i) out[i] += weight * vh[i];
        }
      }
    }
    multiply(b.o, attended.data(), n, projected.data());
    // Added to the running vector instead of replacing it; the feed-forward half below then
    // normalises this sum, not the block's input.
    for (std::size_t i = 0; i < n * e; ++i) x[i] += projected[i];

    for (std::size_t t = 0; t < n; ++t) rms_norm(&x[t * e], b.ffn_norm.data(), e, params.epsilon, &normed[t * e]);
    const std::size_t ffn = b.gate.rows;
    std::vector<float> gate(n * ffn), up(n * ffn);
    multiply(b.gate, normed.data(), n, gate.data());
    multiply(b.up, normed.data(), n, up.data());
    // The activated gate scales the `up` projection element by element, and the result reuses the
    // gate buffer as the input of `down`.
    for (std::size_t i = 0; i < n * ffn; ++i) gate[i] = silu(gate[i]) * up[i];
    multiply(b.down, gate.data(), n, projected.data());
    for (std::size_t i = 0; i < n * e; ++i) x[i] += projected[i];
  }
  std::vector<float> last(e), logits(vocab);
  // Only the last token's vector is turned into logits, which spares a product with the whole
  // vocabulary for each earlier one.
  rms_norm(&x[(n - 1) * e], output_norm.data(), e, params.epsilon, last.data());
  multiply(output, last.data(), 1, logits.data());
  return {std::move(logits), {}};
}

}  // namespace quendral
