/*
 * Copies the helper's status into the plain form the notices read, turning enum kinds into their
 * names so that the notices need none of the helper's types.
 */
#include "app/shell/notice_search_status.h"

#include <string>

namespace quendral {

NoticeSearchStatus notice_search_status(const helper::Status& status) {
  NoticeSearchStatus out;
  out.error = status.error;
  out.meaning = status.meaning;
  out.meaning_error = status.meaning_error;
  out.outdated = status.outdated;
  out.meaning_renewing = status.meaning_renewing;
  out.meaning_pending = status.meaning_pending;
  out.meaning_done = status.meaning_done;
  out.meaning_passages = status.meaning_passages;
  out.meaning_ms_per_passage = status.meaning_ms_per_passage;
  // Only the service of each cloud folder is kept, one item per folder, so a service with two
  // folders appears twice.
  for (const helper::CloudFolder& cloud : status.clouds) out.clouds.push_back(cloud.service);
  out.texts = status.texts;
  // The optional parts stay unset when the helper sent none, which keeps "not reported" apart from
  // a reported value.
  if (status.meaning_runs) {
    NoticeSearchStatus::Runs runs;
    runs.metal = status.meaning_runs->metal;
    runs.faster = status.meaning_runs->faster;
    // The reason is set only when the helper gave one for running on the processor.
    if (status.meaning_runs->cpu_why) runs.cpu_reason = std::string(helper::fallback_why_name(status.meaning_runs->cpu_why->why));
    out.meaning_runs = std::move(runs);
  }
  for (const helper::ToolFound& tool : status.tools) out.tools.push_back({tool.name, tool.found});
  if (status.tika) out.tika = std::string(helper::tika_state_name(status.tika->kind));
  if (status.transcripts)
    out.transcripts = NoticeSearchStatus::Transcripts{
        std::string(helper::transcription_state_name(status.transcripts->state.kind)), status.transcripts->state.text};
  return out;
}

}  // namespace quendral
