// The stop state as the fake end shows it: what the services that wait see
// through ProgramEnd, set by a test as the signals would have set it.

#include "platform/program_end_fake.h"

#include <gtest/gtest.h>

namespace mavik {
namespace {

TEST(FakeProgramEndTest, EveryStopCountsAndTheFirstIsARequest) {
  FakeProgramEnd end;
  EXPECT_FALSE(end.StopRequested());
  EXPECT_EQ(end.StopCount(), 0);
  end.RequestStop();
  EXPECT_TRUE(end.StopRequested());
  EXPECT_EQ(end.StopCount(), 1);
  end.RequestStop();
  EXPECT_EQ(end.StopCount(), 2) << "a change of the count is a new stop";

  // A stop set as a signal would leave it.
  FakeProgramEnd signalled;
  signalled.stop_count = 1;
  signalled.last_stop_signal = 15;
  EXPECT_TRUE(signalled.StopRequested());
  EXPECT_EQ(signalled.LastStopSignal(), 15);
}

TEST(FakeProgramEndTest, RequestsArePendingUntilTakenAndTakenOnce) {
  FakeProgramEnd end;
  EXPECT_FALSE(end.RequestPending());
  end.list_requests = 2;  // two before one look count as one
  EXPECT_TRUE(end.RequestPending());
  EXPECT_TRUE(end.TakeListRequest());
  EXPECT_FALSE(end.TakeListRequest());
  EXPECT_FALSE(end.RequestPending());
  end.reload_requests = 1;
  EXPECT_TRUE(end.RequestPending());
  EXPECT_TRUE(end.TakeReloadRequest());
  EXPECT_FALSE(end.RequestPending());
}

TEST(FakeProgramEndTest, ACommandsCtrlCIsTakenOnceAndNotLeftForTheNext) {
  FakeProgramEnd end;
  end.SetCommandRunning(true);
  EXPECT_TRUE(end.CommandRunning());
  end.terminal_interrupt = true;
  EXPECT_TRUE(end.TakeTerminalInterrupt());
  EXPECT_FALSE(end.TakeTerminalInterrupt());

  end.terminal_interrupt = true;
  end.SetCommandRunning(false);
  EXPECT_FALSE(end.CommandRunning());
  end.SetCommandRunning(true);
  EXPECT_FALSE(end.TakeTerminalInterrupt()) << "the last command's Ctrl-C";
  EXPECT_FALSE(end.StopRequested()) << "a command's Ctrl-C is no stop";
}

TEST(FakeProgramEndTest, ChildEndsAreACount) {
  FakeProgramEnd end;
  EXPECT_EQ(end.ChildEndCount(), 0);
  end.child_ends = 3;
  EXPECT_EQ(end.ChildEndCount(), 3);
  EXPECT_FALSE(end.StopRequested());
}

}  // namespace
}  // namespace mavik
