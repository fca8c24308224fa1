#include "platform/gui/MessagePump.h"

#include <QCoreApplication>
#include <chrono>
#include <time.h>

namespace trawler {

namespace {

TPumpStats gStats;
long long gIntervalNs = 5'000'000;
long long gLastPumpNs = 0;
std::function<void()> gHook;

// The coarse monotonic clock is read from the vDSO without a system call and
// costs a few nanoseconds, so it can be read after every walked entry. Its
// resolution (one scheduler tick, 1-4 ms) is fine for a few-ms throttle.
long long NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

void ProcessMessages() {
  ++gStats.Calls;
  if (gHook) gHook();
  const long long now = NowNs();
  if (gIntervalNs > 0 && now - gLastPumpNs < gIntervalNs) return;
  if (gStats.RealCalls > 0 && now - gLastPumpNs > gStats.MaxGapNs) gStats.MaxGapNs = now - gLastPumpNs;
  ++gStats.RealCalls;
  const auto start = std::chrono::steady_clock::now();
  QCoreApplication::processEvents();
  gStats.RealNs +=
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  // Taken after the pump, so time spent in a nested modal loop (the Cancel
  // confirmation) does not count towards the walk's next interval.
  gLastPumpNs = NowNs();
}

TPumpStats PumpStats() { return gStats; }

void ResetPumpStats() { gStats = TPumpStats{}; }

void SetPumpInterval(int milliseconds) {
  gIntervalNs = static_cast<long long>(milliseconds < 0 ? 0 : milliseconds) * 1'000'000;
}

int PumpInterval() { return static_cast<int>(gIntervalNs / 1'000'000); }

void SetPumpHook(std::function<void()> hook) { gHook = std::move(hook); }

}  // namespace trawler
