#pragma once

namespace trawler {

// The application's message pump for a walk on the GUI thread: runs
// QCoreApplication::processEvents() at most every few milliseconds, so that
// Cancel, timers and repaints stay responsive at a small share of the walk.
void ProcessMessages();
// Counters for benchmarks.
struct TPumpStats { long long Calls = 0; long long RealCalls = 0; };
TPumpStats PumpStats();

}  // namespace trawler
