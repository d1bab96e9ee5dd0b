#include "core/fs/checksum_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/base/ascii_case.h"
#include "core/base/hex_digit.h"
#include "core/fs/file_kinds.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

struct AlgoFacts {
  ChecksumAlgo algo;
  std::string_view list_name;
  std::string_view tag;  // of BSD lines
  std::size_t hex_digits;
};

// In the algorithms' order.
constexpr AlgoFacts kAlgos[] = {
    {ChecksumAlgo::Sha256, "SHA256SUMS", "SHA256", 64},
    {ChecksumAlgo::Sha512, "SHA512SUMS", "SHA512", 128},
    {ChecksumAlgo::Blake3, "B3SUMS", "BLAKE3", 64},
};

const AlgoFacts& facts_of(ChecksumAlgo algo) { return kAlgos[static_cast<std::size_t>(algo) % std::size(kAlgos)]; }

bool is_hex(std::string_view s) { return !s.empty() && all_hex_digits(s); }

std::string lowered(std::string_view s) {
  std::string out(s);
  lower_ascii_in_place(out);
  return out;
}

std::string uppered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// What a 64-digit plain line means, from the list's own name.
ChecksumAlgo default_algo(const std::string& list_name) {
  const std::string name = uppered(list_name);
  const bool blake3 = name.starts_with("B3SUMS") || name.ends_with(".B3");
  return blake3 ? ChecksumAlgo::Blake3 : ChecksumAlgo::Sha256;
}

// The list's name without its last extension; a name whose only dot leads
// it, and "..", stay whole.
std::string stem_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return name;
  return name.substr(0, dot);
}

std::string unescape(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 1 < name.size()) {
      const char next = name[i + 1];
      if (next == '\\' || next == 'n' || next == 'r') {
        out += next == '\\' ? '\\' : next == 'n' ? '\n' : '\r';
        ++i;
        continue;
      }
    }
    out += name[i];
  }
  return out;
}

// A BSD line, "SHA256 (name) = digest", when the line begins with one of
// the three tags: none when it is no such line, an empty entry when it is
// one that is skipped. Any other line, "SHA384 (...) = ..." included, is
// read as a plain line, where a tag is no hex digest; so a plain line whose
// name holds " (" and ") = " is still read as what it is.
std::optional<std::optional<SumsEntry>> read_bsd_line(std::string_view line) {
  const std::size_t open = line.find(" (");
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = line.find(") = ", open + 2);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view tag = line.substr(0, open);
  const auto facts = std::find_if(std::begin(kAlgos), std::end(kAlgos), [&](const AlgoFacts& f) { return f.tag == tag; });
  if (facts == std::end(kAlgos)) return std::nullopt;

  const std::string_view name = line.substr(open + 2, close - open - 2);
  const std::string_view digest = line.substr(close + 4);
  // The digest's length is not checked: a short one is reported as a
  // changed file rather than passed over.
  if (name.empty() || !is_hex(digest)) return std::optional<SumsEntry>();
  return std::optional<SumsEntry>(SumsEntry{lowered(digest), std::string(name), facts->algo});
}

std::optional<SumsEntry> read_plain_line(std::string_view line, ChecksumAlgo fallback, const std::string& stem) {
  const bool escaped = line.starts_with('\\');
  if (escaped) line.remove_prefix(1);

  std::string_view digest;
  std::string name;
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    digest = line;
    name = stem;  // a bare digest checks the file the list is named after
  } else {
    digest = line.substr(0, space);
    std::string_view rest = line.substr(space + 1);
    if (rest.starts_with('*') || rest.starts_with(' ')) rest.remove_prefix(1);
    name = escaped ? unescape(rest) : std::string(rest);
  }
  if (!is_hex(digest) || name.empty()) return std::nullopt;
  ChecksumAlgo algo;
  if (digest.size() == 128) {
    algo = ChecksumAlgo::Sha512;
  } else if (digest.size() == 64) {
    algo = fallback;
  } else {
    return std::nullopt;
  }
  return SumsEntry{lowered(digest), std::move(name), algo};
}

bool exists_nofollow(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// `path` relative to `folder`, one component after the other with "/"
// between them, each as its own bytes: the list names the file the check
// opens again, whatever its name holds.
std::string relative_name(const fs::path& path, const fs::path& folder) {
  fs::path rel = path.lexically_relative(folder);
  if (rel.empty() || *rel.begin() == "..") rel = path.filename();
  std::string out;
  for (const fs::path& part : rel) {
    if (part.empty() || part == ".") continue;
    if (!out.empty()) out += '/';
    out += part.native();
  }
  return out;
}

}  // namespace

std::string_view sums_list_name(ChecksumAlgo algo) { return facts_of(algo).list_name; }
std::string_view checksum_tag(ChecksumAlgo algo) { return facts_of(algo).tag; }
std::size_t digest_hex_length(ChecksumAlgo algo) { return facts_of(algo).hex_digits; }

std::vector<SumsEntry> parse_checksum_list(std::string_view text, const fs::path& list_path) {
  const std::string list_name = file_name_text(list_path.native());
  const ChecksumAlgo fallback = default_algo(list_name);
  const std::string stem = stem_of(list_name);

  std::vector<SumsEntry> entries;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    while (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;

    if (auto bsd = read_bsd_line(line)) {
      if (*bsd) entries.push_back(std::move(**bsd));
      continue;
    }
    if (auto plain = read_plain_line(line, fallback, stem)) entries.push_back(std::move(*plain));
  }
  return entries;
}

std::string format_sums_line(std::string_view digest, std::string_view name) {
  const bool escape = name.find_first_of("\\\n\r") != std::string_view::npos;
  std::string line;
  line.reserve(digest.size() + name.size() + 4);
  if (escape) line += '\\';
  line += digest;
  line += "  ";
  if (!escape) {
    line += name;
  } else {
    for (char c : name) {
      if (c == '\\') line += "\\\\";
      else if (c == '\n') line += "\\n";
      else if (c == '\r') line += "\\r";
      else line += c;
    }
  }
  line += '\n';
  return line;
}

fs::path free_sums_file_name(const fs::path& folder, ChecksumAlgo algo) {
  const std::string base(sums_list_name(algo));
  fs::path candidate = folder / base;
  for (std::uint64_t n = 2; exists_nofollow(candidate); ++n) candidate = folder / (base + "-" + std::to_string(n));
  return candidate;
}

bool collect_sum_files(const fs::path& item, const fs::path& folder, std::vector<SumsFile>& out,
                       const StopFlag& stop) {
  // Folders still to read; a list rather than recursion, for deep trees.
  std::vector<fs::path> pending;
  auto take = [&](const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISREG(st.st_mode)) {
      out.push_back(SumsFile{path, relative_name(path, folder), static_cast<std::uint64_t>(st.st_size)});
    } else if (S_ISDIR(st.st_mode)) {
      pending.push_back(path);
    }
  };
  take(item);
  while (!pending.empty()) {
    if (stop.requested()) return false;
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    // Not through a link that took the folder's place since it was looked at.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
      ::close(fd);
      continue;
    }
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      if (stop.requested()) {
        ::closedir(d);
        return false;
      }
      take(dir / e->d_name);
    }
    ::closedir(d);
  }
  return true;
}

OutcomeWord checksum_result_word(const CheckOutcome& outcome) {
  switch (outcome.kind) {
    case CheckOutcome::Kind::Ok: return {Message("sums.word_ok"), std::nullopt};
    case CheckOutcome::Kind::Changed: return {Message("sums.word_changed"), std::nullopt};
    case CheckOutcome::Kind::Missing: return {Message("sums.word_missing"), std::nullopt};
    case CheckOutcome::Kind::NotRead: break;
  }
  return {Message("sums.word_unreadable"), outcome.reason};
}

Error checksums_stopped_error() { return Error::message("sums.stopped").with_cause(Error::stopped()); }

}  // namespace quendral
