#include "report/Report.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <thread>

#include "platform/FileOps.h"
#include "platform/FormatSettings.h"
#include "platform/gui/Accessibility.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/DragSource.h"
#include "platform/gui/MessagePump.h"
#include "platform/gui/Placement.h"
#include "report/Busy.h"
#include "report/ReportListView.h"
#include "report/ResultModel.h"
#include "report/RowRemoval.h"
#include "report/RowRuns.h"
#include "report/TextWidths.h"
#include "results/LineForms.h"
#include "search/TypeIconCache.h"

namespace trawler {

TTWReport* TWReport = nullptr;

TTWReport::TTWReport(QWidget* owner) : QDialog(owner), FCodePage(CodePage::FromLocale()) {
  InstallAccessibility();
  FResults.SetCodePage(FCodePage);
  Opener = [](const std::string& path) { return ShellOpen(path); };
  FileDragger = [](QWidget* source, const std::vector<std::string>& paths) { StartFileDrag(source, paths); };
  FormCreate();
}

TTWReport::~TTWReport() {
  if (TWReport == this) TWReport = nullptr;
  // The view and the model go before the rows they read: QDialog's own
  // destructor still hides the view, and a hidden view may lay itself out.
  delete FListView1;
  delete FModel;
}

void TTWReport::TakeResults(TSearchResults&& results) {
  // The view lets go of the old rows before the new ones arrive, in one
  // removal and one insertion.
  FResults.Clear();
  FModel->SyncRows();
  FResults = std::move(results.List);
  FResults.SetCodePage(FCodePage);
  FImageList1.Assign(results.Icons);
  FRenameTypes.reset();
  FModel->SyncRows();
  ShowUnreadableFolders(results.WalkErrors);
}

QTreeView* TTWReport::ListView1() const { return FListView1; }
int64_t TTWReport::FileCount() const { return FResults.FileCount; }
int64_t TTWReport::TotalBytes() const { return FResults.TotalBytes; }

QString TTWReport::PanelText(int panel) const { return panel >= 0 && panel < 3 ? FPanels[panel]->text() : QString(); }

void TTWReport::BeginUpdate() {
  if (FUpdateCount++ == 0) FListView1->setUpdatesEnabled(false);
}

void TTWReport::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) {
    FModel->SyncRows();
    FListView1->setUpdatesEnabled(true);
  }
}

void TTWReport::FitColumns(std::initializer_list<int> columns) {
  FModel->SyncRows();
  // The view measures the header and a sample of at most 1,000 rows, so a
  // wider entry further down would be cut; measuring every row exactly costs
  // some 3 us a row. Every row's width is estimated from its characters'
  // advances instead (a table look-up each), and only the rows estimated
  // widest are measured. Rows of one folder share its text, which is
  // estimated once.
  constexpr size_t kCandidates = 64;
  const int rows = FModel->rowCount();
  TTextWidths estimate(FListView1->fontMetrics());
  std::vector<std::pair<int, int>> widest;  // estimated width, row
  std::vector<int> folderWidths;
  std::string text;
  for (int column : columns) {
    FListView1->resizeColumnToContents(column);
    if (rows <= 1000) continue;
    widest.clear();
    widest.reserve(static_cast<size_t>(rows));
    if (column == colFolder) folderWidths.assign(FResults.FolderCount(), -1);
    for (int row = 0; row < rows; ++row) {
      const TResultRow& r = FModel->Row(row);
      int* known = column == colFolder ? &folderWidths[r.Folder] : nullptr;
      if (known && *known >= 0) {
        widest.emplace_back(*known, row);
        continue;
      }
      text.clear();
      FResults.AppendText(text, r, column);
      const int width = estimate.Width(FCodePage.ToQString(text));
      if (known) *known = width;
      widest.emplace_back(width, row);
    }
    const size_t keep = std::min(kCandidates, widest.size());
    std::nth_element(widest.begin(), widest.begin() + static_cast<std::ptrdiff_t>(keep) - 1, widest.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    int width = FListView1->header()->sectionSize(column);
    for (size_t i = 0; i < keep; ++i) {
      width = std::max(width, FListView1->sizeHintForIndex(FModel->index(widest[i].second, column)).width());
    }
    FListView1->header()->resizeSection(column, width);
  }
}

void TTWReport::LoadPlacement() {
  trawler::LoadPlacement(this, "FileListWindow", false);
  FitToScreen(this);
}
void TTWReport::SavePlacement() { trawler::SavePlacement(this, "FileListWindow", false); }

// --- Status texts and selection ---------------------------------------------

TRowRuns TTWReport::SelectedRuns() const { return TRowRuns::FromSelection(FListView1->selectionModel()->selection()); }

int TTWReport::SelectedCount() const { return SelectedRuns().Count(); }

QString TTWReport::SelectionStatusText() const {
  return QStringLiteral("選択 ") + FCodePage.ToQString(FormatGrouped(SelectedCount())) + QStringLiteral("個");
}

void TTWReport::ListView1Click() { FPanels[0]->setText(SelectionStatusText()); }

void TTWReport::ListView1KeyUp(int, Qt::KeyboardModifiers) { ListView1Click(); }

void TTWReport::ShowTotals() {
  FPanels[1]->setText(QStringLiteral("全ファイル ") + FCodePage.ToQString(FormatGrouped(FResults.FileCount)) +
                      QStringLiteral("個( ") + FCodePage.ToQString(FormatGrouped(FResults.TotalBytes)) +
                      QStringLiteral(" byte)"));
}

void TTWReport::mnuSelectAllClick() {
  {
    TBusy busy(this);
    FModel->SyncRows();
    const int selected = SelectedCount();
    const int rows = FModel->rowCount();
    QItemSelectionModel* selection = FListView1->selectionModel();
    if (selected < rows / 2) {
      // One range for every row; the focused row stays where it is.
      selection->select(QItemSelection(FModel->index(0, 0), FModel->index(rows - 1, kColumnCount - 1)),
                        QItemSelectionModel::ClearAndSelect);
    } else {
      selection->clearSelection();
    }
  }
  ListView1Click();
}

int32_t TTWReport::SizeTextToInt(const std::string& text) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text) {
    if (c != ',') digits.push_back(c);
  }
  size_t start = 0;
  while (start < digits.size() && digits[start] == ' ') ++start;
  const char* first = digits.data() + start;
  const char* last = digits.data() + digits.size();
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  if (first == last || *first < '0' || *first > '9') return 0;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return 0;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

void TTWReport::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Once more when the frame the window system gives it is known.
  if (!event->spontaneous()) QTimer::singleShot(0, this, [this] { FitToScreen(this); });
  FormShow();
}

void TTWReport::FormShow() {
  FModel->SyncRows();
  if (FModel->rowCount() == 0) {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  FListView1->setFocus(Qt::OtherFocusReason);
}

void TTWReport::keyPressEvent(QKeyEvent* event) {
  // Escape closes the window as 閉じる does (a name being edited takes its
  // own Escape first).
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    mnuCloseClick();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TTWReport::mnuCloseClick() { close(); }

// --- File actions --------------------------------------------------------------

std::string TTWReport::FullPath(int row) const { return FResults.FullPath(FModel->Row(row)); }

void TTWReport::mnuOpenClick() {
  const TRowRuns runs = SelectedRuns();
  if (runs.Empty()) return;
  // The opener may wait for the opened program (up to a couple of seconds
  // without a desktop session): it runs on a thread of its own, with its own
  // copies of what it needs, and a failure comes back to this thread, to
  // the window if it is still there.
  std::thread([opener = Opener, path = FullPath(runs.Front().First), window = QPointer<TTWReport>(this)] {
    if (opener(path)) return;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    QMetaObject::invokeMethod(
        application,
        [window] {
          if (!window) return;
          Dialogs().MessageBox(window, QStringLiteral("ファイルをオープンできませんでした。"),
                               QGuiApplication::applicationDisplayName(), TDialogStyle{});
        },
        Qt::QueuedConnection);
  }).detach();
}

void TTWReport::mnuDeleteClick() {
  const TRowRuns runs = SelectedRuns();
  if (runs.Empty()) return;
  const QString question = QStringLiteral(
      "選択されたファイルを削除します。ディレクトリは削除されません。\n"
      "また、削除したファイルの復元はできません。\n"
      "実行してもよろしいですか？");
  const TDialogStyle confirm{TDialogButtons::OkCancel, TDialogIcon::Information, TDialogDefault::Second,
                             SelectionSummary(runs)};
  if (Dialogs().MessageBox(this, question, QStringLiteral("削除"), confirm) != TDialogAnswer::Ok) {
    return;
  }
  TListedFileDeleter deleter;
  RemoveSelectedRows(
      [&deleter](const TResultRow& row, const std::string& path) {
        // A directory is never deleted: its row just leaves the list.
        return row.IsDirectory || deleter.Delete(path, row.Identity) != TDeleteOutcome::Kept;
      },
      [this](const TResultRow&, const std::string& path) {
        Dialogs().MessageBox(this, FCodePage.ToQString(path) + QStringLiteral(" を削除できませんでした。"),
                             QStringLiteral("削除失敗"), {TDialogButtons::Ok, TDialogIcon::Error});
      });
}

void TTWReport::RemoveSelectedRows(const std::function<bool(const TResultRow& row, const std::string& path)>& act,
                                   const std::function<void(const TResultRow& row, const std::string& path)>& failed) {
  FModel->SyncRows();
  const TRowRuns runs = SelectedRuns();
  if (runs.Empty()) return;
  setCursor(Qt::WaitCursor);
  FRemovingRows = true;
  FSelectionAnnouncement->stop();
  TRowRemoval removal(*FModel, *FListView1->selectionModel(), runs);
  removal.Run(
      [&](const TResultRow& row, const std::string& path) {
        if (!act(row, path)) return false;
        FResults.FileCount -= 1;
        FResults.TotalBytes -= row.Size;
        return true;
      },
      failed, PumpInterval(),
      [this] {
        ShowTotals();
        // The selection status too: a count of rows that have gone would be
        // plainly wrong.
        ListView1Click();
        repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      });
  FRemovingRows = false;
  // What is left, in place of a selection count per removed row.
  Announce(this, PanelText(1));
  unsetCursor();
}

void TTWReport::CopyList(TLineForm form) {
  TBusy busy(this);
  FModel->SyncRows();
  // The bytes as they are: a name that does not decode still pastes as itself.
  SetClipboardBytes(ListText(FResults, form, TLineEnd::CrLf, FCodePage), FCodePage, form == TLineForm::FullPaths);
}

void TTWReport::mnuCopyFileNameClick() { CopyList(TLineForm::Names); }
void TTWReport::mnuCopyFullPathClick() { CopyList(TLineForm::FullPaths); }
void TTWReport::mnuCopyFullInfoClick() { CopyList(TLineForm::Details); }

void TTWReport::ListView1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& position) {
  if (button != Qt::LeftButton) return;
  if (FListView1->selectionModel()->hasSelection()) FListView1->ArmDrag(position);
}

void TTWReport::ListView1ContextPopup(const QPoint& position) {
  // The press has already made the row under the pointer part of the
  // selection (or kept the selection it belongs to).
  if (!FListView1->indexAt(position).isValid()) return;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("RowMenu"));
  menu->setFont(font());
  // The same actions as the menu bar's, so their captions, keys and
  // enabling stay one; commands added to those menus appear here too. Only
  // closing the window and saving the list are no row's commands (the
  // latter's letter is select all's, which the menu also holds). The menu
  // drops separators that would stand first, last or twice.
  for (QMenu* source : {mnuFile, Edit1}) {
    if (!menu->actions().isEmpty()) menu->addSeparator();
    for (QAction* action : source->actions()) {
      if (action == mnuClose || action == mnuSaveAs || !action->isVisible()) continue;
      if (action->isSeparator()) {
        menu->addSeparator();
      } else {
        menu->addAction(action);
      }
    }
  }
  menu->popup(FListView1->viewport()->mapToGlobal(position));
}

}  // namespace trawler