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
#include "tests/models/gguf_bytes.h"
#include "tests/models/qwen3_tensors.h"

namespace {

using namespace quendral;

constexpr std::uint64_t kVocab = 151936, kHidden = 2048, kHeads = 16, kKvHeads = 8, kHeadDim = 128, kBlocks = 28,
                        kFfn = 6144;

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
  using namespace quendral::testing;
  const std::vector<Qwen3Tensor> tensors =
      qwen3_tensors({kVocab, kHidden, kHeads, kKvHeads, kHeadDim, kBlocks, kFfn}, GgmlType::Q6_K, false);
  GgufBytes keys;
  keys.text("general.architecture", "qwen3")
      .u32("qwen3.attention.head_count", kHeads)
      .u32("qwen3.attention.head_count_kv", kKvHeads)
      .u32("qwen3.attention.key_length", kHeadDim)
      .u32("qwen3.block_count", kBlocks)
      .u32("qwen3.embedding_length", kHidden)
      .u32("qwen3.context_length", 40960)
      .f32("qwen3.attention.layer_norm_rms_epsilon", 1e-6f)
      .f32("qwen3.rope.freq_base", 1000000.0f);
  std::vector<std::uint64_t> sizes;
  std::uint64_t offset = 0;
  for (const Qwen3Tensor& t : tensors) {
    std::uint64_t elements = 1;
    for (std::uint64_t d : t.dims) elements *= d;
    sizes.push_back(tensor_bytes(t.type, elements));
    keys.tensor(t.name, innermost_first(t.dims), static_cast<std::uint32_t>(t.type), offset);
    offset += (sizes.back() + 31) / 32 * 32;
  }
  const std::string head = keys.aligned_bytes();

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  std::mt19937 random(7);
  const std::string q4 = block_pool(GgmlType::Q4_K, random), q6 = block_pool(GgmlType::Q6_K, random);
  std::uniform_real_distribution<float> around_one(0.5f, 1.5f);
  std::uint64_t weights = 0;
  for (std::size_t n = 0; n < tensors.size(); ++n) {
    const Qwen3Tensor& t = tensors[n];
    const std::uint64_t bytes = sizes[n];
    std::string data;
    if (t.type == GgmlType::F32) {
      data.resize(bytes);
      for (std::size_t i = 0; i < bytes; i += 4) {
        const float v = around_one(random);
        std::memcpy(data.data() + i, &v, 4);
      }
    } else {
      const std::string& pool = t.type == GgmlType::Q4_K ? q4 : q6;
      data.reserve(bytes);
      while (data.size() < bytes) data.append(pool, 0, std::min<std::size_t>(pool.size(), bytes - data.size()));
    }
    data.resize((bytes + 31) / 32 * 32, '\0');
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    weights += bytes;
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
