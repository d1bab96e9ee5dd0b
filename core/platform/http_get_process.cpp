#include "core/platform/http_get_process.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "core/platform/child_process.h"

namespace quendral {

namespace {

// What the child prints: a first line saying how the request went, then the
// body of an answer or curl's words for a failure.
constexpr std::string_view kAnswered = "answered ";
constexpr std::string_view kFailed = "failed";
constexpr std::string_view kNoLibrary = "no-library";

// Time the child is given beyond the request's own time-out, to start and to
// print its answer: generous, since it only bounds a child that hangs, and a
// busy machine can take seconds to start a program.
constexpr std::chrono::seconds kStartAllowance{10};

Error failed_because(Error why) { return Error::message("http.failed", {error_arg("why", std::move(why))}); }

Result<HttpAnswer> read_child_answer(const std::string& out) {
  const std::size_t end = out.find('\n');
  if (end == std::string::npos) return Error::message("http.no_answer");
  const std::string_view head = std::string_view(out).substr(0, end);
  std::string rest = out.substr(end + 1);
  if (head == kNoLibrary) return Error::message("http.no_library");
  if (head == kFailed) return Error::message("http.failed", {{"why", std::move(rest)}});
  if (!head.starts_with(kAnswered)) return Error::message("http.no_answer");
  const std::string_view digits = head.substr(kAnswered.size());
  HttpAnswer answer;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), answer.status);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return Error::message("http.no_answer");
  answer.body = std::move(rest);
  return answer;
}

bool print_all(std::string_view head, std::string_view rest) {
  std::string text(head);
  text += '\n';
  text += rest;
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace

Result<HttpAnswer> http_get_in_child(const std::string& program, const std::string& url,
                                     std::string_view user_agent, std::chrono::seconds timeout) {
  ProcessCommand command(program);
  command.arg(std::string(kHttpGetOption)).arg(url).arg(std::string(user_agent));
  command.arg(std::to_string(timeout.count()));
  command.only_standard_fds = true;
  const auto deadline = static_cast<std::uint64_t>((timeout + kStartAllowance).count());
  // Room for the first line beside the largest body kept.
  Result<CapturedOutput> run = spawn_with_pipes(std::move(command), deadline, kHttpBodyCap + 64);
  if (!run) return failed_because(std::move(run).error());
  Result<HttpAnswer> answer = read_child_answer(run->out);
  // An answer counts only from a child that ended by itself and agrees.
  if (answer && !run->success()) return Error::message("http.no_answer");
  return answer;
}

int http_get_process_main(const std::vector<std::string>& args) {
  long seconds = 0;
  if (args.size() != 4) return 2;
  const std::string& text = args[3];
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (ec != std::errc() || ptr != text.data() + text.size() || seconds <= 0) return 2;
  Result<HttpAnswer> answer = http_get(args[1], args[2], std::chrono::seconds(seconds));
  if (answer) return print_all(std::string(kAnswered) + std::to_string(answer->status), answer->body) ? 0 : 1;
  const Message& failure = answer.error().msg();
  if (failure.key == "http.no_library") {
    (void)print_all(kNoLibrary, {});
  } else {
    const std::string* why = failure.arg("why");
    (void)print_all(kFailed, why != nullptr ? *why : std::string());
  }
  return 1;
}

}  // namespace quendral
