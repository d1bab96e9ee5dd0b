#pragma once
// The services an App is built with: what its commands hand work to, given
// by whoever builds the App (the program: program_app_services,
// app/program/program_hooks.h; a test: its stand-ins). An App built
// without one uses the program's own (see each member).

#include <cstdint>
#include <functional>
#include <memory>

#include "app/shell/file_op_request.h"

namespace quendral {

struct Config;
struct EngineTestOutcome;
class FileKindViews;

struct AppServices {
  // The body of every file-operation job; none: the file-operation job's
  // own (run_file_operation_job, app/commands/file_operation_start.h).
  FileOpRunner file_op_runner;
  // The special views F3 asks before the plain viewer
  // (app/commands/file_kind_views.h); none: no kind has one yet.
  std::shared_ptr<const FileKindViews> file_kind_views;
  // Told every configuration the App runs with from then on, so that the
  // settings code below the App reads on other threads (the disk-image
  // switch, prefer_git) follow it; none: nothing follows.
  std::function<void(const Config&)> follow_config;
  // The Settings screen's Test engine, run on a job with a copy of the
  // configuration: starts the chosen chess engine once and tells its name
  // and the options it offers; none: the program's own (engine_test_job,
  // app/settings/engine_test_job.h).
  std::function<EngineTestOutcome(const Config&)> engine_test;
  // Today, in seconds since the Unix epoch, for what is judged by the date
  // (a bill's cryptography is rated for the year it is opened in); none: the
  // system clock.
  std::function<std::int64_t()> calendar_now;
};

}  // namespace quendral
