/*
 * Shows the transcript of a recording in place of the recording itself. The worker asks the
 * helper, writes what it gets to a file in the process's cache folder and sends one peek; on_final
 * then opens that file, or passes the recording on to the viewer's other kinds. The disk and the
 * helper are thus waited for on the job.
 */
#include "app/commands/transcript_view.h"

#include <memory>
#include <optional>
#include <utility>

#include "app/commands/view_or_edit.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/session.h"
#include "app/shell/view_edit.h"
#include "core/base/utf8.h"
#include "core/fs/file_kinds.h"
#include "core/helper/helper_requests.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/pictures/recordings.h"
#include "core/pictures/transcript_texts.h"
#include "core/platform/atomic_write.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace {

namespace fs = std::filesystem;

// The transcript written for the viewer, why it could not be, or nothing
// to show.
struct TranscriptPeek {
  // At most one of the two is set. Both empty means that there is no transcript, which is not an
  // error and is not reported.
  std::optional<fs::path> text;
  std::optional<std::string> error;
};
bool is_final_event(const TranscriptPeek&) { return true; }

TranscriptPeek write_transcript_peek(const fs::path& recording, const helper::Transcript& t) {
  Result<fs::path> folder = process_cache_dir("peek", true);
  if (!folder) return {std::nullopt, render(folder.error())};
  // The suffix is added to the whole name, so "talk.mp3" gives "talk.mp3.transcript.txt".
  const fs::path file = *folder / (file_name_text(recording.native()) + ".transcript.txt");
  const std::string text = render(transcript_peek_message({t.text, t.finished, t.failed, t.done}));
  if (Status written = write_file_atomically(file, text, true); !written) return {std::nullopt, render(written.error())};
  return {file, std::nullopt};
}

class TranscriptViewJob final : public ChannelJob<TranscriptPeek> {
 public:
  explicit TranscriptViewJob(fs::path recording)
      : ChannelJob(JobTraits{}, tr("viewer.loading")), recording_(std::move(recording)) {}

 protected:
  void on_final(App& app, TranscriptPeek peek) override {
    if (peek.error) {
      // The transcript could not be written: said, and the recording is
      // still viewed.
      app.input().status_line = std::move(*peek.error);
      // Naming the Transcript kind makes the viewer go on after it; starting from the first kind
      // would lead back to this job.
      view_item_after(app, recording_, FileKindView::Transcript);
      return;
    }
    if (!peek.text) {
      view_item_after(app, recording_, FileKindView::Transcript);
      return;
    }
    view_converted_text(app, *peek.text, recording_, tr("whisper.transcript"));
  }

 private:
  fs::path recording_;
};

}  // namespace

// False sends the caller on to the next kind at once. True promises only that the job runs: when
// it finds no transcript, on_final does the going on.
bool view_transcript(App& app, const fs::path& path) {
  if (!is_recording_file(path.native())) return false;
  helper::SharedHelperClient client = app.session().helper;
  if (!client) return false;
  app.jobs().start(std::make_unique<TranscriptViewJob>(path),
                   [client = std::move(client), path](Sender<TranscriptPeek> out) {
                     std::optional<helper::Transcript> t = helper::ask_transcript(*client, path);
                     // An answer with empty text is treated like no answer, so the viewer does not
                     // open on an empty transcript.
                     if (!t || t->text.empty()) {
                       (void)out.send(TranscriptPeek{});
                       return;
                     }
                     (void)out.send(write_transcript_peek(path, *t));
                   });
  return true;
}

}  // namespace quendral
