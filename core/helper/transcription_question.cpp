/*
 * Turns a choice of files and folders into the recordings to queue and one message that tells the
 * cost. The plan is made first, because its count and lengths feed the sentences. Those that apply
 * are then collected in the order they are to be read, and at the end folded into a single nested
 * message.
 */
#include "core/helper/transcription_question.h"

#include "core/config/config.h"
#include "core/helper/transcription_plan.h"
#include "core/models/whisper_models.h"
#include "core/pictures/recordings.h"
#include "core/pictures/transcribe_engine.h"
#include "core/pictures/transcript_texts.h"
#include "core/tools/container_images.h"
#include "core/tools/image_reference.h"

namespace quendral::helper {

TranscriptionQuestion prepare_transcription_plan(const Config& config, const std::vector<std::filesystem::path>& items,
                                                 std::optional<double> rate) {
  std::vector<std::string> paths;
  for (const auto& item : items) paths.push_back(item.string());
  TranscriptionPlan plan = queue_transcriptions(paths, RecordingFacts{is_recording_file, recording_duration});

  std::vector<Message> sentences;
  sentences.push_back(Message("whisper.plan_files", {{"n", std::to_string(plan.files.size())},
                                                     message_arg("length", format_duration_words(plan.length))}));
  if (plan.unknown > 0) sentences.push_back(Message("whisper.plan_unknown", {{"n", std::to_string(plan.unknown)}}));
  const WhisperModel& model = whisper_model_choice(config.search);
  // The time is told only when there is an estimate, and one of 0 is raised to 1 before it is
  // worded.
  if (auto estimate = estimate_transcription_time(config.search, plan.length, rate))
    sentences.push_back(Message("whisper.plan_time", {message_arg("time", format_duration_words(std::max<std::uint64_t>(*estimate, 1))),
                                                      {"model", std::string(model.display_name)}}));
  sentences.push_back(Message("whisper.plan_background"));
  if (!whisper_model_present(model)) {
    const auto path = whisper_model_path(model);
    sentences.push_back(Message("whisper.plan_no_model",
                                {{"model", std::string(model.display_name)},
                                 {"file", std::string(model.file.name)},
                                 {"folder", path ? path->parent_path().string() : std::string()}}));
  }
  // Failing to choose an engine does not stop the question; it is then asked without a sentence
  // about an image.
  if (Result<WhisperEngine> engine = choose_whisper_engine(config.preview))
    if (const auto* box = std::get_if<ContainerWhisper>(&*engine); box && !container_image_size(box->runtime, box->image)) {
      // The digest is dropped only for display; the sizes are looked up by the full reference.
      const std::string shown(image_ref_without_digest(box->image));
      if (auto sizes = known_image_sizes(box->image))
        sentences.push_back(
            Message("whisper.plan_image", {{"image", shown}, message_arg("size", format_megabytes(sizes->first))}));
      else
        sentences.push_back(Message("whisper.plan_image_unknown", {{"image", shown}}));
    }

  // The sentences joined by spaces, the last one first in the chain.
  Message text = std::move(sentences.back());
  // The last sentence is already in `text`, so the loop starts at the one before it. With A, B and
  // C, i is first 1 and gives join(B, C), then 0 and gives join(A, join(B, C)). The list is never
  // empty, as the file count and the background sentence are added in every case.
  for (std::size_t i = sentences.size() - 1; i-- > 0;)
    text = Message("whisper.plan_join", {message_arg("first", std::move(sentences[i])), message_arg("rest", std::move(text))});
  return TranscriptionQuestion{std::move(plan.files), std::move(text)};
}

}  // namespace quendral::helper
