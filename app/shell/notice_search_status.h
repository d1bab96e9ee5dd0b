#pragma once
// What the notices read of the search helper's status (NoticeSearchStatus,
// core/notices/notices.h), taken from the status the helper answered.

#include "core/helper/index_status.h"
#include "core/notices/notices.h"

namespace quendral {

NoticeSearchStatus notice_search_status(const helper::Status& status);

}  // namespace quendral
