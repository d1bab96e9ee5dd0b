#pragma once
// The download progress line on standard error, "\rDownloading: N %", as
// the one-shot commands print it from a thread of their own.

namespace quendral {

struct DownloadProgress;

// The set-up's printer: a line every 250 ms once the total is known, until
// `cancel` is seen; then a line break.
void report_progress_until_cancelled(DownloadProgress& progress);
// The command's printer: a line every 250 ms until a known total is reached
// or `cancel` is seen; then a line break.
void report_progress_until_complete(DownloadProgress& progress);

}  // namespace quendral
