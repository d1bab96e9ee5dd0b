/*
 * Runs the container runtime as a child process to pull, measure and remove images, and reads its
 * text answers. A pull registers its reference in a table shared by all threads, two reader
 * threads put each new output line there, and pulls_in_progress hands out a copy. The size
 * questions go through spawn_with_pipes with a deadline and an output cap, and a failed question
 * becomes an empty value. Known download and disk sizes come from the pinned table without asking
 * the runtime.
 */
#include "core/tools/container_images.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/i18n/plural.h"
#include "core/platform/child_process.h"
#include "core/platform/host_command.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kQuestionDeadlineSeconds = 60;
constexpr std::size_t kDfOutputCap = 4194304;

// The sizes of many images are asked while the Preview tools rows wait, as
// long as the version probes beside them; when each image is asked on its
// own, a few go to the runtime at the same time.
constexpr std::uint64_t kSizesDeadlineSeconds = 5;
constexpr std::size_t kSizesOutputCap = 65536;
constexpr std::size_t kImageQuestionsAtOnce = 4;

// Known besides the table, without a digest.
constexpr PinnedImage kTexLiveMedium{"latex", "docker.io/texlive/texlive:latest-medium", "", 960, 2200};

// Shared by the pulling threads, their readers and whoever asks for progress; `lock` must be held
// for every access to the map.
struct Pulls {
  std::mutex lock;
  std::map<std::string, std::string> last_lines;
};

Pulls& pulls() {
  static Pulls p;
  return p;
}

// Updates an existing entry but never adds one: a reader still running after a stopped pull must
// not bring the erased reference back.
void set_progress(const std::string& reference, std::string line) {
  std::lock_guard hold(pulls().lock);
  auto found = pulls().last_lines.find(reference);
  if (found != pulls().last_lines.end()) found->second = std::move(line);
}

// Reads one pipe of a pull; every line becomes the pull's progress. Returns
// the last line; the pipe is closed at its end.
std::string read_pull_output(int fd, std::string reference) {
  PullLines splitter;
  std::string last;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (std::string& line : splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)))) {
      last = line;
      set_progress(reference, std::move(line));
    }
  }
  ::close(fd);
  return last;
}

// The first line with text, trimmed; empty when there is none.
std::string first_error_line(std::string_view err) {
  while (!err.empty()) {
    const std::size_t end = err.find('\n');
    std::string_view line = trim(err.substr(0, end));
    if (!line.empty()) return std::string(line);
    if (end == std::string_view::npos) break;
    err.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace

// "localhost:5000/tool" gives "localhost:5000". In "texlive/texlive" the first step has no dot or
// colon, so it is part of the image name and the default registry applies.
std::string image_registry(std::string_view reference) {
  const std::size_t slash = reference.find('/');
  if (slash != std::string_view::npos) {
    const std::string_view first = reference.substr(0, slash);
    if (first.find('.') != std::string_view::npos || first.find(':') != std::string_view::npos ||
        first == "localhost")
      return std::string(first);
  }
  return std::string(kDefaultRegistry);
}

bool same_image(std::string_view a, std::string_view b) {
  // Without an "@", find gives npos and substr keeps the whole text. Tags are still compared.
  return a.substr(0, a.find('@')) == b.substr(0, b.find('@'));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> known_image_sizes(std::string_view reference) {
  const std::string registry = image_registry(reference);
  std::string full(reference);
  // A reference that does not already start with its registry gets the default one in front, so
  // "texlive/texlive:latest-medium" can match the full names in the table.
  if (!(reference.size() > registry.size() && reference.substr(0, registry.size()) == registry &&
        reference[registry.size()] == '/'))
    full = std::string(kDefaultRegistry) + "/" + full;
  for (const PinnedImage& image : pinned_images())
    if (!image.reference.empty() && same_image(full, image.reference))
      return std::pair{image.download_mb, image.disk_mb};
  if (same_image(full, kTexLiveMedium.reference))
    return std::pair{kTexLiveMedium.download_mb, kTexLiveMedium.disk_mb};
  return std::nullopt;
}

Message format_megabytes(std::uint32_t megabytes) {
  if (megabytes < 1000)
    return Message("tools.size", {{"n", localize_digits(std::to_string(megabytes))},
                                  message_arg("unit", Message("unit.MB"))});
  // 2200 gives "2" and 200 / 100 = "2", so "2.2"; 1999 gives "1.9".
  const std::string n = std::to_string(megabytes / 1000) + "." + std::to_string(megabytes % 1000 / 100);
  return Message("tools.size", {{"n", localize_digits(n)}, message_arg("unit", Message("unit.GB"))});
}

std::optional<Message> describe_tool_images(std::string_view engine, std::string_view reference) {
  // Only the engine decides whether there is a description; an unknown reference merely changes
  // the size text.
  bool known = false;
  for (const PinnedImage& image : pinned_images()) known = known || image.engine == engine;
  if (!known) return std::nullopt;
  Message size("image.size_unknown");
  if (auto sizes = known_image_sizes(reference))
    size = Message("image.size", {message_arg("download", format_megabytes(sizes->first)),
                                  message_arg("disk", format_megabytes(sizes->second))});
  return Message("tools.image_description",
                 {message_arg("what", Message("image.what." + std::string(engine))), message_arg("size", size),
                  message_arg("cost", Message("image.cost." + std::string(engine)))});
}

Status pull_container_image(const fs::path& runtime, const std::string& reference, const StopFlag& stop) {
  {
    // Registered before the child starts, since set_progress ignores lines of an unregistered
    // reference. The line stays empty until the first output.
    std::lock_guard hold(pulls().lock);
    pulls().last_lines.try_emplace(reference, std::string());
  }
  // The destructor takes the entry out on every way of leaving, including a failed start and a
  // stop.
  struct Leave {
    const std::string& reference;
    ~Leave() {
      std::lock_guard hold(pulls().lock);
      pulls().last_lines.erase(reference);
    }
  } leave{reference};

  ProcessCommand command = host_command(runtime.string());
  command.arg("pull").arg(reference);
  command.stdin_mode = StdioMode::Null;
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Pipe;
  command.process_group = 0;
  Result<Child> started = spawn(command);
  if (!started) return std::move(started).error();
  Child child = std::move(started).value();
  // Each pipe has its own thread, because a child blocks on a full pipe that nobody empties while
  // the other is being read.
  std::thread out_reader(read_pull_output, child.release_stdout(), reference);
  // Shared with the error reader, which is detached on a stop and may outlive this function; a
  // plain local would be gone by then.
  auto last_error = std::make_shared<std::string>();
  std::thread err_reader([last_error, fd = child.release_stderr(), reference] {
    *last_error = read_pull_output(fd, reference);
  });
  while (true) {
    if (stop.requested()) {
      kill_process_group(child);
      // The readers end by themselves when the pipes close.
      out_reader.detach();
      err_reader.detach();
      return Error::message("searchable.stopped");
    }
    // try_wait does not block, so the loop comes back to the stop flag about every 100 ms.
    Result<bool> ended = child.try_wait();
    if (!ended) {
      kill_process_group(child);
      out_reader.join();
      err_reader.join();
      return std::move(ended).error();
    }
    if (*ended) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Both readers must be done before last_error is read: the joins ensure that its last line has
  // arrived and that no thread is still writing it.
  out_reader.join();
  err_reader.join();
  if (child.status() && wait_status_success(*child.status())) return {};
  // The digest is cut from the name shown to the user.
  return Error::message("convert.pull_failed",
                        {{"image", std::string(reference.substr(0, reference.find('@')))}, {"error", *last_error}});
}

std::map<std::string, std::string> pulls_in_progress() {
  std::lock_guard hold(pulls().lock);
  return pulls().last_lines;
}

// Takes its arguments by value, so the thread does not depend on the caller's strings.
void pull_image_in_background(fs::path runtime, std::string reference) {
  (void)pull_container_image(runtime, reference, StopFlag());
}

std::optional<std::uint64_t> container_image_size(const fs::path& runtime, const std::string& reference) {
  ProcessCommand command = host_command(runtime.string());
  command.arg("image").arg("inspect").arg("--format").arg("{{.Size}}").arg(reference);
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), kQuestionDeadlineSeconds, 4096);
  // A runtime that cannot start, a missed deadline and a missing image all give the same empty
  // answer.
  if (!ran || !ran->success()) return std::nullopt;
  return image_size_from_text(ran->out);
}

std::vector<std::optional<std::uint64_t>> container_image_sizes(const fs::path& runtime,
                                                                const std::vector<std::string>& references) {
  // One empty slot for each reference from the start, so every early return keeps the length and
  // the order.
  std::vector<std::optional<std::uint64_t>> sizes(references.size());
  ProcessCommand command = host_command(runtime.string());
  command.arg("image").arg("inspect").arg("--format").arg("{{.Size}}");
  for (const std::string& reference : references) command.arg(reference);
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), kSizesDeadlineSeconds, kSizesOutputCap);
  if (!ran) return sizes;
  std::vector<std::string_view> lines;
  std::string_view rest = ran->out;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (std::string_view line = trim(rest.substr(0, end)); !line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // The lines carry no names and are matched by position alone, so both success and an equal count
  // are needed. With three references and two lines it would be unclear which image is missing.
  if (ran->success() && lines.size() == references.size()) {
    for (std::size_t i = 0; i < lines.size(); ++i) sizes[i] = image_size_from_text(lines[i]);
    return sizes;
  }
  if (lines.empty()) return sizes;  // none pulled, or no answer at all
  {
    // next++ gives each index to exactly one asker, so each writes its own elements of `sizes` and
    // no lock is needed. The jthreads join when `askers` is destroyed, which happens before `next`
    // goes.
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> askers;
    // No more askers than images: two references start two threads, ten start four.
    for (std::size_t w = 0; w < std::min(kImageQuestionsAtOnce, references.size()); ++w)
      askers.emplace_back([&] {
        for (std::size_t i = next++; i < references.size(); i = next++)
          sizes[i] = container_image_size(runtime, references[i]);
      });
  }  // every asker has answered before the sizes are handed back
  return sizes;
}


std::optional<std::uint64_t> image_size_from_text(std::string_view text) {
  std::string_view digits = trim(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // The largest 64-bit number has 20 digits; leading zeros count towards this length.
  if (digits.empty() || digits.size() > 20 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as the product itself could wrap. After 1844674407370955161 a
    // final 5 still fits, while a 6 lowers the bound to 1844674407370955160 and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

std::optional<std::uint64_t> container_images_disk_use(const fs::path& runtime) {
  ProcessCommand command = host_command(runtime.string());
  command.arg("system").arg("df").arg("--format").arg("json");
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), kQuestionDeadlineSeconds, kDfOutputCap);
  // Failure to run and a failed exit both mean unknown, which the caller can tell from a use of 0.
  if (!ran || !ran->success()) return std::nullopt;
  return images_disk_use_from_json(ran->out);
}

Status remove_container_image(const fs::path& runtime, const std::string& reference) {
  ProcessCommand command = host_command(runtime.string());
  command.arg("image").arg("rm").arg(reference);
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), kQuestionDeadlineSeconds, 65536);
  // This is a failure to run the command at all; below, the runtime did run and its own words
  // become the message, empty if it printed no error text.
  if (!ran) return std::move(ran).error();
  if (ran->success()) return {};
  return Error::message(Message::as_is(first_error_line(ran->err)));
}

}  // namespace quendral
