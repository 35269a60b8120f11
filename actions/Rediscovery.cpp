/*
 * Advances a progress counter one step per tick and, while rediscovery is on, releases once and
 * broadcasts at fixed ticks before the end.
 */
#include "actions/Rediscovery.h"

#include <algorithm>

CRediscoveryProgress::Step CRediscoveryProgress::Tick(const std::function<void()>& release,
                                                      const std::function<void()>& broadcast) {
    const int tick = counter_;
    // Rounds fall six ticks apart and end at range_: with range_ 30 and 3 rounds left, broadcasts
    // come at ticks 18, 24 and 30.
    if (rediscover_ && rounds_left_ > 0 && tick == range_ - 6 * rounds_left_ + 6) {
        if (!released_) {
            released_ = true;
            if (release) release();
        }
        --rounds_left_;
        if (broadcast) broadcast();
    }
    ++counter_;
    if (tick >= range_) return {range_, true};
    return {std::min(tick, range_), false};
}
