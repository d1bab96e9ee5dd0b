#include "core/fs/bin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/base/hex_digit.h"
#include "core/base/try.h"
#include "core/fs/copy_engine.h"
#include "core/platform/kept_file.h"
#include "core/platform/path_status.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxNameTries = 100'000;
// An info file holds a path (at most a few times PATH_MAX once escaped) and
// a date.
constexpr std::uint64_t kTrashInfoCap = 64u << 10;

// The longest name a bin entry may have: its info file adds ".trashinfo",
// and both must fit the file system's limit on one name.
constexpr std::size_t kMaxBinNameBytes = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";

// "Error during a `trash` operation: <what failed>".
Error bin_error(int err, const fs::path& what) {
  Error os = Error::os(err, what.string());
  return Error::io(io_kind_of(os) == IoKind::Os ? IoKind::Other : io_kind_of(os))
      .with_cause(Error::message("bin.failed").with_cause(os));
}

Error bin_error(Message what) {
  return Error::io(IoKind::Other).with_cause(Error::message("bin.failed").with_cause(Error::io(IoKind::Other, std::move(what))));
}

bool is_real_folder(const fs::path& p) {
  auto st = path_status(p);
  return st && S_ISDIR(st->st_mode);
}

bool is_prefix(const fs::path& prefix, const fs::path& p) {
  auto a = p.begin();
  for (auto b = prefix.begin(); b != prefix.end(); ++b, ++a) {
    if (b->empty()) continue;
    if (a == p.end() || *a != *b) return false;
  }
  return true;
}

// The longest mount point that holds `p`.
fs::path top_folder(const fs::path& p, const std::vector<fs::path>& mounts) {
  fs::path best = "/";
  std::size_t best_len = 0;
  for (const auto& m : mounts) {
    std::size_t len = std::distance(m.begin(), m.end());
    if (len > best_len && is_prefix(m, p)) {
      best = m;
      best_len = len;
    }
  }
  return best;
}

// A mount table field with its octal escapes ("\040" for a space) undone.
std::string unescape_mount_field(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<fs::path> read_mount_points() {
  std::vector<fs::path> out;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, dev, root, point;
    if (fields >> id >> parent >> dev >> root >> point) out.emplace_back(unescape_mount_field(point));
  }
  if (out.empty()) out.emplace_back("/");
  return out;
}

// Makes `p` a private folder unless it is one already; a link or a file
// standing there is refused.
Status ensure_folder(const fs::path& p) {
  if (::mkdir(p.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return bin_error(errno, p);
  if (!is_real_folder(p)) return bin_error(ENOTDIR, p);
  return {};
}

// The user's folder inside the shared ".Trash" of the top folder `top`,
// when it may hold the user's items: ".Trash" a sticky folder, not a link,
// and in it a folder named by the id that is no link, belongs to the user
// and that nobody else may write. Anyone who can write ".Trash" can make
// that folder first, so a folder of someone else's, or one open to others,
// would hand the user's items to them.
std::optional<fs::path> shared_bin_of(const fs::path& top, uid_t uid) {
  const fs::path shared = top / ".Trash";
  auto st = path_status(shared);
  if (!st || !S_ISDIR(st->st_mode) || (st->st_mode & S_ISVTX) == 0) return std::nullopt;
  fs::path own = shared / std::to_string(uid);
  auto o = path_status(own);
  if (!o || !S_ISDIR(o->st_mode) || o->st_uid != uid || (o->st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::nullopt;
  return own;
}

// The bin for an item on the file system whose top folder is `top`.
Result<fs::path> top_folder_bin(const fs::path& top, uid_t uid) {
  const std::string id = std::to_string(uid);
  if (auto shared = shared_bin_of(top, uid)) return *shared;

  fs::path own = top / (".Trash-" + id);
  if (::mkdir(own.c_str(), 0700) != 0) {
    if (errno != EEXIST) return bin_error(errno, own);
    auto o = path_status(own);
    if (!o || !S_ISDIR(o->st_mode)) return bin_error(ENOTDIR, own);
    if (o->st_uid != uid) return bin_error(EACCES, own);  // someone else's folder under our name
  }
  return own;
}

Status ensure_bin(const fs::path& bin) {
  TRY(ensure_folder(bin));
  TRY(ensure_folder(bin / "files"));
  return ensure_folder(bin / "info");
}

std::string local_time_text(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

std::optional<std::int64_t> parse_local_time(const std::string& text) {
  std::tm tm{};
  int y, mo, d, h, mi, s;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) return std::nullopt;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) && !(y == 1969 && mo == 12 && d == 31)) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

Status write_all(int fd, const std::string& text, const fs::path& p) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return bin_error(errno, p);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// The entries of one bin whose relative "Path=" values start at `top`, in the
// order their info files were written (by name among equal times), so that
// of two entries deleted in the same second the later one is listed last.
void read_bin(const fs::path& bin, const fs::path& top, std::vector<BinEntry>& out) {
  auto names = list_folder_names(bin / "info");
  if (!names) return;
  auto written = [&](const std::string& name) {
    auto st = path_status(bin / "info" / name);
    return st ? std::make_pair(st->st_mtim.tv_sec, st->st_mtim.tv_nsec) : std::make_pair(time_t{0}, long{0});
  };
  std::vector<std::pair<std::pair<time_t, long>, std::string>> order;
  for (auto& n : *names) order.emplace_back(written(n), std::move(n));
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  names->clear();
  for (auto& o : order) names->push_back(std::move(o.second));
  const std::string_view suffix = kInfoSuffix;
  for (const auto& name : *names) {
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    fs::path info = bin / "info" / name;
    // An info file is a few lines; a pipe, device or huge file in its place
    // is passed over like a damaged one.
    auto bytes = read_kept_file(info, kTrashInfoCap, KeptFileLinks::Refuse);
    if (!bytes.ok() || !*bytes) continue;
    std::istringstream in(std::move(**bytes));
    std::string line, path_text;
    std::optional<std::int64_t> deleted;
    bool in_group = false, has_path = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[') {
        in_group = line == "[Trash Info]";
        continue;
      }
      if (!in_group) continue;
      if (line.rfind("Path=", 0) == 0 && !has_path) {
        path_text = unescape_bin_path(line.substr(5));
        has_path = true;
      } else if (line.rfind("DeletionDate=", 0) == 0 && !deleted) {
        deleted = parse_local_time(line.substr(13));
      }
    }
    if (!has_path || path_text.empty() || !deleted) continue;
    fs::path former = path_text;
    if (former.is_relative()) former = top / former;
    BinEntry e;
    e.info_path = info;
    e.files_path = bin / "files" / name.substr(0, name.size() - suffix.size());
    e.former_folder = former.parent_path();
    e.former_name = former.filename().string();
    e.deleted = *deleted;
    out.push_back(std::move(e));
  }
}

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string_view cut_at_character(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string bin_side_name(std::string_view name, int attempt) {
  const std::string number = attempt <= 1 ? std::string() : "." + std::to_string(attempt);
  const std::size_t room = kMaxBinNameBytes - kInfoSuffix.size() - number.size();
  if (name.size() <= room) return std::string(name) + number;
  // Too long: the head is shortened and a short extension kept, so the
  // entry still shows what it is; the full name stays in the info file.
  std::string_view extension;
  if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0 && name.size() - dot <= 16)
    extension = name.substr(dot);
  const std::string_view head = cut_at_character(name.substr(0, name.size() - extension.size()), room - extension.size());
  return std::string(head) + std::string(extension) + number;
}

namespace {

bool is_path_char(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string escape_bin_path(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (c < 0x80 && is_path_char(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string unescape_bin_path(const std::string& text) {
  auto digit = [](char c) { return hex_digit_value(c); };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
      out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

BinPlaces current_bin_places() {
  BinPlaces places;
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data != nullptr && *data != '\0' && fs::path(data).is_absolute())
    places.home_bin = fs::path(data) / "Trash";
  else if (home != nullptr && *home != '\0')
    places.home_bin = fs::path(home) / ".local" / "share" / "Trash";
  places.mount_points = read_mount_points();
  places.uid = ::getuid();
  return places;
}

fs::path normalize_bin_path(const fs::path& path) { return resolve_parent(path); }

bool is_bin_match(std::uint64_t since, const fs::path& normalized, const BinEntry& entry) {
  if (entry.deleted < 0 || static_cast<std::uint64_t>(entry.deleted) < since) return false;
  return normalize_bin_path(entry.former_path()) == normalized;
}

Result<fs::path> trash_item(const fs::path& path, const BinPlaces& places) {
  fs::path item = resolve_parent(path);
  if (item.is_relative() || item.filename().empty() || item.filename() == "..")
    return bin_error(Message("bin.cannot_go", {{"path", path.string()}}));
  auto item_stat = path_status(item);
  if (!item_stat) return bin_error(errno, item);

  if (!places.home_bin) return bin_error(Message("bin.no_home"));
  const fs::path top = top_folder(item, places.mount_points);
  fs::path bin;
  std::optional<fs::path> home_top;
  std::error_code canon_ec;
  fs::path home = fs::weakly_canonical(*places.home_bin, canon_ec);
  if (!canon_ec) home_top = top_folder(home, places.mount_points);
  if (home_top && *home_top == top) {
    std::error_code ec;
    fs::path parent = places.home_bin->parent_path();
    if (!is_real_folder(parent)) {
      fs::create_directories(parent, ec);
      if (ec) return bin_error(ec.value(), parent);
    }
    bin = *places.home_bin;
  } else {
    auto b = TRY(top_folder_bin(top, places.uid));
    bin = b;
  }
  TRY(ensure_bin(bin));

  const std::string name = item.filename().string();
  const std::string info_text_head = "[Trash Info]\nPath=" + escape_bin_path(item.string()) + "\nDeletionDate=";
  for (int k = 1; k <= kMaxNameTries; ++k) {
    const std::string in_bin = bin_side_name(name, k);
    fs::path info = bin / "info" / (in_bin + std::string(kInfoSuffix));
    fs::path stored = bin / "files" / in_bin;
    // The info file is claimed first and exclusively: two programs trashing
    // at once never share a name.
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return bin_error(errno, info);
    }
    if (path_status(stored)) {
      ::close(fd);
      ::unlink(info.c_str());
      continue;
    }
    Status written = write_all(fd, info_text_head + local_time_text(std::time(nullptr)) + "\n", info);
    if (::close(fd) != 0 && written) written = bin_error(errno, info);
    if (!written) {
      ::unlink(info.c_str());
      return written.error();
    }
    Status moved = rename_no_replace(item, stored);
    if (moved) return info;
    ::unlink(info.c_str());
    if (io_kind_of(moved.error()) == IoKind::AlreadyExists) continue;
    const Error& e = moved.error();
    return bin_error(e.kind() == ErrorKind::Io ? e.os_code() : EIO, item);
  }
  return bin_error(EEXIST, bin / "files" / name);
}

std::vector<BinEntry> list_bin_entries(const BinPlaces& places) {
  std::vector<BinEntry> out;
  std::vector<fs::path> seen;
  auto read_once = [&](const fs::path& bin, const fs::path& top) {
    if (std::find(seen.begin(), seen.end(), bin) != seen.end()) return;
    seen.push_back(bin);
    if (is_real_folder(bin)) read_bin(bin, top, out);
  };
  if (places.home_bin) {
    std::error_code ec;
    fs::path home = fs::weakly_canonical(*places.home_bin, ec);
    read_once(*places.home_bin, top_folder(ec ? *places.home_bin : home, places.mount_points));
  }
  const std::string id = std::to_string(places.uid);
  for (const auto& m : places.mount_points) {
    if (auto shared = shared_bin_of(m, places.uid)) read_once(*shared, m);
    // A ".Trash-<id>" of someone else's holds nothing of the user's.
    const fs::path own = m / (".Trash-" + id);
    if (auto o = path_status(own); o && o->st_uid == places.uid) read_once(own, m);
  }
  return out;
}

Status restore_bin_entry(const BinEntry& entry) {
  auto st = path_status(entry.files_path);
  if (!st) return bin_error(errno, entry.files_path);
  const fs::path former = entry.former_path();
  if (!is_real_folder(entry.former_folder)) {
    std::error_code ec;
    fs::create_directories(entry.former_folder, ec);
    if (ec) return bin_error(ec.value(), entry.former_folder);
  }
  // The former place is claimed exclusively, then the item renamed over the
  // claim: whatever stands there now is never replaced.
  const bool folder = S_ISDIR(st->st_mode);
  if (folder) {
    if (::mkdir(former.c_str(), 0700) != 0) {
      if (errno == EEXIST) return fs_error(IoKind::AlreadyExists, Message("undo.taken"));
      return bin_error(errno, former);
    }
  } else {
    int fd = ::open(former.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) return fs_error(IoKind::AlreadyExists, Message("undo.taken"));
      return bin_error(errno, former);
    }
    ::close(fd);
  }
  if (::rename(entry.files_path.c_str(), former.c_str()) != 0) {
    int err = errno;
    if (folder)
      ::rmdir(former.c_str());
    else
      ::unlink(former.c_str());
    return bin_error(err, entry.files_path);
  }
  ::unlink(entry.info_path.c_str());
  return {};
}

Status move_to_trash(const fs::path& path, const std::optional<std::string>& password, const BinPlaces& places,
                     const TrashRoads& roads) {
  if (roads.refuse_read_only_place)
    TRY(roads.refuse_read_only_place(path));
  struct stat st {};
  if (roads.delete_archive_member && ::stat(path.c_str(), &st) != 0)
    if (auto s = roads.delete_archive_member(path, password)) return std::move(*s);
  if (roads.host_trash)
    if (auto s = roads.host_trash(path)) return std::move(*s);
  TRY(trash_item(path, places));
  return {};
}

Status move_to_trash(const fs::path& path, const std::optional<std::string>& password) {
  return move_to_trash(path, password, current_bin_places());
}

Status restore_from_trash(const fs::path& path, std::uint64_t since, const BinPlaces& places) {
  return BinRestorer(places).restore(path, since);
}

BinRestorer::BinRestorer(const BinPlaces& places) {
  for (BinEntry& e : list_bin_entries(places)) {
    std::string key = normalize_bin_path(e.former_path()).native();
    by_former_path_[std::move(key)].push_back(std::move(e));
  }
}

Status BinRestorer::restore(const fs::path& path, std::uint64_t since) {
  const fs::path key = normalize_bin_path(path);
  auto found = by_former_path_.find(key.native());
  if (found == by_former_path_.end()) return fs_error(IoKind::NotFound, Message("undo.not_in_trash"));
  std::vector<BinEntry>& entries = found->second;
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (is_bin_match(since, key, entries[i]) && (!best || entries[i].deleted >= entries[*best].deleted)) best = i;
  if (!best) return fs_error(IoKind::NotFound, Message("undo.not_in_trash"));
  Status restored = restore_bin_entry(entries[*best]);
  // Once back, the entry is no longer in the bin.
  if (restored.ok()) entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*best));
  return restored;
}

Status restore_from_trash(const fs::path& path, std::uint64_t since) {
  return restore_from_trash(path, since, current_bin_places());
}

}  // namespace quendral
