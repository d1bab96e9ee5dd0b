// The find request over a store of many texts, for bench/search.sh.
//
//   quendral_find_driver DIR RUNS WORD...
//       makes DIR/search.db with 20,000 texts of 200 words each (drawn from
//       5,000 made-up words, Zipf-like, so that the first words are common;
//       the word "quokka" is in 10 texts), then for each word times, warm,
//       handle_find (kind in_files, 50 rows, search by meaning off) and the
//       two statements it runs (the count and the hits) run raw on the same
//       store, in turns (who goes first changes every round), and prints
//       the medians of both and of the differences.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "core/store/find_request.h"
#include "core/store/open_store.h"

namespace fs = std::filesystem;
using namespace quendral;

namespace {

constexpr int kTexts = 20'000, kWordsPerText = 200, kVocabulary = 5'000, kRows = 50;

std::string made_up_word(int n) {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "po"};
  std::string word;
  do {
    word += kSyllables[n % 10];
    n /= 10;
  } while (n > 0);
  return word + "x";
}

void fill(SearchStore& store) {
  std::mt19937 random(7);
  // Word n is drawn with a weight of 1 / (n + 1).
  std::vector<double> weights;
  for (int n = 0; n < kVocabulary; ++n) weights.push_back(1.0 / (n + 1));
  std::discrete_distribution<int> word(weights.begin(), weights.end());
  auto c = lock_store(store);
  (void)in_transaction(*c, [&](StoreConnection& conn) -> Status {
    for (int t = 0; t < kTexts; ++t) {
      std::string body;
      for (int w = 0; w < kWordsPerText; ++w) body += made_up_word(word(random)) + " ";
      if (t % (kTexts / 10) == 0) body += "quokka";
      auto file = conn.cached("INSERT INTO files(id, path, size, modified, has_text) VALUES (?1, ?2, 1, 1, 1)");
      if (Status s = file->bind_int(1, t + 1).bind_text(2, "/data/t" + std::to_string(t) + ".txt").run(); !s) return s;
      auto text = conn.cached("INSERT INTO text(rowid, body) VALUES (?1, ?2)");
      if (Status s = text->bind_int(1, t + 1).bind_text(2, body).run(); !s) return s;
    }
    return {};
  });
}

// What handle_find asks of the store for one word, run raw.
std::size_t raw_statements(SearchStore& store, const std::string& word) {
  const std::string query = "\"" + word + "\"*";
  auto c = lock_store(store);
  auto count = c->cached("SELECT count(*) FROM text JOIN files f ON f.id = text.rowid WHERE text MATCH ?1");
  count->bind_text(1, query);
  (void)count->step();
  auto hits = c->cached(
      "SELECT f.path, snippet(text, 0, char(1), char(2), '…', 18), CASE WHEN f.path LIKE 'git:%' THEN "
      "substr(text.body, 1, instr(text.body, char(10)) - 1) END FROM text JOIN files f ON f.id = text.rowid\n"
      "                 WHERE text MATCH ?1 ORDER BY rank LIMIT ?2");
  hits->bind_text(1, query).bind_int(2, kRows * 4);
  std::size_t n = 0;
  while (*hits->step()) {
    n += hits->text_at(0).size() + hits->text_at(1).size();
  }
  return n;
}

double ms_of(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: quendral_find_driver DIR RUNS WORD...\n";
    return 2;
  }
  const fs::path file = fs::path(argv[1]) / "search.db";
  fs::remove(file);
  auto opened = open_store(file);
  if (!opened) {
    std::cerr << "cannot open the store: " << opened.error().debug_text() << "\n";
    return 1;
  }
  SearchStore& store = **opened;
  fill(store);
  const int runs = std::atoi(argv[2]);
  SharedNameIndex names;
  for (int i = 3; i < argc; ++i) {
    const std::string word = argv[i];
    FindAnswer answer;
    const auto find = [&] {
      answer = handle_find(names, &store, {"/data"}, FindRequest{word, std::nullopt, QueryKind::InFiles, kRows});
    };
    const auto raw = [&] { (void)raw_statements(store, word); };
    // The two alternate, and which goes first changes every round, so that
    // both meet the same load of the machine and neither always runs on the
    // caches the other left.
    std::vector<double> found, plain, extra;
    for (int r = 0; r < runs + 2; ++r) {
      double f = 0, p = 0;
      if (r % 2 == 0) {
        f = ms_of(find);
        p = ms_of(raw);
      } else {
        p = ms_of(raw);
        f = ms_of(find);
      }
      if (r < 2) continue;  // warm-up
      found.push_back(f);
      plain.push_back(p);
      extra.push_back(f - p);
    }
    std::printf("find %-10s in_files %3zu of %6llu  handle_find %8.3f ms  raw statements %8.3f ms  "
                "(median of the differences %+.3f ms)\n",
                word.c_str(), answer.in_files.hits.size(), static_cast<unsigned long long>(answer.in_files.total),
                median(found), median(plain), median(extra));
  }
  return 0;
}
