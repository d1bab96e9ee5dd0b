/*
 * Keeps a growing list of restart points bounded by thinning it, so that points come further apart
 * as the output grows.
 */
#include "core/archive/access_points.h"

namespace quendral {

void add_access_point(AccessPointRecorder& recorder, AccessPoint point) {
  recorder.next_due = point.decompressed + recorder.spacing;
  auto& list = *recorder.points;
  list.push_back(std::move(point));
  if (list.size() <= recorder.limit) return;
  std::size_t kept = 0;
  // With a limit of 4, a fifth point leaves only indexes 1 and 3.
  for (std::size_t i = 1; i < list.size(); i += 2) list[kept++] = std::move(list[i]);
  list.resize(kept);
  recorder.spacing *= 2;
}

}  // namespace quendral
