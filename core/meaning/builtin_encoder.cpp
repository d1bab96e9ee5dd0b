/*
 * Loads a BERT encoder from a folder and turns texts into unit vectors. Loading runs from
 * read_bert_config, whose sizes fix the shapes to expect, through TensorTable, which checks the
 * safetensors header, to bind_weights, which keeps raw pointers into the file's bytes in an
 * EncoderModel. Encoding runs from encode_texts through encode_chunk, which cuts, pads and masks
 * the tokens, to forward, and then to averaging and normalize_vectors. The forward pass checks no
 * index itself, so it depends on the checks made on the config and on the token ids before it.
 */
#include "core/meaning/builtin_encoder.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include "core/base/owned_fd.h"
#include "core/platform/loaded_openblas.h"
#include "core/platform/regular_file.h"

namespace quendral {

namespace {

using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using MatrixMap = Eigen::Map<const Matrix>;
using RowVector = Eigen::Matrix<float, 1, Eigen::Dynamic>;
using RowVectorMap = Eigen::Map<const RowVector>;

constexpr std::uint64_t kHeaderLimit = 100ull << 20;

Error bad(std::string what) { return Error::message("encoder.bad", {{"what", std::move(what)}}); }

// config.json and tokenizer.json: regular files of at most 64 MiB.
constexpr std::uint64_t kSmallFileLimit = 64ull << 20;

// Gives nothing for a file that cannot be opened, is too large, or yields fewer bytes than its
// size promised; the caller cannot tell these apart.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  Result<RegularFile> file = open_regular(path.string());
  if (!file || file->size() > kSmallFileLimit) return std::nullopt;
  std::string text(static_cast<std::size_t>(file->size()), '\0');
  if (read_file_at(*file, 0, text.data(), text.size()) != text.size()) return std::nullopt;
  return text;
}

}  // namespace

// EncoderModel is declared in the header, so the types of its members need a
// name outside this file's anonymous namespace.
namespace encoder_detail {

// A read-only mapping of a whole file.
class Mapping {
 public:
  static Result<std::unique_ptr<Mapping>> open(const std::filesystem::path& path) {
    Result<RegularFile> file = open_regular(path.string());
    if (!file) return std::move(file).error();
    // Eight bytes hold the header's length field, the least a safetensors file can have. This also
    // keeps an empty file from mmap, which refuses a length of 0.
    if (file->size() < 8) return bad("model.safetensors is too short");
    // A mapping stays valid after its descriptor is closed, so only the address and size need to
    // be kept.
    void* at = ::mmap(nullptr, static_cast<std::size_t>(file->size()), PROT_READ, MAP_PRIVATE, file->fd(), 0);
    if (at == MAP_FAILED) return Error::os(errno, path.string());
    auto map = std::make_unique<Mapping>();
    map->data_ = static_cast<const std::uint8_t*>(at);
    map->size_ = static_cast<std::size_t>(file->size());
    return map;
  }
  ~Mapping() {
    // data_ is null until open has mapped the file, and then there is nothing to unmap.
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A dense layer whose pointers borrow from the file's bytes and own nothing. Since the weights lie
// as out × in, apply multiplies by their transpose.
struct Linear {
  const float* weight = nullptr;  // out × in, row-major
  const float* bias = nullptr;
  std::size_t out = 0, in = 0;
};

// Scale and shift of a layer normalization, one float of each per column of the matrix it is
// applied to.
struct Norm {
  const float* weight = nullptr;
  const float* bias = nullptr;
};

// The weights of one encoder layer, in the order forward uses them: attention, its normalization,
// the two dense steps, and the last normalization.
struct Layer {
  Linear query, key, value, attention_out;
  Norm attention_norm;
  Linear intermediate, output;
  Norm output_norm;
};

}  // namespace encoder_detail

namespace {

using encoder_detail::Layer;
using encoder_detail::Linear;
using encoder_detail::Mapping;
using encoder_detail::Norm;

}  // namespace

// The bound weights with the config they were checked against. Every float pointer here, those in
// layers included, points into the bytes given to bind_weights, so those bytes must live as long
// as the model.
class EncoderModel {
 public:
  // Keeps the mapped file alive for the pointers below; stays null when check_encoder_weights
  // binds to a caller's buffer.
  std::unique_ptr<Mapping> mapping;
  BertConfig config;
  // The embedding tables are row-major with hidden_size floats a row; the row of token id 7 starts
  // at word + 7 * hidden_size.
  const float* word = nullptr;
  const float* position = nullptr;
  const float* token_type = nullptr;
  Norm embedding_norm;
  std::vector<Layer> layers;
};

namespace {

// The bytes of one element of a safetensors dtype; 0 for a name the format
// does not have.
std::uint64_t dtype_width(std::string_view dtype) {
  for (std::string_view eight : {"F64", "I64", "U64"})
    if (dtype == eight) return 8;
  for (std::string_view four : {"F32", "I32", "U32"})
    if (dtype == four) return 4;
  for (std::string_view two : {"F16", "BF16", "I16", "U16"})
    if (dtype == two) return 2;
  for (std::string_view one : {"I8", "U8", "BOOL", "F8_E4M3", "F8_E5M2"})
    if (dtype == one) return 1;
  return 0;
}

// The tensors of the header, checked against the file: offsets inside the
// data and a span that is exactly the shape's bytes, for every tensor; the
// weights the forward pass reads must be 32-bit floats, as the published
// model's are (its position ids, 64-bit integers, are not read).
class TensorTable {
 public:
  // The file is an 8-byte header length, the JSON header, then the tensor data. With a header of
  // 1000 bytes the data starts at byte 1008, and every data_offsets pair counts from there, not
  // from the start of the file.
  static Result<TensorTable> read(const std::uint8_t* file, std::size_t size) {
    if (size < 8) return bad("model.safetensors is too short");
    std::uint64_t header_length = 0;
    std::memcpy(&header_length, file, 8);  // little-endian on every platform built for
    // The size is known to be at least 8 here, so size - 8 cannot wrap round. Both limits must
    // hold before the text is viewed and parsed.
    if (header_length > kHeaderLimit || header_length > size - 8) return bad("header length");
    const std::string_view text(reinterpret_cast<const char*>(file) + 8, header_length);
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line turns into an error.
    const nlohmann::json header = nlohmann::json::parse(text, nullptr, false);
    if (header.is_discarded() || !header.is_object()) return bad("header is not a JSON object");
    TensorTable table;
    table.data_ = file + 8 + header_length;
    table.data_length_ = size - 8 - header_length;
    for (auto it = header.begin(); it != header.end(); ++it) {
      // This key holds notes about the file and not a tensor, so it has no dtype, shape or offsets
      // to check.
      if (it.key() == "__metadata__") continue;
      const auto& entry = it.value();
      if (!entry.is_object()) return bad(it.key());
      // A missing key is read as null, which then fails the type tests below like any value of the
      // wrong kind.
      const auto& dtype = entry.value("dtype", nlohmann::json());
      const auto& shape = entry.value("shape", nlohmann::json());
      const auto& offsets = entry.value("data_offsets", nlohmann::json());
      if (!dtype.is_string() || !shape.is_array() || !offsets.is_array() || offsets.size() != 2 ||
          !offsets[0].is_number_unsigned() || !offsets[1].is_number_unsigned())
        return bad(it.key());
      Tensor t;
      t.dtype = dtype.get<std::string>();
      // Starting at 1 gives a scalar, whose shape is empty, its one element.
      std::uint64_t elements = 1;
      for (const auto& d : shape) {
        if (!d.is_number_unsigned()) return bad(it.key() + " shape");
        const std::uint64_t n = d.get<std::uint64_t>();
        // Tested by division before the product is formed, since a wrapped product could match a
        // small span. A dimension of 0 skips the division and makes the element count 0.
        if (n != 0 && elements > std::numeric_limits<std::uint64_t>::max() / n) return bad(it.key() + " shape");
        elements *= n;
        t.shape.push_back(n);
      }
      t.begin = offsets[0].get<std::uint64_t>();
      t.end = offsets[1].get<std::uint64_t>();
      if (t.begin > t.end || t.end > table.data_length_) return bad(it.key() + " data_offsets");
      const std::uint64_t width = dtype_width(t.dtype);
      if (width == 0) return bad(it.key() + " is " + t.dtype);
      // An F32 tensor of shape [2, 3] has 6 elements of 4 bytes, so offsets 100 and 124 pass and
      // 100 and 120 do not. The division again guards the product against overflow.
      if (elements > std::numeric_limits<std::uint64_t>::max() / width || t.end - t.begin != elements * width)
        return bad(it.key() + " size");
      table.tensors_[it.key()] = std::move(t);
    }
    return table;
  }

  // The floats of `name` (or "bert." and `name`) when its shape is `shape`.
  Result<const float*> floats(const std::string& name, const std::vector<std::uint64_t>& shape) const {
    // The plain name wins; the "bert." form is tried only when the plain one is absent.
    auto it = tensors_.find(name);
    if (it == tensors_.end()) it = tensors_.find("bert." + name);
    if (it == tensors_.end()) return bad("no tensor " + name);
    const Tensor& t = it->second;
    if (t.dtype != "F32") return bad(name + " is " + t.dtype + ", not F32");
    if (t.shape != shape) return bad(name + " shape");
    const std::uint8_t* at = data_ + t.begin;
    // The data begins right after a header of any length, so alignment is not a given, and reading
    // a float through a misaligned pointer is undefined behaviour.
    if (reinterpret_cast<std::uintptr_t>(at) % alignof(float) != 0) return bad(name + " alignment");
    return reinterpret_cast<const float*>(at);
  }

 private:
  struct Tensor {
    std::string dtype;
    std::vector<std::uint64_t> shape;
    std::uint64_t begin = 0, end = 0;
  };
  const std::uint8_t* data_ = nullptr;
  std::uint64_t data_length_ = 0;
  std::map<std::string, Tensor> tensors_;
};

// Takes name.weight as [out, in] and name.bias as [out]; a missing tensor or another shape ends
// the load with its name.
Result<Linear> linear(const TensorTable& table, const std::string& name, std::uint64_t out, std::uint64_t in) {
  auto weight = table.floats(name + ".weight", {out, in});
  if (!weight) return weight.error();
  auto bias = table.floats(name + ".bias", {out});
  if (!bias) return bias.error();
  return Linear{*weight, *bias, static_cast<std::size_t>(out), static_cast<std::size_t>(in)};
}

Result<Norm> norm(const TensorTable& table, const std::string& name, std::uint64_t width) {
  auto weight = table.floats(name + ".weight", {width});
  if (!weight) return weight.error();
  auto bias = table.floats(name + ".bias", {width});
  if (!bias) return bias.error();
  return Norm{*weight, *bias};
}

using StridedMap = Eigen::Map<const Matrix, 0, Eigen::OuterStride<>>;
using StridedOut = Eigen::Map<Matrix, 0, Eigen::OuterStride<>>;

// C (m × n) = alpha × A (m × k) × B, B given as n × k when `b_transposed`,
// else k × n; every matrix row-major with its own row stride. OpenBLAS
// multiplies when it is there, one thread a call (the callers share chunks
// out over the pool's two threads); Eigen otherwise.
void multiply(Eigen::Index m, Eigen::Index n, Eigen::Index k, float alpha, const float* a, Eigen::Index lda,
              const float* b, Eigen::Index ldb, bool b_transposed, float* c, Eigen::Index ldc) {
  // Looked up on the first call and kept for the life of the process; a null pointer sends every
  // call to Eigen.
  static const OpenBlasLibrary* blas = [] {
    auto library = openblas_library();
    return library ? *library : nullptr;
  }();
  if (blas != nullptr) {
    // The factor 0.0f for c makes the product overwrite c without reading it. The callers depend
    // on this, because they pass freshly made matrices whose contents are not set.
    blas->cblas_sgemm(kCblasRowMajor, kCblasNoTrans, b_transposed ? kCblasTrans : kCblasNoTrans, static_cast<int>(m),
                      static_cast<int>(n), static_cast<int>(k), alpha, a, static_cast<int>(lda), b,
                      static_cast<int>(ldb), 0.0f, c, static_cast<int>(ldc));
    return;
  }
  const StridedMap A(a, m, k, Eigen::OuterStride<>(lda));
  StridedOut C(c, m, n, Eigen::OuterStride<>(ldc));
  // noalias writes straight into C without a temporary, so c must not overlap a or b.
  if (b_transposed) C.noalias() = alpha * (A * StridedMap(b, n, k, Eigen::OuterStride<>(ldb)).transpose());
  else C.noalias() = alpha * (A * StridedMap(b, k, n, Eigen::OuterStride<>(ldb)));
}

// Computes x × weightᵀ + bias with one token per row: a matrix of rows × in becomes rows × out.
Matrix apply(const Linear& l, const Matrix& x) {
  const auto out = static_cast<Eigen::Index>(l.out);
  const auto in = static_cast<Eigen::Index>(l.in);
  Matrix y(x.rows(), out);
  multiply(x.rows(), out, in, 1.0f, x.data(), in, l.weight, in, true, y.data(), out);
  y.rowwise() += RowVectorMap(l.bias, out);
  return y;
}

// Works in place on each row by itself: subtract the mean, divide by the standard deviation, then
// scale and shift. The row (1, 3) has mean 2 and becomes (-1, 1); its variance is 2 / 2 = 1, so it
// stays about (-1, 1) before weight and bias.
void layer_norm(Matrix& x, const Norm& n, double eps) {
  const RowVectorMap weight(n.weight, x.cols());
  const RowVectorMap bias(n.bias, x.cols());
  for (Eigen::Index r = 0; r < x.rows(); ++r) {
    auto row = x.row(r);
    const float mean = row.mean();
    row.array() -= mean;
    const float variance = row.squaredNorm() / static_cast<float>(x.cols());
    // eps stands inside the root so that a row of equal values, whose variance is 0, does not
    // divide by zero; such a row ends up as the bias.
    row *= 1.0f / std::sqrt(variance + static_cast<float>(eps));
    row = row.cwiseProduct(weight) + bias;
  }
}

// Expects one of the three names read_bert_config lets through; any other would fall into the last
// branch.
void activate(Matrix& x, const std::string& act) {
  if (act == "relu") {
    x = x.cwiseMax(0.0f);
  } else if (act == "gelu") {
    x = x.unaryExpr([](float v) { return 0.5f * v * (1.0f + std::erf(v / std::sqrt(2.0f))); });
  } else {  // the tanh approximation
    x = x.unaryExpr([](float v) {
      return 0.5f * v * (1.0f + std::tanh(0.7978845608028654f * (v + 0.044715f * v * v * v)));
    });
  }
}

// The hidden states of n texts of L tokens each (rows text by text).
Matrix forward(const EncoderModel& m, const std::vector<std::vector<std::uint32_t>>& ids, std::size_t L,
               const std::vector<std::vector<float>>& mask) {
  // Nothing is checked from here on: each ids row must hold L ids below vocab_size, and L must not
  // exceed max_position_embeddings, or the embedding rows are read out of bounds.
  const BertConfig& c = m.config;
  const auto H = static_cast<Eigen::Index>(c.hidden_size);
  const std::size_t n = ids.size();
  Matrix x(static_cast<Eigen::Index>(n * L), H);
  // Token p of text t is row t * L + p: with L = 5, token 3 of text 2 is row 13. The token type is
  // row 0 of its table for every token, as each text is a single segment.
  for (std::size_t t = 0; t < n; ++t)
    for (std::size_t p = 0; p < L; ++p)
      x.row(static_cast<Eigen::Index>(t * L + p)) = RowVectorMap(m.word + ids[t][p] * c.hidden_size, H) +
                                                    RowVectorMap(m.position + p * c.hidden_size, H) +
                                                    RowVectorMap(m.token_type, H);
  layer_norm(x, m.embedding_norm, c.layer_norm_eps);
  const auto heads = static_cast<Eigen::Index>(c.num_attention_heads);
  const Eigen::Index d = H / heads;
  // Dividing the scores by the root of the head width keeps their spread from growing with d;
  // multiply applies it as alpha.
  const float scale = 1.0f / std::sqrt(static_cast<float>(d));
  const auto Li = static_cast<Eigen::Index>(L);
  for (const Layer& layer : m.layers) {
    const Matrix q = apply(layer.query, x);
    const Matrix k = apply(layer.key, x);
    const Matrix v = apply(layer.value, x);
    Matrix context(x.rows(), H);
    // Each product sees only the L rows of one text, so the texts of a chunk never attend to one
    // another.
    for (std::size_t t = 0; t < n; ++t) {
      const Eigen::Index row = static_cast<Eigen::Index>(t * L);
      for (Eigen::Index h = 0; h < heads; ++h) {
        Matrix scores(Li, Li);
        // A head is a view of d columns within the full rows, reached by an offset and the row
        // stride H, with no copy. With H = 384 and 12 heads, d is 32 and head 2 starts at column
        // 64. The result holds one row per asking token and one column per token looked at.
        multiply(Li, Li, d, scale, q.data() + row * H + h * d, H, k.data() + row * H + h * d, H, true, scores.data(),
                 Li);
        // Padding columns get the lowest finite float, which the softmax turns into weight 0.
        // Minus infinity would give NaN for a text with no tokens, where every column is masked;
        // this way its weights come out equal and finite.
        for (Eigen::Index j = 0; j < Li; ++j)
          if (mask[t][static_cast<std::size_t>(j)] == 0.0f) scores.col(j).setConstant(std::numeric_limits<float>::lowest());
        // Softmax over each row. Taking off the maximum first makes the largest exponent 0, so exp
        // cannot overflow: scores 1000 and 999 become 1 and 0.37, then 0.73 and 0.27.
        for (Eigen::Index i = 0; i < Li; ++i) {
          auto r = scores.row(i);
          r.array() = (r.array() - r.maxCoeff()).exp();
          r /= r.sum();
        }
        // Each head fills its own d columns of context. Together they cover all H columns, because
        // read_bert_config insists that the head count divides hidden_size.
        multiply(Li, d, Li, 1.0f, scores.data(), Li, v.data() + row * H + h * d, H, false,
                 context.data() + row * H + h * d, H);
      }
    }
    // The layer's input is added back before normalizing, so x must stay unchanged until the
    // layer's output replaces it below.
    Matrix attended = apply(layer.attention_out, context) + x;
    layer_norm(attended, layer.attention_norm, c.layer_norm_eps);
    Matrix inner = apply(layer.intermediate, attended);
    activate(inner, c.hidden_act);
    x = apply(layer.output, inner) + attended;
    layer_norm(x, layer.output_norm, c.layer_norm_eps);
  }
  return x;
}

}  // namespace

Result<BertConfig> read_bert_config(std::string_view json) {
  const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return bad("config.json is not a JSON object");
  BertConfig c;
  // Accepts whole numbers from 1 to 16777216. The upper bound keeps a product of two sizes within
  // 64 bits and each size within the int that the BLAS call takes.
  auto count = [&](const char* key, std::uint64_t& out) -> bool {
    const auto& v = doc.value(key, nlohmann::json());
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() == 0 || v.get<std::uint64_t>() > (1ull << 24)) return false;
    out = v.get<std::uint64_t>();
    return true;
  };
  for (auto [key, field] : {std::pair{"vocab_size", &c.vocab_size}, {"hidden_size", &c.hidden_size},
                            {"num_hidden_layers", &c.num_hidden_layers}, {"num_attention_heads", &c.num_attention_heads},
                            {"intermediate_size", &c.intermediate_size},
                            {"max_position_embeddings", &c.max_position_embeddings},
                            {"type_vocab_size", &c.type_vocab_size}})
    if (!count(key, *field)) return bad(std::string("config.json ") + key);
  // 384 with 12 heads passes and gives 32 columns a head; 384 with 5 heads is refused, as columns
  // would be left over.
  if (c.hidden_size % c.num_attention_heads != 0) return bad("config.json num_attention_heads");
  const auto& act = doc.value("hidden_act", nlohmann::json());
  if (!act.is_string()) return bad("config.json hidden_act");
  c.hidden_act = act.get<std::string>();
  // The other names of the tanh form are folded into one, so activate needs to know only three.
  if (c.hidden_act == "gelu_new" || c.hidden_act == "gelu_pytorch_tanh") c.hidden_act = "geluapproximate";
  if (c.hidden_act != "gelu" && c.hidden_act != "geluapproximate" && c.hidden_act != "relu")
    return bad("config.json hidden_act " + c.hidden_act);
  const auto& eps = doc.value("layer_norm_eps", nlohmann::json());
  // Zero is refused because layer_norm relies on this value for rows without variance.
  if (!eps.is_number() || !(eps.get<double>() > 0)) return bad("config.json layer_norm_eps");
  c.layer_norm_eps = eps.get<double>();
  const auto& pad = doc.value("pad_token_id", nlohmann::json());
  // Padding looks this id up in the word embeddings like any token, so it must be a row of that
  // table.
  if (!pad.is_number_unsigned() || pad.get<std::uint64_t>() >= c.vocab_size) return bad("config.json pad_token_id");
  c.pad_token_id = pad.get<std::uint32_t>();
  return c;
}

namespace {

// The model's tensors in the bytes of a safetensors file, every one checked
// against the file and `config` before it is taken.
Result<std::shared_ptr<EncoderModel>> bind_weights(const std::uint8_t* file, std::size_t size,
                                                   const BertConfig& config) {
  // The table may go at the end of this function: the pointers it hands out lead into file and not
  // into the table.
  auto table = TensorTable::read(file, size);
  if (!table) return table.error();
  auto model = std::make_shared<EncoderModel>();
  model->config = config;
  const std::uint64_t H = config.hidden_size;
  auto word = table->floats("embeddings.word_embeddings.weight", {config.vocab_size, H});
  if (!word) return word.error();
  auto position = table->floats("embeddings.position_embeddings.weight", {config.max_position_embeddings, H});
  if (!position) return position.error();
  auto type = table->floats("embeddings.token_type_embeddings.weight", {config.type_vocab_size, H});
  if (!type) return type.error();
  auto embedding_norm = norm(*table, "embeddings.LayerNorm", H);
  if (!embedding_norm) return embedding_norm.error();
  model->word = *word;
  model->position = *position;
  model->token_type = *type;
  model->embedding_norm = *embedding_norm;
  for (std::uint64_t i = 0; i < config.num_hidden_layers; ++i) {
    const std::string at = "encoder.layer." + std::to_string(i) + ".";
    Layer layer;
    // Query, key, value and the attention output are all square, H × H, so one loop can bind them.
    for (auto [name, slot] : {std::pair{"attention.self.query", &layer.query}, {"attention.self.key", &layer.key},
                              {"attention.self.value", &layer.value}, {"attention.output.dense", &layer.attention_out}}) {
      auto l = linear(*table, at + name, H, H);
      if (!l) return l.error();
      *slot = *l;
    }
    // The two dense steps mirror each other: the first widens H to intermediate_size, the second
    // brings it back so that the residual sum in forward fits.
    auto inter = linear(*table, at + "intermediate.dense", config.intermediate_size, H);
    if (!inter) return inter.error();
    auto out = linear(*table, at + "output.dense", H, config.intermediate_size);
    if (!out) return out.error();
    auto n1 = norm(*table, at + "attention.output.LayerNorm", H);
    if (!n1) return n1.error();
    auto n2 = norm(*table, at + "output.LayerNorm", H);
    if (!n2) return n2.error();
    layer.intermediate = *inter;
    layer.output = *out;
    layer.attention_norm = *n1;
    layer.output_norm = *n2;
    model->layers.push_back(layer);
  }
  return model;
}

}  // namespace

Status check_encoder_weights(std::string_view file, const BertConfig& config) {
  // Binds as a real load does and then drops the model, so only the header and shapes are judged,
  // not the weight values.
  auto model = bind_weights(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), config);
  if (!model) return model.error();
  return {};
}

Result<std::shared_ptr<const EncoderModel>> load_encoder_model(const std::filesystem::path& folder,
                                                                const BertConfig& config) {
  auto mapping = Mapping::open(folder / "model.safetensors");
  if (!mapping) return mapping.error();
  // Binding comes before the mapping is moved into the model. The move hands over ownership
  // without moving the mapped bytes, so the bound pointers stay valid; if binding fails, the local
  // mapping unmaps the file.
  auto model = bind_weights((*mapping)->data(), (*mapping)->size(), config);
  if (!model) return model.error();
  (*model)->mapping = std::move(*mapping);
  return std::shared_ptr<const EncoderModel>(std::move(*model));
}

Result<std::vector<EncoderVector>> encode_chunk(const EncoderModel& model, const UnigramTokenizer& tokenizer,
                                                std::uint32_t pad_token_id, const std::vector<std::string>& texts) {
  if (texts.empty()) return std::vector<EncoderVector>{};
  // A text may not have more tokens than there are position rows: a table of 514 gives the limit
  // 512, one of 256 gives 256.
  const std::size_t limit = std::min<std::uint64_t>(512, model.config.max_position_embeddings);
  std::vector<std::vector<std::uint32_t>> ids;
  std::size_t L = 0;
  for (const std::string& text : texts) {
    ids.push_back(tokenizer.encode(text, limit));
    for (std::uint32_t id : ids.back())
      if (id >= model.config.vocab_size) return bad("token id beyond the vocabulary");
    L = std::max(L, ids.back().size());
  }
  // Reached when no text of the chunk has a token; a text without tokens beside others passes and
  // ends as an empty vector.
  if (L == 0) return bad("no tokens");
  std::vector<std::vector<float>> mask;
  for (auto& row : ids) {
    mask.emplace_back(L, 0.0f);
    // The mask must be filled before the row is resized, while row.size() is still the text's own
    // token count. For lengths 3 and 5, L is 5 and the first mask is 1 1 1 0 0.
    std::fill(mask.back().begin(), mask.back().begin() + static_cast<std::ptrdiff_t>(row.size()), 1.0f);
    // The padding id is added after the vocabulary check above, so it must already be below
    // vocab_size, as read_bert_config ensures.
    row.resize(L, pad_token_id);
  }
  const Matrix hidden = forward(model, ids, L, mask);
  std::vector<EncoderVector> pooled;
  // Averages the hidden rows of the real tokens; padding rows count 0 in both sum and count. A
  // text without tokens keeps a zero sum, which normalize_vectors then empties.
  for (std::size_t t = 0; t < ids.size(); ++t) {
    RowVector sum = RowVector::Zero(hidden.cols());
    float count = 0;
    for (std::size_t p = 0; p < L; ++p) {
      sum += hidden.row(static_cast<Eigen::Index>(t * L + p)) * mask[t][p];
      count += mask[t][p];
    }
    if (count > 0) sum /= count;
    pooled.emplace_back(sum.data(), sum.data() + sum.size());
  }
  return normalize_vectors(std::move(pooled));
}

std::vector<EncoderVector> normalize_vectors(std::vector<EncoderVector> vectors) {
  for (EncoderVector& v : vectors) {
    float squares = -0.0f;
    for (float x : v) squares += x * x;
    // (3, 4) has squares 25 and length 5 and becomes (0.6, 0.8). A zero vector fails this test,
    // and so does one holding NaN, since no comparison with NaN is true; both are emptied.
    if (squares > 0.0f) {
      const float length = std::sqrt(squares);
      for (float& x : v) x /= length;
    } else {
      v.clear();
    }
  }
  return vectors;
}

Result<std::shared_ptr<const BuiltinEncoder>> load_builtin_encoder(const std::filesystem::path& folder) {
  const auto config_text = read_small_file(folder / "config.json");
  if (!config_text) return bad("no config.json");
  // The config is read before the weights because its sizes are what every tensor shape is
  // compared with.
  auto config = read_bert_config(*config_text);
  if (!config) return config.error();
  const auto tokenizer_text = read_small_file(folder / "tokenizer.json");
  if (!tokenizer_text) return bad("no tokenizer.json");
  auto tokenizer = UnigramTokenizer::read(*tokenizer_text);
  if (!tokenizer) return tokenizer.error();
  auto model = load_encoder_model(folder, *config);
  if (!model) return model.error();
  auto encoder = std::make_shared<BuiltinEncoder>();
  encoder->model = std::move(*model);
  encoder->tokenizer = std::move(*tokenizer);
  encoder->pad_token_id = config->pad_token_id;
  return std::shared_ptr<const BuiltinEncoder>(std::move(encoder));
}

std::vector<EncoderVector> encode_texts(const BuiltinEncoder& encoder, const std::vector<std::string>& texts) {
  std::vector<EncoderVector> out;
  out.reserve(texts.size());
  // 19 texts make chunks of 8, 8 and 3; the std::min below keeps the last one from running past
  // the end.
  for (std::size_t start = 0; start < texts.size(); start += kEncoderChunk) {
    const std::vector<std::string> chunk(texts.begin() + static_cast<std::ptrdiff_t>(start),
                                         texts.begin() + static_cast<std::ptrdiff_t>(std::min(texts.size(), start + kEncoderChunk)));
    if (auto vectors = encode_chunk(*encoder.model, encoder.tokenizer, encoder.pad_token_id, chunk)) {
      for (auto& v : *vectors) out.push_back(std::move(v));
      continue;
    }
    // An id beyond the vocabulary fails its whole chunk, so the others get a second chance here
    // alone.
    for (const std::string& text : chunk) {
      auto one = encode_chunk(*encoder.model, encoder.tokenizer, encoder.pad_token_id, {text});
      // The empty vector holds the failed text's place, so out[i] still belongs to texts[i].
      out.push_back(one && one->size() == 1 ? std::move(one->front()) : EncoderVector{});
    }
  }
  return out;
}

}  // namespace quendral
