// What F3 and the Properties job do to describe a data file, as a command
// of its own for bench/data_facts.sh:
//
//   quendral_data_facts_driver parquet FILE   F3's table preview of a Parquet
//       file, its footer read alone, and F3 again; prints "VIEW_MS FOOTER_MS
//       RCHAR READ_BYTES FIRST_RCHAR": the milliseconds of the first two, the
//       bytes the second preview read through the system (rchar) and from
//       the disk (read_bytes), and those the first read through the system,
//       as /proc/self/io counts them (the first also loads a codec's
//       library, whose header is read, when a page needs one: the first
//       rows of a snappy page are read without it);
//   quendral_data_facts_driver table FILE [TIMES]   F3's table preview of an
//       SQLite database (or any table file); prints the preview's path and
//       appends its milliseconds, without the process's start, to TIMES;
//   quendral_data_facts_driver props FILE     the Properties job's reading of
//       a file (a GPX track's facts); prints its fact lines.
//
// The message catalog is loaded before anything is timed or counted, as the
// running program has it loaded long before F3.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/shell/properties_job.h"
#include "core/data/parquet_reader.h"
#include "core/data/table_preview.h"
#include "core/i18n/render.h"

namespace {

using namespace quendral;
using Clock = std::chrono::steady_clock;

struct IoCounts {
  long long rchar = 0;
  long long read_bytes = 0;
  long long own = 0;  // the bytes this reading of the counts read, which the next one counts
};

IoCounts io_counts() {
  IoCounts counts;
  char text[1024];
  std::size_t length = 0;
  const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return counts;
  for (ssize_t n; (n = ::read(fd, text + length, sizeof text - 1 - length)) > 0;) length += static_cast<std::size_t>(n);
  ::close(fd);
  text[length] = '\0';
  counts.own = static_cast<long long>(length);
  if (const char* at = std::strstr(text, "rchar:")) counts.rchar = std::atoll(at + 6);
  if (const char* at = std::strstr(text, "\nread_bytes:")) counts.read_bytes = std::atoll(at + 12);
  return counts;
}

// The bytes read between two readings of the counts, less the first's own.
long long read_between(const IoCounts& before, const IoCounts& after) { return after.rchar - before.rchar - before.own; }

std::string rendered(const Message& m) { return render(m); }

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int parquet(const char* file) {
  const IoCounts first_before = io_counts();
  const Clock::time_point start = Clock::now();
  Result<std::filesystem::path> view = peek_table_file(file, rendered);
  const double view_ms = ms_since(start);
  const IoCounts first_after = io_counts();
  if (!view) {
    std::fprintf(stderr, "%s\n", render(view.error()).c_str());
    return 1;
  }

  const Clock::time_point footer_start = Clock::now();
  Result<ParquetMetadata> meta = read_parquet_metadata(file);
  const double footer_ms = ms_since(footer_start);
  if (!meta) {
    std::fprintf(stderr, "%s\n", render(meta.error()).c_str());
    return 1;
  }

  const IoCounts before = io_counts();
  view = peek_table_file(file, rendered);
  const IoCounts after = io_counts();
  if (!view) return 1;
  std::printf("%.3f %.3f %lld %lld %lld\n", view_ms, footer_ms, read_between(before, after),
              after.read_bytes - before.read_bytes, read_between(first_before, first_after));
  return 0;
}

int table(const char* file, const char* times) {
  const Clock::time_point start = Clock::now();
  Result<std::filesystem::path> view = peek_table_file(file, rendered);
  const double ms = ms_since(start);
  if (!view) {
    std::fprintf(stderr, "%s\n", render(view.error()).c_str());
    return 1;
  }
  std::printf("%s\n", view->c_str());
  if (times != nullptr) {
    std::FILE* out = std::fopen(times, "a");
    if (out == nullptr) return 1;
    std::fprintf(out, "%.3f\n", ms);
    std::fclose(out);
  }
  return 0;
}

int props(const char* file) {
  const PropertiesEvent read = read_item_properties(file);
  const auto* item = std::get_if<ItemProperties>(&read);
  if (item == nullptr || !item->fact_rows || item->fact_rows->empty()) {
    std::fprintf(stderr, "%s: no facts\n", file);
    return 1;
  }
  for (const FactRow& row : *item->fact_rows) std::printf("%s: %s\n", render(row.label).c_str(), render(row.value).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fputs("usage: quendral_data_facts_driver parquet|table|props FILE [TIMES]\n", stderr);
    return 2;
  }
  (void)render(Message::plural("preview.rows", 1, {{"n", "1"}}));
  if (std::strcmp(argv[1], "parquet") == 0) return parquet(argv[2]);
  if (std::strcmp(argv[1], "table") == 0) return table(argv[2], argc > 3 ? argv[3] : nullptr);
  if (std::strcmp(argv[1], "props") == 0) return props(argv[2]);
  std::fprintf(stderr, "unknown mode: %s\n", argv[1]);
  return 2;
}
