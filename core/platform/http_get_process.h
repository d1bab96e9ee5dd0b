#pragma once
// The HTTP GET of the terminal program, made by a short-lived child: the
// program itself started with a hidden option, which fetches one URL with
// http_get and prints the answer. libcurl and the TLS libraries under it,
// which stay mapped once opened, are then only ever mapped in the child.
// Blocking: call it from a job's thread.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/platform/http_get.h"

namespace quendral {

// The hidden option: `PROGRAM --http-get URL USER-AGENT SECONDS`.
inline constexpr std::string_view kHttpGetOption = "--http-get";

// The answer of `url` as http_get gives it, asked by `program` (this
// program's own file; "/proc/self/exe" names it) run with kHttpGetOption.
// Besides http_get's own failures: the child cannot be started, or ends
// without an answer ("http.no_answer"), or has not ended a few seconds
// after `timeout` (then it is killed): "http.failed" with the reason.
Result<HttpAnswer> http_get_in_child(const std::string& program, const std::string& url,
                                     std::string_view user_agent, std::chrono::seconds timeout);

// The child's side: `args` is the command line from kHttpGetOption on. Makes
// the request and prints the answer for http_get_in_child; gives the exit
// status.
int http_get_process_main(const std::vector<std::string>& args);

}  // namespace quendral
