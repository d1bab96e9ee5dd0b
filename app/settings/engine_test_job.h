#pragma once
// The body of Test engine: the engine chosen as a board view would choose
// it, started once for its name and the options the user may set (spin
// options bounded by this machine), and ended again. Runs on a job.

namespace quendral {

struct Config;
struct EngineTestOutcome;

EngineTestOutcome engine_test_job(const Config& config);

}  // namespace quendral
