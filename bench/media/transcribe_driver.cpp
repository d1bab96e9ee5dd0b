// The transcription worker and the media facts as a command of their own,
// for bench/transcribe.sh.
//
//   quendral_transcribe_driver cut WORK WAV
//       queues WAV in a fresh search store under WORK and lets the worker
//       take it piece by piece until it is transcribed (whisper-cli is
//       whoever is first on PATH; the model file is made, sparse, in the
//       cache);
//       prints the pieces and the milliseconds the turns took
//   quendral_transcribe_driver facts FILE N
//       asks Properties' media facts of FILE N times; prints the
//       milliseconds of all of them
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/config/config.h"
#include "core/helper/transcription_worker.h"
#include "core/i18n/render.h"
#include "core/pictures/media_facts.h"
#include "core/models/whisper_models.h"
#include "core/pictures/transcribe_engine.h"
#include "core/store/open_store.h"
#include "core/store/search_store.h"
#include "core/store/transcripts.h"

namespace quendral {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int cut(const std::filesystem::path& work, const std::filesystem::path& wav) {
  auto store = open_store(work / "search.db");
  if (!store) {
    std::fprintf(stderr, "%s\n", render(store.error()).c_str());
    return 1;
  }
  struct stat st {};
  if (::stat(wav.c_str(), &st) != 0) return 1;
  {
    auto c = lock_store(**store);
    auto s = c->prepare("INSERT INTO files(path, size, modified) VALUES (?1, ?2, ?3)");
    if (!s || !s->bind_text(1, wav.string()).bind_int(2, st.st_size).bind_int(3, st.st_mtim.tv_sec).run()) return 1;
  }
  if (!store_transcribe_request(store->get(), std::uint64_t{0}, {wav.string()})) return 1;
  Config config = default_config();
  config.search.text = true;
  config.search.whisper = true;
  helper::set_worker_config(helper::TranscriptionSettings{config.search, config.preview});
  // The model file of its pinned size, sparse: the stand-in whisper-cli
  // never reads it.
  const WhisperModel& model = whisper_model_choice(config.search);
  const auto model_path = whisper_model_path(model);
  if (!model_path) return 1;
  std::error_code ec;
  std::filesystem::create_directories(model_path->parent_path(), ec);
  if (FILE* f = std::fopen(model_path->c_str(), "wb")) std::fclose(f);
  std::filesystem::resize_file(*model_path, model.file.size, ec);
  if (ec) return 1;
  helper::TranscriptionWorker worker(*store, [](const Error& e) { return render(e); });
  const Clock::time_point start = Clock::now();
  int pieces = 0;
  while (worker.turn() == helper::TranscriptionTurn::worked) ++pieces;
  const double took = ms_since(start);
  const auto stored = transcript_of_path(**store, wav.string());
  if (!stored || !stored->finished) {
    std::fprintf(stderr, "not transcribed: %s\n", helper::transcription_state().text.c_str());
    return 1;
  }
  std::printf("%d %.1f\n", pieces, took);
  return 0;
}

int facts(const std::string& file, int times) {
  const Config config = default_config();
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < times; ++i)
    if (!media_facts(config.preview, file)) return 1;
  std::printf("%.1f\n", ms_since(start));
  return 0;
}

}  // namespace
}  // namespace quendral

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "cut" && argc == 4) return quendral::cut(argv[2], argv[3]);
  if (what == "facts" && argc == 4) return quendral::facts(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: quendral_transcribe_driver cut WORK WAV | facts FILE N\n");
  return 2;
}
