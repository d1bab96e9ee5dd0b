#include "core/archive/sevenz_road.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "core/archive/listing_memory.h"
#include "core/archive/names_listed_apart.h"
#include "core/archive/sevenz_reader.h"
#include "core/base/try.h"
#include "core/places/password_needed.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

std::string sevenz_member_name(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

// One entry's bytes out of its block's stream.
class SevenzEntryBytes {
 public:
  SevenzEntryBytes(ByteStream* block, std::uint64_t size) : block_(block), left_(block ? size : 0) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
    if (want == 0) return std::size_t{0};
    const std::size_t n = TRY(block_->read(out.first(want)));
    left_ -= n;
    return n;
  }
  // Reads what is left of the entry, so that the block goes on after it.
  Status drain() {
    std::array<std::uint8_t, 8192> buffer{};
    while (left_ > 0) {
      auto n = read(buffer);
      if (!n) {
        const Error& e = n.error();
        if (e.kind() == ErrorKind::Io && e.io_kind() == IoKind::Os && e.os_code() == EINTR) continue;
        return std::move(n).error();
      }
      if (*n == 0) return unexpected_end();
    }
    return {};
  }

 private:
  ByteStream* block_;
  std::uint64_t left_;
};

// The Unix mode 7-Zip keeps in the high half of an entry's attributes
// when it sets bit 15; 0 when there is none.
std::uint32_t sevenz_unix_mode(const SevenzEntry& entry) {
  if (!entry.attributes || (*entry.attributes & 0x8000) == 0) return 0;
  return *entry.attributes >> 16;
}

enum class SevenzNext { GoOn, Stop };

struct SevenzWriting {
  ExtractionCall& call;
  const ListedNames& names;
  bool enciphered = false;
  std::optional<Error> failure;
  MemberPlace place;  // where the entry at hand lands, its storage used again
  std::string storage;  // of the listed name of the entry at hand
  const std::vector<SevenzEntry>* entries = nullptr;  // every entry, in the archive's order
};

// Whether a file entry before `entry` is listed by `name`: a 7z may hold a
// name twice.
bool sevenz_named_before(const SevenzWriting& w, const SevenzEntry& entry, const std::string& name) {
  std::string storage;
  for (const SevenzEntry* e = w.entries->data(); e != &entry; ++e)
    if (!e->dir && w.names.of(sevenz_member_name(e->name), storage) == name) return true;
  return false;
}

SevenzNext write_sevenz_entry(SevenzWriting& w, const SevenzEntry& entry, SevenzEntryBytes& bytes) {
  // Selected by the name it is listed by, written under its own bytes.
  const std::string stored = sevenz_member_name(entry.name);
  const std::string& name = w.names.of(stored, w.storage);
  MemberPlace& place = w.place;
  const bool passed_over = w.call.earlier_same > 0 && !entry.dir && name == w.call.selection.name;
  if (passed_over) --w.call.earlier_same;
  if (passed_over || !member_target_path(w.call.selection, name, place)) {
    if (!passed_over && w.call.moving && member_selected(w.call.selection, name)) {
      w.failure = cannot_come_out(name);
      return SevenzNext::Stop;
    }
    if (!passed_over && member_selected(w.call.selection, name) && !name.empty() && name != ".")
      ++w.call.left_out.outside;
    if (auto s = bytes.drain(); !s) {
      w.failure = w.enciphered ? password_needed_error() : std::move(s).error();
      return SevenzNext::Stop;
    }
    return SevenzNext::GoOn;
  }
  use_stored_name_bytes(stored, place.parts);
  w.call.found(place);
  const std::uint32_t unix_mode = sevenz_unix_mode(entry);
  const std::optional<std::uint32_t> mode =
      unix_mode != 0 ? std::optional<std::uint32_t>(unix_mode & 07777) : std::nullopt;
  if (entry.dir) {
    if (auto s = make_member_folder(place); !s) {
      w.failure = std::move(s).error();
      return SevenzNext::Stop;
    }
    if (mode) w.call.deferred.folders.push_back(DeferredMembers::Folder{place, *mode});
    return SevenzNext::GoOn;
  }
  SizedEntryReader reader([&bytes](std::span<std::uint8_t> out) { return bytes.read(out); }, entry.size);
  if ((unix_mode & S_IFMT) == S_IFLNK) {
    // A link's data is its target.
    auto target = read_link_target(reader.step());
    if (!target) {
      w.failure = locked_error_for(std::move(target).error(), reader.failed(), w.enciphered);
      return SevenzNext::Stop;
    }
    w.call.met_link(name, *target);
    if (w.call.moving && !link_stays_inside(place, *target)) {
      w.failure = cannot_come_out(name);
      return SevenzNext::Stop;
    }
    defer_member_link(w.call.deferred, w.call.left_out, place, std::move(*target));
    return name == w.call.selection.name ? SevenzNext::Stop : SevenzNext::GoOn;
  }
  if (auto s = write_member_file(w.call.budget, place, reader.step(), sevenz_unix_time(entry.mtime), mode,
                                 &w.call.folders);
      !s) {
    // A member of its name came out before it (what stood there before the
    // call is never written over either): its bytes are read through to
    // the next entry of the block. A pick that is the file itself stands
    // for the name's last member, which the picks taken one by one give.
    if (!place.parts.empty() && member_place_taken(s.error()) && sevenz_named_before(w, entry, name)) {
      if (auto left = w.call.left_out_as_taken(name); !left) {
        w.failure = std::move(left).error();
        return SevenzNext::Stop;
      }
      if (auto drained = bytes.drain(); !drained) {
        w.failure = w.enciphered ? password_needed_error() : std::move(drained).error();
        return SevenzNext::Stop;
      }
      return SevenzNext::GoOn;
    }
    w.failure = locked_error_for(std::move(s).error(), reader.failed(), w.enciphered);
    return SevenzNext::Stop;
  }
  return name == w.call.selection.name ? SevenzNext::Stop : SevenzNext::GoOn;
}

}  // namespace

std::int64_t sevenz_unix_time(std::uint64_t ticks) {
  const std::uint64_t seconds = ticks / 10'000'000;
  if (seconds <= 11'644'473'599ull) return 0;
  return static_cast<std::int64_t>(seconds - 11'644'473'600ull);
}

Status extract_sevenz_road(const fs::path& archive, ExtractionCall& call) {
  JoinedVolumes volumes = TRY(open_split_7z_volumes(archive));
  const SevenzContents contents = TRY(read_7z_contents(volumes, call.password));
  // The whole archive comes out under the stored names, whatever they are
  // listed by; a selection is made of listed names.
  const bool everything = call.selection.name.empty() && call.selection.picks.empty();
  const ListedNames names = everything ? ListedNames() : listed_names_of(archive);
  SevenzWriting w{call, names, contents.enciphered, std::nullopt, MemberPlace{}, {}, &contents.entries};
  std::string storage;
  auto listed = [&](const SevenzEntry& e) -> std::string { return names.of(sevenz_member_name(e.name), storage); };
  std::unique_ptr<ByteStream> block;
  std::optional<std::size_t> block_index;
  auto block_for = [&](std::size_t folder) -> Status {
    if (block_index == folder) return {};
    block = TRY(open_7z_folder(volumes, contents, folder, call.password));
    block_index = folder;
    return {};
  };
  auto fail_decoding = [&](Error e) -> Status {
    if (contents.enciphered && !e.is_stopped()) return password_needed_error();
    return e;
  };

  std::vector<const SevenzEntry*> order;
  if (!call.selection.name.empty()) {
    // A name held twice stands for its last entry, as the listing shows it.
    auto last = std::find_if(contents.entries.rbegin(), contents.entries.rend(), [&](const SevenzEntry& e) {
      return !e.dir && listed(e) == call.selection.name;
    });
    if (last != contents.entries.rend()) {
      const auto named = std::prev(last.base());
      // Only that last one comes out; a move's rewrite would take the
      // others out of the archive with it.
      if (call.moving && std::any_of(contents.entries.begin(), named, [&](const SevenzEntry& e) {
            return !e.dir && listed(e) == call.selection.name;
          }))
        return member_held_twice(call.selection.name);
      if (named->has_stream) {
        // Only its own block: the entries before it in the block are read
        // through (those of its name too), and the walk stops after it.
        for (const SevenzEntry& e : contents.entries)
          if (e.has_stream && e.folder == named->folder) {
            order.push_back(&e);
            if (&e != &*named && !e.dir && listed(e) == call.selection.name) ++call.earlier_same;
            if (&e == &*named) break;
          }
      } else {
        order.push_back(&*named);
      }
    }
  }
  if (order.empty())
    for (const SevenzEntry& e : contents.entries) order.push_back(&e);

  for (const SevenzEntry* e : order) {
    SevenzEntryBytes bytes(nullptr, 0);
    if (e->has_stream) {
      if (auto s = block_for(e->folder); !s) return fail_decoding(std::move(s).error());
      bytes = SevenzEntryBytes(block.get(), e->size);
    }
    if (write_sevenz_entry(w, *e, bytes) == SevenzNext::Stop) break;
  }
  if (w.failure) return std::move(*w.failure);
  call.password_used = contents.enciphered;
  return {};
}

}  // namespace quendral
