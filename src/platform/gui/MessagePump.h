#pragma once

#include <functional>

namespace trawler {

// The application's message pump for a walk on the GUI thread: runs
// QCoreApplication::processEvents() at most every few milliseconds, so that
// Cancel, timers and repaints stay responsive at a small share of the walk.
void ProcessMessages();

// Counters for benchmarks: every call, the calls that ran processEvents, the
// time spent in those, and the longest time between two of them (how long
// the windows went without handling input, on the coarse clock).
struct TPumpStats {
  long long Calls = 0;
  long long RealCalls = 0;
  long long RealNs = 0;
  long long MaxGapNs = 0;
};
TPumpStats PumpStats();
void ResetPumpStats();

// Minimum time between two real pumps, in milliseconds (default 5). Zero
// pumps on every call.
void SetPumpInterval(int milliseconds);
int PumpInterval();

// Called on every ProcessMessages call before the throttle: lets a test act
// "inside the pump" after a given entry of a walk. Empty: no hook.
void SetPumpHook(std::function<void()> hook);

}  // namespace trawler
