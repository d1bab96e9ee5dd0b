#include "core/replace/replace_plan.h"

#include <set>
#include <utility>

#include "core/base/error.h"
#include "core/base/try.h"
#include "core/blake3/blake3.h"
#include "core/checksums/digest.h"
#include "core/replace/replace_hash.h"
#include "core/replace/replace_walk.h"
#include "core/text/saved_text.h"

namespace quendral {
namespace fs = std::filesystem;

std::string replace_content_hash(std::string_view bytes) {
  Blake3 hasher;
  hasher.update(bytes.data(), bytes.size());
  Blake3Digest digest = hasher.finish();
  return to_hex(digest);
}

namespace {

class Planner {
 public:
  Planner(const ReplaceQuery& query, const ReplaceMatcher& matcher, std::string templ, const StopFlag& stop,
          ReplaceProgress& progress, ReplacePlan& plan)
      : query_(query), matcher_(matcher), templ_(std::move(templ)), stop_(stop), progress_(progress), plan_(plan) {}

  void walk(const std::vector<fs::path>& items) {
    const std::uint32_t limit = walk_depth_limit();
    std::vector<ReplaceWalkEntry> stack = replace_walk_stack(items);
    while (!stack.empty() && !plan_.full) {
      if (stop_.requested()) break;
      ReplaceWalkEntry entry = std::move(stack.back());
      stack.pop_back();
      if (Status s = pin_walk_entry(entry); !s) {
        walk_left_out_.add(entry.path, error_message(s.error()));
        continue;
      }
      auto facts = stat_in_pinned_dir(entry.dir->fd(), entry.name);
      if (!facts) {
        walk_left_out_.add(entry.path, error_message(facts.error()));
        continue;
      }
      if (replace_walk_skips(entry, facts->kind)) continue;
      switch (facts->kind) {
        case EntryKind::File: file(entry, *facts); break;
        case EntryKind::Link: plan_.left_out.add(entry.path, Message("pinned.link")); break;
        case EntryKind::Other: break;
        case EntryKind::Folder: folder(stack, entry, *facts, limit); break;
      }
    }
    for (LeftOutEntry& e : walk_left_out_.entries) plan_.left_out.add(std::move(e.path), std::move(e.message));
    plan_.left_out.not_kept += walk_left_out_.not_kept;
    plan_.stopped = stop_.requested();
    plan_.places = std::move(places_);
  }

 private:
  void folder(std::vector<ReplaceWalkEntry>& stack, const ReplaceWalkEntry& entry, const EntryFacts& facts,
              std::uint32_t limit) {
    if (entry.trail && entry.trail->id.dev != facts.id.dev) {
      walk_left_out_.add(entry.path, other_disk_text());
      return;
    }
    if (entry.depth >= limit) {
      walk_left_out_.add(entry.path, too_deep_text(limit));
      return;
    }
    if (Status s = push_folder_entries(stack, entry, facts.id); !s) walk_left_out_.add(entry.path, error_message(s.error()));
  }

  void file(const ReplaceWalkEntry& entry, const EntryFacts& facts) {
    if (places_->files.count(facts.id) != 0) return;  // met already through another chosen item
    progress_.files.store(++plan_.looked, std::memory_order_relaxed);
    auto candidate = read_replace_candidate(entry, facts);
    if (!candidate) {
      plan_.left_out.add(entry.path, error_message(candidate.error()));
      return;
    }
    auto decoded = decode_text_file(candidate->bytes);
    if (!decoded) {
      ++plan_.not_text;
      return;
    }
    const std::string& text = decoded->first;
    PlannedFile planned;
    planned.identity = candidate->facts.id;
    planned.path = entry.path;
    planned.encoding = decoded->second;

    const std::uint64_t room = kReplacePlanMaxChanges - plan_.total_changes;
    std::uint64_t line = 1;
    std::size_t counted_to = 0;  // line feeds are counted up to here
    Status matched = matcher_.for_each_match(text, [&](const ReplaceMatch& m) {
      for (std::size_t i = counted_to; i < m.start(); ++i) line += text[i] == '\n' ? 1 : 0;
      counted_to = m.start();
      planned.changes.push_back(preview_change(text, m, matcher_, query_, templ_, line));
      return planned.changes.size() < room;
    });
    if (!matched) {
      plan_.left_out.add(entry.path, error_message(matched.error()));
      return;
    }
    if (planned.changes.empty()) return;
    if ((candidate->facts.perm & 0222) == 0) {
      plan_.left_out.add(entry.path, Message("replace.read_only"));
      return;
    }
    auto replaced = replace_in_text(text, matcher_, query_, templ_, {}, planned.changes.size());
    if (!replaced) {
      plan_.left_out.add(entry.path, error_message(replaced.error()));
      return;
    }
    if (!*replaced) {
      plan_.left_out.add(entry.path, too_big_after_replace());
      return;
    }
    SavedBytes encoded = encode_saved_text((*replaced)->text, planned.encoding, false);
    if (encoded.unencodable) {
      plan_.left_out.add(entry.path, unencodable_message(*encoded.unencodable));
      return;
    }
    planned.hash = replace_content_hash(candidate->bytes);
    places_->files[planned.identity] = planned.path;
    for (const ReplaceFolderTrail* t = entry.trail.get(); t != nullptr; t = t->parent.get()) {
      if (!places_->folders.emplace(t->id, t->path).second) break;
    }
    plan_.total_changes += planned.changes.size();
    progress_.changes.store(plan_.total_changes, std::memory_order_relaxed);
    plan_.files.push_back(std::move(planned));
    if (plan_.total_changes >= kReplacePlanMaxChanges) plan_.full = true;
  }

  const ReplaceQuery& query_;
  const ReplaceMatcher& matcher_;
  const std::string templ_;
  const StopFlag& stop_;
  ReplaceProgress& progress_;
  ReplacePlan& plan_;
  LeftOutList walk_left_out_;
  std::shared_ptr<PlannedPlaces> places_ = std::make_shared<PlannedPlaces>();
};

}  // namespace

Result<ReplacePlan> plan_replace(const std::vector<fs::path>& items, const ReplaceQuery& query, const StopFlag& stop,
                                 ReplaceProgress& progress) {
  auto matcher = TRY(compile_replace_matcher(query));
  ReplacePlan plan;
  plan.items = items;
  plan.query = query;
  Planner planner(query, *matcher, replace_template(query), stop, progress, plan);
  planner.walk(items);
  return plan;
}

}  // namespace quendral
