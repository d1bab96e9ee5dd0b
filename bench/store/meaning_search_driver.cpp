// Search by meaning over a million stored vectors, for
// bench/meaning_search.sh.
//
//   quendral_meaning_search_driver fill DIR ROWS
//       makes DIR/search.db with ROWS stored vectors of 384 components, ten
//       a file (each file a Markdown text of ten sections), and writes the
//       same vectors for the peer: DIR/vectors.i8 (the signed bytes, row
//       after row), DIR/scales.f32 (each row's scale) and DIR/query.f32
//       (the query: a stored vector with noise added)
//   quendral_meaning_search_driver time DIR RUNS
//       loads the index with a first find, then times RUNS times in turn:
//       handle_find of kind about (the query's vector from the tests' stand-in
//       Ollama on the loopback, which answers at once), the sign-bit scan
//       alone, and a plain read of the sign bits; prints the three medians
//       in milliseconds and the number of hits

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/meaning/meaning_engine.h"
#include "core/meaning/passages.h"
#include "core/store/find_request.h"
#include "core/store/meaning_search.h"
#include "core/store/open_store.h"
#include "core/store/sign_index.h"
#include "tests/support/fake_embed_server.h"

namespace fs = std::filesystem;
using namespace quendral;

namespace {

constexpr std::size_t kWidth = 384, kPerFile = 10;

// The stored row the query is made from: a fixed one of a large store, the
// middle one of a smaller store (a row past the end would leave no query).
std::size_t query_row(std::size_t rows) { return std::min<std::size_t>(123'457, rows / 2); }

std::vector<float> unit_vector(std::mt19937& random) {
  std::normal_distribution<float> normal;
  std::vector<float> v(kWidth);
  double squares = 0;
  for (float& x : v) {
    x = normal(random);
    squares += static_cast<double>(x) * x;
  }
  const float length = static_cast<float>(std::sqrt(squares));
  for (float& x : v) x /= length;
  return v;
}

int fill(const fs::path& dir, std::size_t rows) {
  fs::create_directories(dir);
  fs::remove(dir / "search.db");
  auto opened = open_store(dir / "search.db");
  if (!opened) {
    std::fprintf(stderr, "cannot open the store: %s\n", opened.error().debug_text().c_str());
    return 1;
  }
  std::ofstream bytes(dir / "vectors.i8", std::ios::binary), scales(dir / "scales.f32", std::ios::binary);
  std::mt19937 random(7);
  std::string body;
  for (std::size_t s = 0; s < kPerFile; ++s)
    body += "# Section " + std::to_string(s) + "\n\nThe notes of section " + std::to_string(s) + ".\n\n";
  const std::size_t query_at = query_row(rows);
  auto c = lock_store(**opened);
  const Status filled = in_transaction(*c, [&](StoreConnection& conn) -> Status {
    for (std::size_t row = 0; row < rows; ++row) {
      const auto file = static_cast<std::int64_t>(row / kPerFile + 1);
      if (row % kPerFile == 0) {
        auto f = conn.cached(
            "INSERT INTO files(id, path, size, modified, has_text, embedded) VALUES (?1, ?2, ?3, 1, 1, 1)");
        if (Status s = f->bind_int(1, file)
                           .bind_text(2, "/data/n" + std::to_string(file) + ".md")
                           .bind_int(3, static_cast<std::int64_t>(body.size()))
                           .run();
            !s)
          return s;
        auto t = conn.cached("INSERT INTO text(rowid, body) VALUES (?1, ?2)");
        if (Status s = t->bind_int(1, file).bind_text(2, body).run(); !s) return s;
      }
      std::vector<float> v = unit_vector(random);
      if (row == query_at) {
        std::normal_distribution<float> noise(0.0F, 0.01F);
        std::vector<float> query = v;
        for (float& x : query) x += noise(random);
        std::ofstream(dir / "query.f32", std::ios::binary)
            .write(reinterpret_cast<const char*>(query.data()), static_cast<std::streamsize>(kWidth * 4));
      }
      const std::string blob = quantize_vector(v);
      bytes.write(blob.data(), static_cast<std::streamsize>(kWidth));
      scales.write(blob.data() + kWidth, 4);
      auto ch = conn.cached("INSERT INTO chunks(file, n, vector) VALUES (?1, ?2, ?3)");
      if (Status s = ch->bind_int(1, file).bind_int(2, static_cast<std::int64_t>(row % kPerFile)).bind_blob(3, blob).run();
          !s)
        return s;
    }
    return {};
  });
  if (!filled) {
    std::fprintf(stderr, "cannot fill the store: %s\n", filled.error().debug_text().c_str());
    return 1;
  }
  return 0;
}

double ms_of(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) / 2];
}

int time_searches(const fs::path& dir, int runs) {
  std::vector<float> query(kWidth);
  if (!std::ifstream(dir / "query.f32", std::ios::binary).read(reinterpret_cast<char*>(query.data()), kWidth * 4)) {
    std::fprintf(stderr, "no query vector in %s: fill it first\n", dir.c_str());
    return 1;
  }
  auto opened = open_store(dir / "search.db");
  if (!opened) {
    std::fprintf(stderr, "cannot open the store: %s\n", opened.error().debug_text().c_str());
    return 1;
  }
  SearchStore& store = **opened;
  testing::FakeEmbedServer server(testing::ollama_answer([&query](const std::string&) { return query; }));
  SearchConfig config;
  config.meaning_engine = "ollama";
  config.meaning_url = server.url();
  config.meaning_model = "stand-in";
  {
    std::lock_guard guard(store.meaning_engine_lock);
    store.meaning_engine = load_meaning_engine(config);
    store.meaning_on = true;
  }
  SharedNameIndex names;
  const FindRequest request{"the notes", std::nullopt, QueryKind::About, 50};
  // The about hits as the helper finds them.
  FindSources sources;
  sources.about_files = [&store](std::string_view text, std::int64_t limit, const std::optional<std::string>& scope) {
    std::vector<MeaningFound> found;
    const std::uint64_t rows = limit < 0 ? UINT64_MAX : static_cast<std::uint64_t>(limit);
    for (MeaningHit& hit : find_about_files(store, text, rows, scope))
      found.push_back(MeaningFound{std::move(hit.path), hit.score, (*hit.passages)[hit.n].text});
    return found;
  };
  FindAnswer answer = handle_find(names, &store, {"/data"}, request, sources);  // loads the index
  const std::vector<std::uint64_t> bits = vector_sign_bits(quantize_vector(query));
  std::vector<double> about, scan, read;
  std::uint64_t sum = 0;
  std::size_t candidates = 0;
  for (int r = 0; r < runs + 1; ++r) {
    const double a = ms_of([&] { answer = handle_find(names, &store, {"/data"}, request, sources); });
    double s = 0, p = 0;
    {
      std::lock_guard hold(store.vectors.index_lock);
      if (!store.vectors.index) {
        std::lock_guard error(store.meaning_error_lock);
        std::fprintf(stderr, "the index did not load: %s\n", store.meaning_error.value_or("no error kept").c_str());
        return 1;
      }
      const SignIndex& index = *store.vectors.index;
      s = ms_of([&] { candidates = score_vectors_parallel(index, bits).size(); });
      p = ms_of([&] {
        for (std::uint64_t word : index.words) sum += word;
      });
    }
    if (r == 0) continue;  // warm-up
    about.push_back(a);
    scan.push_back(s);
    read.push_back(p);
  }
  std::printf("about %.3f scan %.3f read %.3f hits %zu candidates %zu (%llu)\n", median(about), median(scan),
              median(read), answer.about.hits.size(), candidates, static_cast<unsigned long long>(sum & 1));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "fill") == 0) return fill(argv[2], std::strtoull(argv[3], nullptr, 10));
  if (argc == 4 && std::strcmp(argv[1], "time") == 0) return time_searches(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: quendral_meaning_search_driver fill DIR ROWS | time DIR RUNS\n");
  return 2;
}
