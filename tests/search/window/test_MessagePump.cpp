/*
 * Checks that ProcessMessages delivers Qt events only when the pump interval has passed, yet runs
 * the hook each time.
 */
#include "platform/gui/MessagePump.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace trawler {
namespace {

class MessagePumpTest : public ::testing::Test {
 protected:
  // The hook holds a reference to a test's local counter, so it must not outlive the test.
  void TearDown() override {
    SetPumpInterval(5);
    SetPumpHook({});
  }
};

TEST_F(MessagePumpTest, ThrottledCallsSkipTheRealPumpButAlwaysRunTheHook) {
  int hooks = 0;
  SetPumpHook([&] { ++hooks; });
  SetPumpInterval(60'000);
  ProcessMessages();  // the first call after a long pause pumps
  int delivered = 0;
  QTimer::singleShot(0, [&] { ++delivered; });
  ResetPumpStats();
  for (int i = 0; i < 1000; ++i) ProcessMessages();
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(PumpStats().Calls, 1000);
  EXPECT_EQ(PumpStats().RealCalls, 0);
  // One call before the reset plus 1000 in the loop.
  EXPECT_EQ(hooks, 1001);

  SetPumpInterval(0);
  ProcessMessages();
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(PumpStats().RealCalls, 1);
}

}  // namespace
}  // namespace trawler
