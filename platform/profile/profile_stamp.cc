// When a file's stamp can be trusted to change with its content. Apart from the
// store, so that the tests link it without the store's process-wide cache.
#include <time.h>

#include <algorithm>

#include "profile/profile_store.h"

namespace kova::platform::profile {
namespace {

constexpr std::int64_t kNanosPerSecond = 1000000000;

// The tick of the coarse clock that stamps files, at least a millisecond.
std::int64_t CoarseTick() {
  static const std::int64_t tick = [] {
    timespec res;
    if (clock_getres(CLOCK_REALTIME_COARSE, &res) != 0) return std::int64_t{10000000};
    return std::max<std::int64_t>(
        static_cast<std::int64_t>(res.tv_sec) * kNanosPerSecond + res.tv_nsec, 1000000);
  }();
  return tick;
}

}  // namespace

bool IsSettledStamp(const FileStamp& stamp, std::int64_t now_ns) {
  const bool whole_seconds =
      stamp.mtime_ns % kNanosPerSecond == 0 && stamp.ctime_ns % kNanosPerSecond == 0;
  const std::int64_t window = whole_seconds ? 2 * kNanosPerSecond : 2 * CoarseTick();
  return std::max(stamp.mtime_ns, stamp.ctime_ns) + window <= now_ns;
}

}  // namespace kova::platform::profile
