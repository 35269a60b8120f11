#pragma once
// The timed wait after devices restart or change their address: a bar that moves every half
// second over a fixed time and, when asked, searches for the devices again near its end so that
// they come back under their new state. With r rounds left the search goes out on the tick
// range - 6r + 6, so the last round falls on the final tick; before the first round the engine
// lets go of devices whose configuration never arrived. Each tick's round test, bar value and
// end test all use that tick's number (1, 2, ...): 15 s with 3 rounds searches on ticks 18, 24
// and 30 and ends on tick 30, at 15 s.

#include <functional>

class CRediscoveryProgress {
  public:
    static constexpr int kTickMs = 500;

    struct Step {
        int bar = 0;        // the bar's position after this tick
        bool done = false;  // the wait is over
    };

    CRediscoveryProgress(int seconds, bool rediscover, int rounds)
        : range_(seconds * 2), rounds_left_(rounds), rediscover_(rediscover) {}

    // One half-second tick; `release` and `broadcast` are the engine's calls of a round.
    Step Tick(const std::function<void()>& release, const std::function<void()>& broadcast);

    int Range() const { return range_; }
    // The number the next tick will have.
    int Counter() const { return counter_; }
    int RoundsLeft() const { return rounds_left_; }

  private:
    const int range_;
    int counter_ = 1;
    int rounds_left_;
    const bool rediscover_;
    bool released_ = false;
};
