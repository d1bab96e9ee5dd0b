/*
 * Walks the marked entries with an explicit stack, once to plan and once to apply. plan_run checks
 * the texts, works out each entry's new values and records by identity both the entries that would
 * change and the folders leading to them. apply_run starts again from the same marked paths, acts
 * only on entries found in those records and collects an undo item for each success. Both use pin,
 * wanted_for and descend, so they read entries and compute values in the same way. attrs_job
 * chooses the run and hands its outcome to the channel as one event.
 */
#include "app/attributes/attributes_job.h"

#include <atomic>
#include <optional>
#include <utility>

#include "core/base/final_event.h"
#include "core/fs/date_text.h"
#include "core/fs/mode_text.h"
#include "core/fs/pinned_dir.h"
#include "core/fs/walk_limits.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Text of nothing but blanks comes back empty, which plan_run treats as a field left unfilled.
std::string trim(const std::string& text) {
  const char* ws = " \t\r\n";
  std::size_t a = text.find_first_not_of(ws);
  if (a == std::string::npos) return {};
  std::size_t b = text.find_last_not_of(ws);
  return text.substr(a, b - a + 1);
}

// A folder that was listed, and the one it was listed from.
struct FolderRecord {
  EntryIdentity id;
  std::uint64_t dev = 0;
  fs::path path;
  std::shared_ptr<const FolderRecord> parent;
};

// An entry waiting to be looked at: dir is the pinned folder that holds it and name is its name in
// there. depth is 0 for a marked item.
struct StackItem {
  fs::path path;
  std::optional<PinnedDir> dir;  // none yet for a marked item
  std::string name;
  std::uint32_t depth = 0;
  std::shared_ptr<const FolderRecord> listed_from;
};

// Filled from the back, so that the first marked item is the first to be popped.
std::vector<StackItem> marked_stack(const std::vector<fs::path>& marked) {
  std::vector<StackItem> stack;
  for (auto it = marked.rbegin(); it != marked.rend(); ++it) stack.push_back(StackItem{*it, std::nullopt, {}, 0, nullptr});
  return stack;
}

// Gives a marked item its folder and name.
Status pin(StackItem& item) {
  // Children come from a listing with their folder already set; only marked items are resolved
  // here, when their turn comes, so one that fails does not hold up the others.
  if (item.dir) return {};
  auto start = pin_parent_dir(item.path);
  if (!start) return start.error();
  item.dir = start->dir;
  item.name = start->name;
  return {};
}

struct Wanted {
  AttrValues values;
  std::optional<std::string> refusal;
};

// What the entry would get from the texts of a plan.
Wanted wanted_for(const EntryFacts& facts, const std::string& mode_text, const std::optional<EntryTime>& date,
                  bool access_too) {
  Wanted w;
  // Starts from the present values, so whatever the texts do not ask for compares equal later and
  // does not count as a change.
  w.values = AttrValues{facts.mtime, facts.atime, facts.perm};
  if (!mode_text.empty()) {
    // Parsed anew for each entry, because its present bits and whether it is a folder go into the
    // result.
    auto perm = parse_mode(mode_text, facts.perm, facts.kind == EntryKind::Folder);
    if (!perm) {
      w.refusal = render(perm.error());
      return w;
    }
    w.values.perm = *perm;
  }
  if (date) {
    w.values.mtime = *date;
    if (access_too) w.values.atime = *date;
  }
  return w;
}

void push_children(std::vector<StackItem>& stack, std::vector<ChildEntry> children, std::uint32_t depth,
                   const std::shared_ptr<const FolderRecord>& record) {
  // Reversed, so that the entries are popped in the order of the listing and a folder's contents
  // come before its next sibling.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    stack.push_back(StackItem{std::move(it->path), std::move(it->dir), std::move(it->name), depth + 1, record});
}

// The report's lines of what a walk left out.
void add_left_out_lines(const LeftOutList& list, std::vector<Message>& lines) {
  attrs_more_text(list.entries, list.not_kept, lines);
}

// Puts the folder's entries on the stack, or records why it is not entered:
// the depth limit, or a listing that failed.
void descend(std::vector<StackItem>& stack, const StackItem& item, const EntryIdentity& id, std::uint32_t limit,
             LeftOutList& left_out) {
  // With a limit of 3, folders at depths 0, 1 and 2 are entered and one at depth 3 is reported.
  // The item must have been pinned before, as its dir is used below.
  if (item.depth >= limit) {
    left_out.add(item.path, too_deep_text(limit));
    return;
  }
  auto children = read_pinned_dir_entries(ChildEntry{item.path, *item.dir, item.name}, id.dev, id.ino);
  if (!children) {
    left_out.add(item.path, error_message(children.error()));
    return;
  }
  auto record = std::make_shared<const FolderRecord>(FolderRecord{id, id.dev, item.path, item.listed_from});
  push_children(stack, std::move(*children), item.depth, record);
}


void plan_run(const AttrsPlanRequest& req, const AttrsJob& job, FinalEvent<AttrsEvent>& out) {
  const std::string mode_text = trim(req.mode_text);
  const std::string date_text = trim(req.date_text);
  if (mode_text.empty() && date_text.empty()) return out.finish(attrs_event::Failed{Error::message("attrs.nothing")});
  if (!mode_text.empty()) {
    // A trial parse, so that a bad text ends the run before the walk begins. The 0644 serves only
    // this check.
    auto checked = parse_mode(mode_text, 0644, false);
    if (!checked) return out.finish(attrs_event::Failed{checked.error()});
  }
  auto date = parse_date(date_text, req.folder);
  if (!date) return out.finish(attrs_event::Failed{date.error()});

  AttrsPlan plan;
  plan.date = *date;
  plan.marked = req.marked;
  plan.mode_text = mode_text;
  plan.date_text = date_text;
  plan.access_too = req.access_too;
  plan.recursive = req.recursive;
  plan.number = next_plan_number();
  auto sets = std::make_shared<AttrsPlannedSets>();

  // first takes what could not be reached, read or entered; second takes entries that were seen
  // but are not to be changed, and the note that the walk is full. The report lists them in that
  // order.
  LeftOutList first;
  LeftOutList second;
  const std::uint32_t limit = walk_depth_limit();
  std::vector<StackItem> stack = marked_stack(req.marked);
  std::uint64_t looked = 0;
  while (!stack.empty()) {
    if (job.stop.requested()) break;
    StackItem item = std::move(stack.back());
    stack.pop_back();
    if (Status s = pin(item); !s) {
      first.add(item.path, error_message(s.error()));
      continue;
    }
    auto facts = stat_in_pinned_dir(item.dir->fd(), item.name);
    if (!facts) {
      first.add(item.path, error_message(facts.error()));
      continue;
    }
    job.counter->store(++looked, std::memory_order_relaxed);
    // Folders are exempt from this test, since their link count can exceed one without a second
    // name.
    if (facts->kind == EntryKind::File && facts->nlink > 1) {
      second.add(item.path, Message("pinned.hard_link"));
      continue;
    }
    if (facts->kind == EntryKind::Link) {
      second.add(item.path, Message("pinned.link"));
      continue;
    }
    if (facts->kind != EntryKind::File && facts->kind != EntryKind::Folder) {
      second.add(item.path, Message("pinned.special"));
      continue;
    }
    const bool folder = facts->kind == EntryKind::Folder;
    // An entry reached twice, as when a folder and something inside it are both marked, is planned
    // once. A folder still goes on to the descent below.
    if (sets->entries.count(facts->id) == 0) {
      Wanted w = wanted_for(*facts, mode_text, plan.date, plan.access_too);
      if (w.refusal) {
        second.add(item.path, Message::as_is(*w.refusal));
      } else {
        AttrValues before{facts->mtime, facts->atime, facts->perm};
        if (!(w.values == before)) {
          sets->entries.emplace(facts->id, PlannedEntry{item.path, folder});
          // Records the folders from the entry upwards. After /m/a/f has added a and m, the entry
          // /m/a/g stops at a, whose way up is already there.
          for (const FolderRecord* r = item.listed_from.get(); r != nullptr; r = r->parent.get()) {
            if (!sets->folders_on_way.emplace(r->id, r->path).second) break;
          }
          ++plan.total;
          // Beyond the limit only the list stops growing; total and the sets still take in the
          // entry, so it will be applied too.
          if (plan.items.size() < kAttrsPlanShown) plan.items.push_back(AttrsPlanItem{item.path, before, w.values, folder});
          if (plan.total >= kWalkMaxItems) {
            second.add(item.path, walk_full_text());
            break;
          }
        }
      }
    }
    if (!folder || !plan.recursive) continue;
    // A folder on another device may have been planned itself, but its contents are not walked.
    // Marked items have no listed_from and so pass this test.
    if (item.listed_from && item.listed_from->dev != facts->id.dev) {
      first.add(item.path, other_disk_text());
      continue;
    }
    descend(stack, item, facts->id, limit, first);
  }
  add_left_out_lines(first, plan.left_out);
  add_left_out_lines(second, plan.left_out);
  plan.stopped_early = job.stop.requested();
  // Held by a shared pointer to const, so the copy of the plan made for applying shares the sets
  // and does not duplicate them.
  plan.planned = std::move(sets);
  out.finish(attrs_event::Plan{std::move(plan)});
}

void apply_run(const AttrsApplyRequest& req, const AttrsJob& job, FinalEvent<AttrsEvent>& out) {
  const AttrsPlan& plan = req.plan;
  static const AttrsPlannedSets kNone;
  // A plan without sets falls back to empty ones, and the walk then changes nothing.
  const AttrsPlannedSets& sets = plan.planned ? *plan.planned : kNone;
  UndoEntry entry;
  entry.kind = UndoKind::Attrs;
  entry.started = undo_start_time();

  LeftOutList first;
  LeftOutList second;
  const std::uint32_t limit = walk_depth_limit();
  std::vector<StackItem> stack = marked_stack(plan.marked);
  std::uint64_t reached = 0;
  std::uint64_t changed = 0;
  while (!stack.empty()) {
    if (job.stop.requested()) break;
    StackItem item = std::move(stack.back());
    stack.pop_back();
    // No line is written for a failure here or in the next lookup; a planned entry lost this way
    // shows up in the missed count at the end.
    if (!pin(item)) continue;
    auto facts = stat_in_pinned_dir(item.dir->fd(), item.name);
    if (!facts) continue;
    const bool folder = facts->kind == EntryKind::Folder;
    auto planned = sets.entries.find(facts->id);
    // The identity includes the change time, so an entry altered since the plan is not found. The
    // path and the kind must match as well.
    bool is_planned = planned != sets.entries.end() && planned->second.path == item.path && planned->second.folder == folder;
    auto way = sets.folders_on_way.find(facts->id);
    // A folder can be on the way without being planned itself: its own values stay, and it is only
    // passed through.
    bool on_way = folder && way != sets.folders_on_way.end() && way->second == item.path;
    if (is_planned) {
      // Counted before the outcome is known, since a refusal or an error gets a line of its own
      // and must not count as missed too.
      job.counter->store(++reached, std::memory_order_relaxed);
      Wanted w = wanted_for(*facts, plan.mode_text, plan.date, plan.access_too);
      AttrValues before{facts->mtime, facts->atime, facts->perm};
      if (w.refusal) {
        second.add(item.path, Message::as_is(*w.refusal));
      } else if (!(w.values == before)) {
        // Mind the order of the times: EntryTimes takes access before modification, while
        // AttrValues above takes modification first.
        auto now = apply_attrs_to_entry(*item.dir, item.name, facts->id, EntryTimes{facts->atime, facts->mtime},
                                        EntryTimes{w.values.atime, w.values.mtime}, w.values.perm);
        if (now) {
          UndoItem undo;
          undo.from = item.path;
          undo.to = item.path;
          undo.pinned = UndoPinnedRecord{item.dir->dev(), item.dir->ino(), 0, *now, std::nullopt};
          undo.attrs = UndoAttrRecord{before, w.values};
          entry.items.push_back(std::move(undo));
          ++changed;
        } else {
          second.add(item.path, error_message(now.error()));
        }
      }
    }
    if (!on_way || !plan.recursive) continue;
    if (item.listed_from && item.listed_from->dev != facts->id.dev) continue;
    // Changing the folder has moved its change time, but descend hands on only device and inode
    // from this identity, so the earlier facts still serve.
    descend(stack, item, facts->id, limit, first);
  }
  attrs_event::Done done;
  add_left_out_lines(first, done.lines);
  add_left_out_lines(second, done.lines);
  // With 10 planned and 8 reached, 2 are reported as missed. After a stop the rest was left on
  // request, so no such line is added.
  if (!job.stop.requested() && reached < plan.total) done.lines.push_back(missed_text(plan.total - reached));
  done.entry = std::move(entry);
  done.changed = changed;
  out.finish(std::move(done));
}

}  // namespace

std::uint64_t next_plan_number() {
  static std::atomic<std::uint64_t> counter{0};
  // The addition is atomic, so two threads cannot draw the same number; fetch_add gives the old
  // value, hence the 1 added for the first plan.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void attrs_job(AttrsJob job) {
  Sender<AttrsEvent> sender = job.sender;
  run_job<AttrsEvent>(
      std::move(sender), [] { return AttrsEvent{attrs_event::Failed{Error::message("attrs.failed")}}; },
      [&](FinalEvent<AttrsEvent>& out) {
        // The request held in job.run decides the kind of run. The body uses job by reference, so
        // the sender was copied out of it beforehand.
        if (auto* plan = std::get_if<AttrsPlanRequest>(&job.run)) {
          plan_run(*plan, job, out);
        } else {
          apply_run(std::get<AttrsApplyRequest>(job.run), job, out);
        }
      });
}

}  // namespace quendral
