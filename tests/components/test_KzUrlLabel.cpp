/*
 * Drives the link label with synthetic mouse events and checks its colours, its click signal and
 * what it asks the shell to open. The fixture replaces the real opener with a recorder, which the
 * label calls from other threads; the calls land in one global record guarded by a mutex. Tests
 * therefore wait on that record before they look at it. SetUp empties it and installs the
 * recorder, and TearDown waits for late calls before it restores the opener.
 */
#include "components/KzUrlLabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "components/KzShellEx.h"

namespace trawler {
namespace {

// Shared by the test thread and the threads that open links, so its fields are reached under Mutex
// while such a thread may run.
struct TShellCalls {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<std::string> Paths;
  std::set<std::thread::id> Threads;
  bool ExtraArgs = false;
};
TShellCalls gCalls;

void RecordShellCall(const std::string& path, const std::string& params, const std::string& dir) {
  std::lock_guard<std::mutex> lock(gCalls.Mutex);
  gCalls.Paths.push_back(path);
  gCalls.Threads.insert(std::this_thread::get_id());
  // Sticky: one call with parameters or a directory keeps it true until the next SetUp.
  gCalls.ExtraArgs = gCalls.ExtraArgs || !params.empty() || !dir.empty();
  // Notified after the fields are filled and still under the lock, so a waiter that sees the path
  // also sees the rest.
  gCalls.Changed.notify_all();
}

class KzUrlLabelTest : public ::testing::Test {
 protected:
  const QColor Normal{0, 0, 255}, Over{255, 0, 0}, Down{255, 255, 0};

  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(gCalls.Mutex);
      gCalls.Paths.clear();
      gCalls.Threads.clear();
      gCalls.ExtraArgs = false;
    }
    TKzShellEx::SetShellCall(&RecordShellCall);
    // No URL is set here, so a click opens the caption unless a test sets one.
    FLabel.setText("https://example.org/home");
    FLabel.resize(169, 14);
    FLabel.SetFontColor(Normal);
    FLabel.SetMouseOverColor(Over);
    FLabel.SetMouseDownColor(Down);
  }
  void TearDown() override {
    // Any thread still running would call the real opener.
    WaitForCalls(0);
    TKzShellEx::SetShellCall(nullptr);
  }

  // Waits until `count` calls have arrived (or a while for none to come).
  std::vector<std::string> WaitForCalls(size_t count) {
    std::unique_lock<std::mutex> lock(gCalls.Mutex);
    // For a count of 0 the predicate stays false, so the wait lasts its full 50 ms and gives a
    // stray call time to arrive. Otherwise it ends at the count-th call or after 5 seconds; on a
    // timeout the shorter list makes the caller's comparison fail.
    gCalls.Changed.wait_for(lock, std::chrono::milliseconds(count == 0 ? 50 : 5000),
                            [&] { return count > 0 && gCalls.Paths.size() >= count; });
    return gCalls.Paths;
  }

  void Enter() {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), FLabel.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&FLabel, &event);
  }
  void Leave() {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&FLabel, &event);
  }
  void DragTo(QPoint at) {
    // A move has no button of its own, so the held left button goes in the second argument, the
    // state of the buttons.
    QMouseEvent event(QEvent::MouseMove, at, FLabel.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&FLabel, &event);
  }

  TKzUrlLabel FLabel;
  // The label is 169 x 14, so x = 10 lies on it and x = 300 well to its right.
  const QPoint FInside{10, 5}, FOutside{300, 5};
};

TEST_F(KzUrlLabelTest, HoverPressDragAndReleaseFollowTheThreeColours) {
  Enter();
  EXPECT_EQ(FLabel.FontColor(), Over);
  Leave();
  EXPECT_EQ(FLabel.FontColor(), Normal);

  Enter();
  QTest::mousePress(&FLabel, Qt::LeftButton, Qt::NoModifier, FInside);
  EXPECT_EQ(FLabel.FontColor(), Down);
  DragTo(FOutside);
  EXPECT_EQ(FLabel.FontColor(), Normal);
  DragTo(FInside);
  EXPECT_EQ(FLabel.FontColor(), Down);
  QSignalSpy clicks(&FLabel, &TKzUrlLabel::OnClick);
  QTest::mouseRelease(&FLabel, Qt::LeftButton, Qt::NoModifier, FInside);
  EXPECT_EQ(FLabel.FontColor(), Over);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{"https://example.org/home"});
  // Read after WaitForCalls(1), which ensures that the recorder has already set it.
  EXPECT_FALSE(gCalls.ExtraArgs);
}

TEST_F(KzUrlLabelTest, ReleasingOutsideOrWithTheRightButtonOpensNothing) {
  QSignalSpy clicks(&FLabel, &TKzUrlLabel::OnClick);
  Enter();
  QTest::mousePress(&FLabel, Qt::LeftButton, Qt::NoModifier, FInside);
  DragTo(FOutside);
  // The release goes to the label although it lies outside, as it does for a widget that holds the
  // mouse after a press.
  QTest::mouseRelease(&FLabel, Qt::LeftButton, Qt::NoModifier, FOutside);
  EXPECT_EQ(FLabel.FontColor(), Normal);

  Enter();
  QTest::mousePress(&FLabel, Qt::RightButton, Qt::NoModifier, FInside);
  EXPECT_EQ(FLabel.FontColor(), Over) << "a right press changes nothing";
  QTest::mouseRelease(&FLabel, Qt::RightButton, Qt::NoModifier, FInside);
  EXPECT_EQ(FLabel.FontColor(), Normal) << "normal although the mouse is over it";

  EXPECT_EQ(clicks.count(), 0);
  EXPECT_TRUE(WaitForCalls(0).empty());
}

TEST_F(KzUrlLabelTest, UrlWinsOverTheCaptionAndDisableOpenOnlyRaisesOnClick) {
  QSignalSpy clicks(&FLabel, &TKzUrlLabel::OnClick);
  FLabel.SetURL("/srv/readme.txt");
  QTest::mouseClick(&FLabel, Qt::LeftButton, Qt::NoModifier, FInside);
  EXPECT_EQ(WaitForCalls(1), std::vector<std::string>{"/srv/readme.txt"});

  FLabel.SetDisableOpen(true);
  QTest::mouseClick(&FLabel, Qt::LeftButton, Qt::NoModifier, FInside);
  EXPECT_EQ(clicks.count(), 2);
  // The list is cumulative: the one entry is from the first click, and the second click added
  // none.
  EXPECT_EQ(WaitForCalls(0).size(), 1u);
}

TEST_F(KzUrlLabelTest, EveryClickMakesOneCallOnAThreadOfItsOwn) {
  for (int i = 0; i < 3; ++i) QTest::mouseClick(&FLabel, Qt::LeftButton, Qt::NoModifier, FInside);
  EXPECT_EQ(WaitForCalls(3).size(), 3u);
  std::lock_guard<std::mutex> lock(gCalls.Mutex);
  EXPECT_EQ(gCalls.Threads.count(std::this_thread::get_id()), 0u);
  // No more than one can be asked for: the id of a finished thread may be given to the next one,
  // so three threads can leave a single id.
  EXPECT_GE(gCalls.Threads.size(), 1u);
}

TEST(HandCursor, IsA32PixelPictureWithItsHotSpotAtTheFingertip) {
  const QCursor& cursor = HandCursor();
  EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
  EXPECT_EQ(cursor.hotSpot(), QPoint(4, 0));
  QImage image = cursor.pixmap().toImage();
  EXPECT_EQ(image.size(), QSize(32, 32));
  // The hot spot has to lie on an opaque pixel of the finger, while the corner beside it is
  // transparent.
  EXPECT_EQ(qAlpha(image.pixel(4, 0)), 255);
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  TKzUrlLabel label;
  EXPECT_EQ(label.cursor().hotSpot(), QPoint(4, 0));
}

}  // namespace
}  // namespace trawler
