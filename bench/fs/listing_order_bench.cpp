// Ordering a folder of 100,000 files by name: the whole order and the
// first screenful of rows, for names of plain ASCII and for the same names
// with some accented Latin letters ("Ärger-5.txt", "Élan 7").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/fs/listing_first_rows.h"
#include "core/fs/listing_order.h"
#include "core/places/read_folder.h"

namespace {

using namespace quendral;

std::vector<ListingEntry> folder_of_files(bool accented) {
  const char* shapes[] = {"IMG_%06d.jpg",        "b%d",           "data.%d.csv",
                          "notes_%d.md",         "report %d final.pdf", "zebra-%d.tar.gz",
                          accented ? "\xc3\x84rger-%d.txt" : "Arger-%d.txt", accented ? "\xc3\x89lan %d" : "Elan %d"};
  std::vector<ListingEntry> entries;
  for (int i = 0; i < 100'000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, shapes[i % 8], i);
    entries.push_back({name, std::string("/bench/") + name, 0, 0, false});
  }
  return entries;
}

std::vector<ListingView> views_of(const std::vector<ListingEntry>& entries) {
  std::vector<ListingView> views;
  for (const ListingEntry& e : entries) views.push_back(listing_view(e));
  return views;
}

void BM_WholeOrderByName(benchmark::State& state) {
  const std::vector<ListingEntry> entries = folder_of_files(state.range(0) != 0);
  const std::vector<ListingView> views = views_of(entries);
  for (auto _ : state) {
    ListingPositions order =
        folder_listing_order("/bench", std::span<const ListingView>(views), SortKey::Name, false, FolderSizes{});
    benchmark::DoNotOptimize(order);
  }
}
BENCHMARK(BM_WholeOrderByName)->ArgName("accented")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same, over the rows a panel keeps, seen one at a time rather than
// through an array of views.
void BM_WholeOrderOfRowsByName(benchmark::State& state) {
  const EntryPlace folder("/bench");
  std::vector<FolderEntry> rows;
  for (const ListingEntry& e : folder_of_files(state.range(0) != 0))
    rows.push_back(FolderEntry{.name = e.name, .place_is_folder = true, .place = folder});
  for (auto _ : state) {
    ListingPositions order =
        folder_listing_order("/bench", std::span<const FolderEntry>(rows), SortKey::Name, false, FolderSizes{});
    benchmark::DoNotOptimize(order);
  }
}
BENCHMARK(BM_WholeOrderOfRowsByName)->ArgName("accented")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstRowsByName(benchmark::State& state) {
  const std::vector<ListingEntry> entries = folder_of_files(state.range(0) != 0);
  const std::vector<ListingView> views = views_of(entries);
  for (auto _ : state) {
    ListingPositions rows = first_listing_rows("/bench", views, SortKey::Name, false, 50);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_FirstRowsByName)->ArgName("accented")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
