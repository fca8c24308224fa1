/*
 * Checks the folder tree against a small directory tree on the real disk. Selecting or expanding
 * an item makes the view read folders, and the tests compare the child names and the paths carried
 * by OnChange with what the disk holds. While a folder is expanded, the view follows changes made
 * on disk through notifications that arrive in the event loop, so those tests wait with qWaitFor
 * after each change instead of looking at once. The selection is checked along with the lists,
 * because a refresh or a collapse can take the chosen item away.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>
#include <filesystem>

#include "platform/gui/FolderTreeView.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

using Strings = std::vector<std::string>;

// From ten entries three remain. The pseudo file systems and the squashfs image are dropped, "/"
// is left out even with its ext4 entry, the repeated /boot is listed once, and the escape \040 is
// decoded to a space.
TEST(FolderTreeMounts, KeepsRealFileSystemsOnly) {
  const std::string table =
      "overlay / overlay rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "devtmpfs /dev devtmpfs rw 0 0\n"
      "/dev/sda2 /boot ext4 rw 0 0\n"
      "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
      "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
      "server:/export /mnt/share nfs4 rw 0 0\n"
      "/dev/sda2 /boot ext4 rw 0 0\n"
      "/dev/sda1 / ext4 rw 0 0\n";
  EXPECT_EQ(TFolderTreeView::MountedVolumes(table), (Strings{"/boot", "/media/usb stick", "/mnt/share"}));
}

Strings ChildNames(const QTreeWidgetItem* item) {
  Strings names;
  for (int i = 0; i < item->childCount(); ++i) names.push_back(item->child(i)->text(0).toStdString());
  return names;
}

// The members depend on their order: FRoot is computed from FTree, and FView, declared last, is
// destroyed before the directories it may be watching are removed.
class FolderTreeTest : public ::testing::Test {
 protected:
  test::TempTree FTree{{"Beta/deep/deeper/"}, {"alpha/"}, {".hidden/"}, {"file.txt"}, {"Beta/x.txt"}};
  // Root() ends in a slash, which is cut off because the view reports folder names without one.
  std::string FRoot = FTree.Root().substr(0, FTree.Root().size() - 1);
  TFolderTreeView FView;
};

TEST_F(FolderTreeTest, TopNodeHoldsRootAndHomeAndReportsNoName) {
  QTreeWidgetItem* top = FView.TopNode();
  EXPECT_EQ(top->text(0).toStdString(), "コンピュータ");
  EXPECT_TRUE(top->isExpanded());
  ASSERT_GE(top->childCount(), 1);
  EXPECT_EQ(FView.FolderName(top), "");
  EXPECT_EQ(FView.FolderName(top->child(0)), "/");
  EXPECT_EQ(FView.topLevelItemCount(), 1);

  // The path is the signal's first argument, so spy[n][0] is the path of the n-th change. The top
  // node has no path and reports an empty one.
  QSignalSpy spy(&FView, &TFolderTreeView::OnChange);
  FView.setCurrentItem(top->child(0));
  FView.setCurrentItem(top);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[0][0].value<std::string>(), "/");
  EXPECT_EQ(spy[1][0].value<std::string>(), "");
  EXPECT_EQ(FView.SelectedAbsoluteIndex(), 0);
}

TEST(FolderTreeLook, TheChosenFolderStaysMarkedWithoutTheFocus) {
  const QPalette saved = QApplication::palette();
  QPalette dim = saved;
  dim.setColor(QPalette::Inactive, QPalette::Highlight, Qt::gray);
  dim.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
  dim.setColor(QPalette::Active, QPalette::Highlight, Qt::blue);
  dim.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
  QApplication::setPalette(dim);
  // The view has to be built while the altered palette is set. The old palette is back before the
  // checks, so blue and white can only come from colours the view keeps for itself, copied from
  // the active group to the inactive one.
  const TFolderTreeView view;
  QApplication::setPalette(saved);
  EXPECT_EQ(view.palette().color(QPalette::Inactive, QPalette::Highlight), QColor(Qt::blue));
  EXPECT_EQ(view.palette().color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::white));
}

TEST_F(FolderTreeTest, ListsFoldersOneLevelAtATimeSortedWithHiddenOnes) {
  ::symlink("alpha", FTree.Path("link").c_str());
  QSignalSpy spy(&FView, &TFolderTreeView::OnChange);
  ASSERT_TRUE(FView.SelectPath(FRoot));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].value<std::string>(), FRoot);
  EXPECT_GT(FView.SelectedAbsoluteIndex(), 0);

  QTreeWidgetItem* root = FView.currentItem();
  root->setExpanded(true);
  // The order ignores case, since "alpha" comes before "Beta". The symbolic link to alpha and the
  // plain file are not listed.
  ASSERT_EQ(ChildNames(root), (Strings{".hidden", "alpha", "Beta"}));
  QTreeWidgetItem* beta = root->child(2);
  // Beta contains the folder deep and gets the expand mark without being listed; alpha is empty
  // and gets none.
  EXPECT_EQ(beta->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  EXPECT_EQ(root->child(1)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
  EXPECT_EQ(beta->childCount(), 0) << "not listed before it is expanded";

  // Absolute index counts collapsed nodes before the selection too.
  const int rootIndex = FView.SelectedAbsoluteIndex();
  FView.setCurrentItem(beta);
  // The three children follow their parent in order: .hidden is +1, alpha +2 and Beta +3.
  EXPECT_EQ(FView.SelectedAbsoluteIndex(), rootIndex + 3);
  EXPECT_EQ(spy.last()[0].value<std::string>(), FRoot + "/Beta");
}

TEST_F(FolderTreeTest, MissingStepsAndVanishedFoldersReportNothing) {
  EXPECT_FALSE(FView.SelectPath(FRoot + "/file.txt"));
  EXPECT_FALSE(FView.SelectPath(FRoot + "/nothing"));
  // Selected while it still exists: the name is asked for after the removal, so the view must
  // check the disk again and not repeat what it remembers.
  ASSERT_TRUE(FView.SelectPath(FRoot + "/alpha"));
  std::filesystem::remove(FTree.Path("alpha"));
  EXPECT_EQ(FView.SelectedFolderName(), "");
}

// A folder made after its parent was expanded appears in it at its sorted
// place, and one removed goes, while the parent stays expanded (the folder is
// watched) and again on the next expand; the chosen folder stays chosen.
TEST_F(FolderTreeTest, ExpandedFoldersFollowTheFolderAsItChanges) {
  ASSERT_TRUE(FView.SelectPath(FRoot + "/Beta"));
  QTreeWidgetItem* beta = FView.currentItem();
  QTreeWidgetItem* root = beta->parent();
  root->setExpanded(true);
  ASSERT_EQ(ChildNames(root), (Strings{".hidden", "alpha", "Beta"}));
  // Created after the selection was made, so a count of 0 below means that the refresh itself
  // reported no change of folder.
  QSignalSpy changes(&FView, &TFolderTreeView::OnChange);

  ::mkdir(FTree.Path("Gamma").c_str(), 0755);
  ::mkdir(FTree.Path("Aardvark").c_str(), 0755);
  // The two new folders may be noticed one at a time, so the wait is for the final count, 3 + 2 =
  // 5, and not for the first change.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ChildNames(root).size() == 5; }, 3000));
  EXPECT_EQ(ChildNames(root), (Strings{".hidden", "Aardvark", "alpha", "Beta", "Gamma"}));
  EXPECT_EQ(FView.currentItem(), beta) << "the selection stays where it was";
  EXPECT_EQ(changes.count(), 0);

  std::filesystem::remove(FTree.Path("alpha"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ChildNames(root).size() == 4; }, 3000));
  EXPECT_EQ(ChildNames(root), (Strings{".hidden", "Aardvark", "Beta", "Gamma"}));

  // Collapsed, the folder is no longer watched; expanding reads it again.
  root->setExpanded(false);
  ::mkdir(FTree.Path("Delta").c_str(), 0755);
  // Gives a wrongly kept watch time to act. The disk now has five folders, but the collapsed item
  // must still show the four it had.
  QTest::qWait(300);
  EXPECT_EQ(ChildNames(root).size(), 4u);
  root->setExpanded(true);
  EXPECT_EQ(ChildNames(root), (Strings{".hidden", "Aardvark", "Beta", "Delta", "Gamma"}));

  // The chosen folder removed: the choice goes to its parent.
  FView.setCurrentItem(beta);
  beta->setExpanded(true);
  std::filesystem::remove_all(FTree.Path("Beta"));
  // Five children less Beta make four. Beta is both chosen and expanded here, so its item goes
  // away together with the selection and with its own listed child.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ChildNames(root).size() == 4; }, 3000));
  EXPECT_EQ(FView.currentItem(), root);
  EXPECT_EQ(changes.last()[0].value<std::string>(), FRoot);
}

// A folder made inside a collapsed child of an expanded folder gives that
// child its expand mark at once, whether or not it was ever opened.
TEST_F(FolderTreeTest, AFolderMadeInACollapsedChildGivesItTheExpandMark) {
  ASSERT_TRUE(FView.SelectPath(FRoot));
  QTreeWidgetItem* root = FView.currentItem();
  root->setExpanded(true);
  ASSERT_EQ(ChildNames(root), (Strings{".hidden", "alpha", "Beta"}));
  QTreeWidgetItem* hidden = root->child(0);  // opened once and closed again
  hidden->setExpanded(true);
  hidden->setExpanded(false);
  QTreeWidgetItem* alpha = root->child(1);  // never opened
  // Confirms that alpha starts without the mark, so the wait below cannot succeed before the new
  // folder is noticed.
  ASSERT_EQ(alpha->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

  ::mkdir(FTree.Path("alpha/new").c_str(), 0755);
  ::mkdir(FTree.Path(".hidden/new").c_str(), 0755);
  const auto marked = [&](QTreeWidgetItem* item) {
    // Polls for up to three seconds while events are processed, as the mark changes when the
    // notification is handled and not inside mkdir.
    return QTest::qWaitFor([&] { return item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator; }, 3000);
  };
  EXPECT_TRUE(marked(alpha));
  EXPECT_TRUE(marked(hidden));
  alpha->setExpanded(true);
  EXPECT_EQ(ChildNames(alpha), Strings{"new"});
}

// Collapsing the parent of the chosen folder chooses the parent: nothing is
// left chosen out of sight.
TEST_F(FolderTreeTest, CollapsingTheChosenFoldersParentChoosesTheParent) {
  ASSERT_TRUE(FView.SelectPath(FRoot + "/Beta/deep"));
  QTreeWidgetItem* beta = FView.currentItem()->parent();
  QSignalSpy spy(&FView, &TFolderTreeView::OnChange);
  // The item collapsed is the root, two levels above the chosen "deep", so the choice must move up
  // past Beta to the folder that is still visible.
  beta->parent()->setExpanded(false);
  EXPECT_EQ(FView.currentItem(), beta->parent());
  // One signal is expected: the choice goes straight to the root and does not report Beta on the
  // way.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].value<std::string>(), FRoot);
  // Collapsing a folder beside the chosen one leaves the choice alone.
  beta->parent()->setExpanded(true);
  FView.setCurrentItem(beta);
  QTreeWidgetItem* hidden = beta->parent()->child(0);
  hidden->setExpanded(true);
  hidden->setExpanded(false);
  EXPECT_EQ(FView.currentItem(), beta);
}

}  // namespace
}  // namespace trawler
