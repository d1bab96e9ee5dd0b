// The built-in chat model's speed on the processor, as a command of its own
// for bench/chat.sh.
//
//   quendral_chat_tokens_driver write FILE      writes a Qwen3 of the 1.7B
//       model's shapes (28 blocks, hidden size 2,048, 16 heads over 8
//       key/value heads, feed-forward 6,144, 151,936 tokens, the output
//       tied to the embedding) in the published file's types: Q4_K, and
//       Q6_K for the value and down projections and the embedding; its
//       weights are random blocks of small scales. Prints the weight bytes.
//   quendral_chat_tokens_driver tokens FILE N   loads it, reads a first
//       token, then generates N tokens one at a time (the decoder's pass
//       and the pick of the likeliest); prints the milliseconds a token takes
//   quendral_chat_tokens_driver estimate        the speed estimate's own
//       measurement (no file kept); prints nanoseconds per multiply-add

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/models/chat_speed.h"
#include "core/models/gguf_reader.h"
#include "core/models/quant_blocks.h"
#include "core/models/qwen3_model.h"
#include "core/platform/regular_file.h"

namespace {

using namespace quendral;

constexpr std::uint64_t kVocab = 151936, kHidden = 2048, kHeads = 16, kKvHeads = 8, kHeadDim = 128, kBlocks = 28,
                        kFfn = 6144;

void put(std::string& o, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) o += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void text(std::string& o, const std::string& s) {
  put(o, s.size(), 8);
  o += s;
}

struct Tensor {
  std::string name;
  std::vector<std::uint64_t> dims;  // outermost first
  GgmlType type;
  std::uint64_t bytes;
};

std::uint64_t tensor_bytes(GgmlType type, std::uint64_t elements) {
  const QuantBlock block = quant_block(type);
  return elements / block.elements * block.bytes;
}

// A pool of random blocks whose scales keep the activations near 1; every
// tensor is the pool over and over.
std::string block_pool(GgmlType type, std::mt19937& random) {
  const QuantBlock block = quant_block(type);
  std::string pool(block.bytes * 4096, '\0');
  for (char& c : pool) c = static_cast<char>(random());
  for (std::size_t b = 0; b < pool.size(); b += block.bytes) {
    auto half = [&](std::size_t at, float v) {
      const std::uint16_t h = f32_to_f16(v);
      std::memcpy(pool.data() + b + at, &h, 2);
    };
    if (type == GgmlType::Q4_K) {
      half(0, 0.0004f);
      half(2, 0.0008f);
    } else {
      half(208, 0.00003f);
    }
  }
  return pool;
}

int write_model(const char* path) {
  std::vector<Tensor> tensors;
  auto matrix = [&](std::string name, std::uint64_t rows, std::uint64_t cols, GgmlType type) {
    tensors.push_back({std::move(name), {rows, cols}, type, tensor_bytes(type, rows * cols)});
  };
  auto norm = [&](std::string name, std::uint64_t n) {
    tensors.push_back({std::move(name), {n}, GgmlType::F32, n * 4});
  };
  matrix("token_embd.weight", kVocab, kHidden, GgmlType::Q6_K);
  for (std::uint64_t b = 0; b < kBlocks; ++b) {
    const std::string at = "blk." + std::to_string(b) + ".";
    matrix(at + "attn_q.weight", kHeads * kHeadDim, kHidden, GgmlType::Q4_K);
    matrix(at + "attn_k.weight", kKvHeads * kHeadDim, kHidden, GgmlType::Q4_K);
    matrix(at + "attn_v.weight", kKvHeads * kHeadDim, kHidden, GgmlType::Q6_K);
    matrix(at + "attn_output.weight", kHidden, kHeads * kHeadDim, GgmlType::Q4_K);
    norm(at + "attn_q_norm.weight", kHeadDim);
    norm(at + "attn_k_norm.weight", kHeadDim);
    norm(at + "attn_norm.weight", kHidden);
    norm(at + "ffn_norm.weight", kHidden);
    matrix(at + "ffn_gate.weight", kFfn, kHidden, GgmlType::Q4_K);
    matrix(at + "ffn_up.weight", kFfn, kHidden, GgmlType::Q4_K);
    matrix(at + "ffn_down.weight", kHidden, kFfn, GgmlType::Q6_K);
  }
  norm("output_norm.weight", kHidden);

  std::string head = "GGUF";
  put(head, 3, 4);
  put(head, tensors.size(), 8);
  put(head, 9, 8);
  auto u32 = [&](const std::string& key, std::uint32_t v) {
    text(head, key);
    put(head, 4, 4);
    put(head, v, 4);
  };
  auto f32 = [&](const std::string& key, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    text(head, key);
    put(head, 6, 4);
    put(head, bits, 4);
  };
  text(head, "general.architecture");
  put(head, 8, 4);
  text(head, "qwen3");
  u32("qwen3.attention.head_count", kHeads);
  u32("qwen3.attention.head_count_kv", kKvHeads);
  u32("qwen3.attention.key_length", kHeadDim);
  u32("qwen3.block_count", kBlocks);
  u32("qwen3.embedding_length", kHidden);
  u32("qwen3.context_length", 40960);
  f32("qwen3.attention.layer_norm_rms_epsilon", 1e-6f);
  f32("qwen3.rope.freq_base", 1000000.0f);
  std::uint64_t offset = 0;
  for (const Tensor& t : tensors) {
    text(head, t.name);
    put(head, t.dims.size(), 4);
    for (auto d = t.dims.rbegin(); d != t.dims.rend(); ++d) put(head, *d, 8);
    put(head, static_cast<std::uint32_t>(t.type), 4);
    put(head, offset, 8);
    offset += (t.bytes + 31) / 32 * 32;
  }
  while (head.size() % 32) head += '\0';

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  std::mt19937 random(7);
  const std::string q4 = block_pool(GgmlType::Q4_K, random), q6 = block_pool(GgmlType::Q6_K, random);
  std::uniform_real_distribution<float> around_one(0.5f, 1.5f);
  std::uint64_t weights = 0;
  for (const Tensor& t : tensors) {
    std::string data;
    if (t.type == GgmlType::F32) {
      data.resize(t.bytes);
      for (std::size_t i = 0; i < t.bytes; i += 4) {
        const float v = around_one(random);
        std::memcpy(data.data() + i, &v, 4);
      }
    } else {
      const std::string& pool = t.type == GgmlType::Q4_K ? q4 : q6;
      data.reserve(t.bytes);
      while (data.size() < t.bytes) data.append(pool, 0, std::min<std::size_t>(pool.size(), t.bytes - data.size()));
    }
    data.resize((t.bytes + 31) / 32 * 32, '\0');
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    weights += t.bytes;
  }
  out.close();
  if (!out) {
    std::perror(path);
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(weights));
  return 0;
}

int time_tokens(const char* path, int count) {
  auto file = open_regular(path);
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }
  GgufInput in(*file, file->size());
  auto header = read_gguf_header(in);
  if (!header) {
    std::fprintf(stderr, "%s\n", header.error.c_str());
    return 1;
  }
  auto model = build_qwen3_model(in, *header.value);
  if (!model) {
    std::fprintf(stderr, "%s\n", model.error.c_str());
    return 1;
  }
  Qwen3Model& m = *model.value;
  std::uint32_t token = 9707;
  std::size_t position = 0;
  auto step = [&]() -> bool {
    auto logits = m.forward(std::span<const std::uint32_t>(&token, 1), position++);
    if (!logits) {
      std::fprintf(stderr, "%s\n", logits.error.c_str());
      return false;
    }
    const std::vector<float>& l = *logits.value;
    token = static_cast<std::uint32_t>(std::max_element(l.begin(), l.end()) - l.begin());
    return true;
  };
  if (!step()) return 1;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i)
    if (!step()) return 1;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f\n", ms / count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc == 3) return write_model(argv[2]);
  if (mode == "tokens" && argc == 4) return time_tokens(argv[2], std::max(1, std::atoi(argv[3])));
  if (mode == "estimate" && argc == 2) {
    const auto ns = quendral::measure_chat_speed(std::nullopt);
    if (!ns) return 1;
    std::printf("%.6f\n", *ns);
    return 0;
  }
  std::fputs("usage: quendral_chat_tokens_driver write FILE | tokens FILE N | estimate\n", stderr);
  return 2;
}
