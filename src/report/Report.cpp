#include "report/Report.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "platform/DateTime.h"
#include "platform/FileOps.h"
#include "platform/FormatSettings.h"
#include "platform/gui/ActiveHighlight.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FormMetrics.h"
#include "platform/gui/DragSource.h"
#include "platform/gui/MessagePump.h"
#include "platform/gui/Placement.h"
#include "report/ReportListView.h"
#include "report/ResultModel.h"
#include "results/LineForms.h"
#include "search/TypeIconCache.h"

// The tool-bar pictures live in this static library; the linker keeps their
// registration only when something calls it.
static void InitReportResources() { Q_INIT_RESOURCE(Report); }

namespace trawler {

TTWReport* TWReport = nullptr;

namespace {

// The window shows the hourglass and takes no input for as long as this
// lives; the focus comes back to where it was, since disabling drops it.
class TBusy {
 public:
  explicit TBusy(QWidget* window) : FWindow(window), FFocus(QApplication::focusWidget()) {
    FWindow->setCursor(Qt::WaitCursor);
    FWindow->setEnabled(false);
  }
  ~TBusy() {
    FWindow->setEnabled(true);
    FWindow->unsetCursor();
    if (FFocus) FFocus->setFocus();
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  QWidget* FWindow;
  QPointer<QWidget> FFocus;
};

QIcon ToolPicture(const char* name) {
  return QIcon(QStringLiteral(":/report/toolbar/%1.svg").arg(QLatin1String(name)));
}

}  // namespace

TTWReport::TTWReport(QWidget* owner) : QDialog(owner), FCodePage(CodePage::FromLocale()) {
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

void TTWReport::FormCreate() {
  InitReportResources();
  setObjectName(QStringLiteral("TWReport"));
  setWindowTitle(QStringLiteral("検索結果"));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  setSizeGripEnabled(false);
  // Geometry here is not scaled, so neither is the font.
  const QFont font = FormFont(nullptr);
  setFont(font);
  resize(743, 557);

  auto makeAction = [this](QAction*& action, const char* name, const char* caption, QKeySequence shortcut,
                           void (TTWReport::*handler)()) {
    action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
      action->setShortcut(shortcut);
      action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, handler);
    addAction(action);
  };

  // MainMenu1
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  mnuFile = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  makeAction(mnuOpen, "mnuOpen", "オープン(&O)", QKeySequence(Qt::Key_Enter), &TTWReport::mnuOpenClick);
  // Both Enter keys open; the menu shows the first, named "Enter".
  mnuOpen->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
  makeAction(mnuSelectAll, "mnuSelectAll", "全選択・解除(&A)", QKeySequence(Qt::CTRL | Qt::Key_A),
             &TTWReport::mnuSelectAllClick);
  makeAction(mnuDelete, "mnuDelete", "ファイル削除(&D)", QKeySequence(Qt::Key_Delete), &TTWReport::mnuDeleteClick);
  makeAction(mnuClose, "mnuClose", "終了(&X)", QKeySequence(Qt::ALT | Qt::Key_F4), &TTWReport::mnuCloseClick);
  mnuFile->addAction(mnuOpen);
  mnuFile->addSeparator()->setObjectName(QStringLiteral("N1"));
  mnuFile->addAction(mnuSelectAll);
  mnuFile->addAction(mnuDelete);
  mnuFile->addSeparator()->setObjectName(QStringLiteral("N8"));
  mnuFile->addAction(mnuClose);

  Edit1 = MainMenu1->addMenu(QStringLiteral("編集(&E)"));
  Edit1->setObjectName(QStringLiteral("Edit1"));
  makeAction(mnuCopyFileName, "mnuCopyFileName", "ファイル名をコピー(&N)", QKeySequence(Qt::CTRL | Qt::Key_N),
             &TTWReport::mnuCopyFileNameClick);
  makeAction(mnuCopyFullPath, "mnuCopyFullPath", "ファイル名をフルパスでコピー(&P)", QKeySequence(Qt::CTRL | Qt::Key_P),
             &TTWReport::mnuCopyFullPathClick);
  makeAction(mnuCopyFullInfo, "mnuCopyFullInfo", "詳細をコピー(&F)", QKeySequence(Qt::CTRL | Qt::Key_C),
             &TTWReport::mnuCopyFullInfoClick);
  Edit1->addAction(mnuCopyFileName);
  Edit1->addAction(mnuCopyFullPath);
  Edit1->addAction(mnuCopyFullInfo);

  mnuSort = MainMenu1->addMenu(QStringLiteral("ソート(&S)"));
  mnuSort->setObjectName(QStringLiteral("mnuSort"));
  auto* columnItems = new QActionGroup(this);
  columnItems->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  auto addRadio = [&](QActionGroup* group, QAction*& action, const char* name, const char* caption, int digitOrKey,
                      void (TTWReport::*handler)()) {
    makeAction(action, name, caption, QKeySequence(Qt::CTRL | digitOrKey), handler);
    action->setCheckable(true);
    group->addAction(action);
    mnuSort->addAction(action);
  };
  addRadio(columnItems, mnuSortName, "mnuSortName", "ファイル名でソート(&N)", Qt::Key_1, &TTWReport::mnuSortNameClick);
  addRadio(columnItems, mnuSortType, "mnuSortType", "種類でソート(&E)", Qt::Key_2, &TTWReport::mnuSortTypeClick);
  addRadio(columnItems, mnuSortSize, "mnuSortSize", "サイズでソート(&S)", Qt::Key_3, &TTWReport::mnuSortSizeClick);
  addRadio(columnItems, mnuSortWrite, "mnuSortWrite", "更新日時でソート(&W)", Qt::Key_4, &TTWReport::mnuSortWriteClick);
  addRadio(columnItems, mnuSortCreate, "mnuSortCreate", "作成日時でソート(&C)", Qt::Key_5,
           &TTWReport::mnuSortCreateClick);
  addRadio(columnItems, mnuSortAccess, "mnuSortAccess", "アクセス日でソート(&L)", Qt::Key_6,
           &TTWReport::mnuSortAccessClick);
  addRadio(columnItems, mnuSortAttr, "mnuSortAttr", "属性でソート(&A)", Qt::Key_7, &TTWReport::mnuSortAttrClick);
  addRadio(columnItems, mnuSortDir, "mnuSortDir", "格納先でソート(&F)", Qt::Key_8, &TTWReport::mnuSortDirClick);
  mnuSort->addSeparator()->setObjectName(QStringLiteral("N9"));
  auto* directionItems = new QActionGroup(this);
  directionItems->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  addRadio(directionItems, mnuSortAcsending, "mnuSortAcsending", "昇順でソート(&U)", Qt::Key_U,
           &TTWReport::mnuSortAcsendingClick);
  addRadio(directionItems, mnuSortDecsending, "mnuSortDecsending", "降順でソート(&D)", Qt::Key_D,
           &TTWReport::mnuSortDecsendingClick);
  for (QMenu* menu : {mnuFile, Edit1, mnuSort}) menu->setFont(font);

  // ToolBar1
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBar1->setMovable(false);
  ToolBar1->setFixedHeight(30);
  ToolBar1->setContentsMargins(4, 0, 0, 0);
  auto addButton = [this](QAction*& button, const char* name, const char* picture, const char* hint,
                          void (TTWReport::*handler)(), QActionGroup* group) {
    button = new QAction(ToolPicture(picture), QString::fromUtf8(hint), this);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(QString::fromUtf8(hint));
    if (group) {
      button->setCheckable(true);
      group->addAction(button);
    }
    connect(button, &QAction::triggered, this, handler);
    ToolBar1->addAction(button);
    QWidget* widget = ToolBar1->widgetForAction(button);
    widget->setObjectName(QLatin1String(name));
    widget->setFixedSize(23, 22);
  };
  auto addSeparator = [this](const char* name) { ToolBar1->addSeparator()->setObjectName(QLatin1String(name)); };
  auto* directionButtons = new QActionGroup(this);
  auto* columnButtons = new QActionGroup(this);
  addButton(btnClose, "btnClose", "close", "閉じる", &TTWReport::mnuCloseClick, nullptr);
  addSeparator("ToolButton7");
  addButton(btnSelectAll, "btnSelectAll", "selectall", "全選択・解除", &TTWReport::mnuSelectAllClick, nullptr);
  addButton(btnDelete, "btnDelete", "delete", "削除", &TTWReport::mnuDeleteClick, nullptr);
  addSeparator("ToolButton15");
  addButton(btnSortAcsending, "btnSortAcsending", "ascending", "昇順でソート", &TTWReport::mnuSortAcsendingClick,
            directionButtons);
  addButton(btnSortDecsending, "btnSortDecsending", "descending", "降順でソート", &TTWReport::mnuSortDecsendingClick,
            directionButtons);
  addSeparator("ToolButton16");
  addButton(btnSortName, "btnSortName", "sortname", "ファイル名でソート", &TTWReport::mnuSortNameClick, columnButtons);
  addButton(btnSortType, "btnSortType", "sorttype", "種類でソート", &TTWReport::mnuSortTypeClick, columnButtons);
  addButton(btnSortSize, "btnSortSize", "sortsize", "サイズでソート", &TTWReport::mnuSortSizeClick, columnButtons);
  addButton(btnSortWrite, "btnSortWrite", "sortwrite", "最終更新日時でソート", &TTWReport::mnuSortWriteClick,
            columnButtons);
  addButton(btnSortCreate, "btnSortCreate", "sortcreate", "作成日時でソート", &TTWReport::mnuSortCreateClick,
            columnButtons);
  addButton(btnSortAccess, "btnSortAccess", "sortaccess", "最終アクセス日でソート", &TTWReport::mnuSortAccessClick,
            columnButtons);
  addButton(btnSortAttr, "btnSortAttr", "sortattr", "属性でソート", &TTWReport::mnuSortAttrClick, columnButtons);
  addButton(btnSortDir, "btnSortDir", "sortdir", "格納先でソート", &TTWReport::mnuSortDirClick, columnButtons);

  // ListView1
  FListView1 = new TReportListView(this);
  FListView1->setObjectName(QStringLiteral("ListView1"));
  FModel = new TResultModel(FResults, FImageList1, FCodePage, this);
  FListView1->setModel(FModel);
  FListView1->setRootIsDecorated(false);
  FListView1->setItemsExpandable(false);
  FListView1->setUniformRowHeights(true);
  FListView1->setAllColumnsShowFocus(true);
  FListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  FListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FListView1->setSortingEnabled(false);
  FListView1->setIconSize(QSize(16, 16));
  FListView1->setTextElideMode(Qt::ElideRight);
  KeepHighlightWhenInactive(*FListView1);
  QHeaderView* header = FListView1->header();
  header->setSectionsClickable(true);
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(colFolder, Qt::AscendingOrder);
  int widths[kColumnCount] = {110, 110, 60, 110, 110, 70, 45, 200};
  // The time columns' texts have a fixed width; where this font draws them
  // wider than the designed columns, the columns grow so that no time is cut.
  const QFontMetrics metrics(font);
  const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FListView1) + 8;
  const TStamp sample = static_cast<TStamp>(EncodeDate(2000, 12, 28) * 1440 + 23 * 60 + 58);
  auto textWidth = [&](const std::string& text) {
    return metrics.horizontalAdvance(FCodePage.ToQString(text)) + padding;
  };
  for (int column : {colModified, colCreated}) {
    widths[column] =
        std::max({widths[column], textWidth(StampDisplayText(sample)), textWidth(FResults.UnknownStampText())});
  }
  widths[colAccessed] =
      std::max({widths[colAccessed], textWidth(StampDateText(sample, FormatSettings().ShortDateFormat)),
                textWidth(FResults.UnknownDateText())});
  for (int column = 0; column < kColumnCount; ++column) header->resizeSection(column, widths[column]);
  FImageList1.SetAllocBy(100000);
  FResults.Rows.reserve(100000);
  connect(header, &QHeaderView::sectionClicked, this, &TTWReport::ListView1ColumnClick);
  connect(FListView1, &TReportListView::LeftClicked, this, &TTWReport::ListView1Click);
  connect(FListView1, &TReportListView::KeyUp, this, &TTWReport::ListView1KeyUp);
  connect(FListView1, &TReportListView::RowDoubleClicked, this, &TTWReport::mnuOpenClick);
  connect(FListView1, &TReportListView::MouseDown, this, &TTWReport::ListView1MouseDown);
  FListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FListView1, &QWidget::customContextMenuRequested, this, &TTWReport::ListView1ContextPopup);
  connect(FListView1, &TReportListView::DragRequested, this, [this] {
    // The paths are gathered when the drag really starts, not at every
    // press: with every row selected that would cost a click dearly. The
    // selection cannot change in between, the view holds it still.
    FDrop1Files.clear();
    for (const auto& [first, last] : SelectedRuns()) {
      for (int row = first; row <= last; ++row) FDrop1Files.push_back(FullPath(row));
    }
    if (!FDrop1Files.empty()) FileDragger(FListView1, FDrop1Files);
  });

  // Bar1
  Bar1 = new QStatusBar(this);
  Bar1->setObjectName(QStringLiteral("Bar1"));
  Bar1->setSizeGripEnabled(true);
  Bar1->setMinimumHeight(18);
  for (int panel = 0; panel < 3; ++panel) {
    FPanels[panel] = new QLabel(Bar1);
    FPanels[panel]->setObjectName(QStringLiteral("Panel%1").arg(panel));
  }
  FPanels[0]->setFixedWidth(100);
  Bar1->addWidget(FPanels[0]);
  Bar1->addWidget(FPanels[1], 1);
  Bar1->addWidget(FPanels[2]);
  FPanels[2]->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(MainMenu1);
  layout->addWidget(ToolBar1);
  layout->addWidget(FListView1, 1);
  layout->addWidget(Bar1);
  setTabOrder(FListView1, ToolBar1);

  CreateDesktopCommands();

  // The form starts with the marks of the folder column, ascending.
  mnuSortDir->setChecked(true);
  btnSortDir->setChecked(true);
  mnuSortAcsending->setChecked(true);
  btnSortAcsending->setChecked(true);

  ListView1Click();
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

QAction* TTWReport::ColumnMenuItem(int column) const {
  QAction* const items[kColumnCount] = {mnuSortName,   mnuSortType,   mnuSortSize, mnuSortWrite,
                                        mnuSortCreate, mnuSortAccess, mnuSortAttr, mnuSortDir};
  return column >= 0 && column < kColumnCount ? items[column] : nullptr;
}

QAction* TTWReport::ColumnButton(int column) const {
  QAction* const buttons[kColumnCount] = {btnSortName,   btnSortType,   btnSortSize, btnSortWrite,
                                          btnSortCreate, btnSortAccess, btnSortAttr, btnSortDir};
  return column >= 0 && column < kColumnCount ? buttons[column] : nullptr;
}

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
  // wider entry further down would be cut. Drawing widths cost about 3 us a
  // row; display columns cost next to nothing, so the rows widest in display
  // columns are measured as well. The widest drawn text is among them unless
  // glyph widths differ greatly within the column.
  constexpr size_t kCandidates = 256;
  const int rows = FModel->rowCount();
  std::vector<std::pair<size_t, int>> widest;  // display columns, row
  std::string text;
  for (int column : columns) {
    FListView1->resizeColumnToContents(column);
    if (rows <= 1000) continue;
    widest.clear();
    widest.reserve(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
      text.clear();
      FResults.AppendText(text, FModel->Row(row), column);
      widest.emplace_back(FCodePage.DisplayWidth(text), row);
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

void TTWReport::LoadPlacement() { trawler::LoadPlacement(this, "FileListWindow", false); }
void TTWReport::SavePlacement() { trawler::SavePlacement(this, "FileListWindow", false); }

// --- Status texts and selection ---------------------------------------------

std::vector<std::pair<int, int>> TTWReport::SelectedRuns() const {
  std::vector<std::pair<int, int>> runs;
  const QItemSelection selection = FListView1->selectionModel()->selection();
  runs.reserve(static_cast<size_t>(selection.size()));
  for (const QItemSelectionRange& range : selection) runs.emplace_back(range.top(), range.bottom());
  std::sort(runs.begin(), runs.end());
  // Ranges of one row may come per column; fold overlapping and adjacent runs.
  std::vector<std::pair<int, int>> merged;
  for (const auto& run : runs) {
    if (!merged.empty() && run.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, run.second);
    } else {
      merged.push_back(run);
    }
  }
  return merged;
}

int TTWReport::SelectedCount() const {
  int count = 0;
  for (const auto& [first, last] : SelectedRuns()) count += last - first + 1;
  return count;
}

void TTWReport::ListView1Click() {
  FPanels[0]->setText(QStringLiteral("選択 ") + FCodePage.ToQString(FormatGrouped(SelectedCount())) +
                      QStringLiteral("個"));
}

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
  // The window has no Cancel button: Escape does not close it.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TTWReport::mnuCloseClick() { close(); }

// --- Sorting -------------------------------------------------------------------

void TTWReport::ApplySort() {
  TBusy busy(this);
  BeginUpdate();
  FModel->SyncRows();
  ColumnMenuItem(SortColumn)->setChecked(true);
  ColumnButton(SortColumn)->setChecked(true);
  (SortAscending ? mnuSortAcsending : mnuSortDecsending)->setChecked(true);
  (SortAscending ? btnSortAcsending : btnSortDecsending)->setChecked(true);
  FListView1->header()->setSortIndicator(SortColumn, SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);

  // The selection is carried across the sort as a flag per row: the item
  // selection model would otherwise keep one persistent index per selected
  // row, which with a million rows costs more than the sort.
  QItemSelectionModel* selectionModel = FListView1->selectionModel();
  const std::vector<std::pair<int, int>> runs = SelectedRuns();
  std::vector<bool> wasSelected;
  if (!runs.empty()) {
    wasSelected.assign(static_cast<size_t>(FModel->rowCount()), false);
    for (const auto& [first, last] : runs) {
      std::fill(wasSelected.begin() + first, wasSelected.begin() + last + 1, true);
    }
    selectionModel->clearSelection();
  }
  const std::vector<uint32_t> order = FModel->SortRows(SortColumn, SortAscending);
  if (!runs.empty()) {
    QItemSelection selection;
    const int rows = static_cast<int>(order.size());
    for (int row = 0; row < rows;) {
      if (!wasSelected[order[static_cast<size_t>(row)]]) {
        ++row;
        continue;
      }
      int last = row;
      while (last + 1 < rows && wasSelected[order[static_cast<size_t>(last) + 1]]) ++last;
      selection.append(QItemSelectionRange(FModel->index(row, 0), FModel->index(last, kColumnCount - 1)));
      row = last + 1;
    }
    selectionModel->select(selection, QItemSelectionModel::Select);
  }
  EndUpdate();
}

void TTWReport::SortByColumn(int column) {
  if (SortColumn == column) return;
  SortColumn = column;
  ApplySort();
}

void TTWReport::mnuSortNameClick() { SortByColumn(colName); }
void TTWReport::mnuSortTypeClick() { SortByColumn(colType); }
void TTWReport::mnuSortSizeClick() { SortByColumn(colSize); }
void TTWReport::mnuSortWriteClick() { SortByColumn(colModified); }
void TTWReport::mnuSortCreateClick() { SortByColumn(colCreated); }
void TTWReport::mnuSortAccessClick() { SortByColumn(colAccessed); }
void TTWReport::mnuSortAttrClick() { SortByColumn(colAttributes); }
void TTWReport::mnuSortDirClick() { SortByColumn(colFolder); }

void TTWReport::mnuSortAcsendingClick() {
  if (SortAscending) return;
  SortAscending = true;
  ApplySort();
}

void TTWReport::mnuSortDecsendingClick() {
  if (!SortAscending) return;
  SortAscending = false;
  ApplySort();
}

void TTWReport::ListView1ColumnClick(int column) {
  if (column < 0 || column >= kColumnCount) return;
  SortAscending = column == SortColumn ? !SortAscending : true;
  SortColumn = column;
  ApplySort();
}

// --- File actions --------------------------------------------------------------

std::string TTWReport::FullPath(int row) const { return FResults.FullPath(FModel->Row(row)); }

void TTWReport::mnuOpenClick() {
  const std::vector<std::pair<int, int>> runs = SelectedRuns();
  if (runs.empty()) return;
  // The opener may wait for the opened program (up to a couple of seconds
  // without a desktop session): it runs on a thread of its own, with its own
  // copies of what it needs, and a failure comes back to this thread, to
  // the window if it is still there.
  std::thread([opener = Opener, path = FullPath(runs.front().first), window = QPointer<TTWReport>(this)] {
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
  const std::vector<std::pair<int, int>> runs = SelectedRuns();
  if (runs.empty()) return;
  const QString question = QStringLiteral(
      "選択されたファイルを削除します。ディレクトリは削除されません。\n"
      "また、削除したファイルの復元はできません。\n"
      "実行してもよろしいですか？");
  const TDialogStyle confirm{TDialogButtons::OkCancel, TDialogIcon::Information, TDialogDefault::Second};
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
  const std::vector<std::pair<int, int>> runs = SelectedRuns();
  if (runs.empty()) return;
  // The selection as a flag per row, and the rows handled so far that leave
  // the list. The model takes them out in one pass at every refresh, never
  // one by one.
  std::vector<bool> selected(static_cast<size_t>(FModel->rowCount()), false);
  for (const auto& [first, last] : runs) std::fill(selected.begin() + first, selected.begin() + last + 1, true);
  std::vector<bool> leaving(selected.size(), false);
  bool anyLeaving = false;
  QItemSelectionModel* selection = FListView1->selectionModel();
  setCursor(Qt::WaitCursor);

  using Clock = std::chrono::steady_clock;
  const Clock::duration interval = std::chrono::milliseconds(PumpInterval());
  Clock::time_point nextRefresh = Clock::now() + interval;
  // Brings the list, the selection and the totals up to the rows handled so
  // far. `row` (the next row to handle) is moved past the rows taken out.
  auto refresh = [&](size_t& row) {
    const Clock::time_point start = Clock::now();
    if (anyLeaving) {
      const int current = selection->currentIndex().row();
      // The item selection would hold persistent indices for every selected
      // row across the layout change: it goes first and comes back as runs.
      selection->clearSelection();
      size_t kept = 0;
      size_t keptBeforeCurrent = 0;
      size_t keptBeforeRow = 0;
      for (size_t i = 0; i < selected.size(); ++i) {
        if (static_cast<int>(i) == current) keptBeforeCurrent = kept;
        if (i == row) keptBeforeRow = kept;
        if (!leaving[i]) selected[kept++] = selected[i];
      }
      if (row >= selected.size()) keptBeforeRow = kept;
      if (current >= static_cast<int>(selected.size())) keptBeforeCurrent = kept;
      FModel->RemoveRows(leaving);
      selected.resize(kept);
      leaving.assign(kept, false);
      anyLeaving = false;
      row = keptBeforeRow;
      QItemSelection runsLeft;
      for (size_t first = 0; first < kept;) {
        if (!selected[first]) {
          ++first;
          continue;
        }
        size_t last = first;
        while (last + 1 < kept && selected[last + 1]) ++last;
        runsLeft.append(QItemSelectionRange(FModel->index(static_cast<int>(first), 0),
                                            FModel->index(static_cast<int>(last), kColumnCount - 1)));
        first = last + 1;
      }
      selection->select(runsLeft, QItemSelectionModel::Select);
      // The row that moved into the place of a current row taken out becomes
      // current, as it would have after a removal.
      if (current >= 0 && !selection->currentIndex().isValid() && kept > 0) {
        selection->setCurrentIndex(FModel->index(static_cast<int>(std::min(keptBeforeCurrent, kept - 1)), 0),
                                   QItemSelectionModel::NoUpdate);
      }
    }
    ShowTotals();
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A refresh costs a pass over every row: with many rows it waits long
    // enough that refreshing takes at most a fifth of the time.
    const Clock::time_point end = Clock::now();
    nextRefresh = end + std::max(interval, 4 * (end - start));
  };

  size_t row = static_cast<size_t>(runs.front().first);
  while (row < selected.size()) {
    if (!selected[row]) {
      ++row;
      continue;
    }
    const TResultRow& item = FModel->Row(static_cast<int>(row));
    const std::string path = FResults.FullPath(item);
    if (act(item, path)) {
      FResults.FileCount -= 1;
      FResults.TotalBytes -= item.Size;
      leaving[row] = true;
      anyLeaving = true;
    } else if (failed) {
      // The message shows over the list as it stands at this row.
      refresh(row);
      failed(FModel->Row(static_cast<int>(row)), path);
    }
    ++row;
    if (Clock::now() >= nextRefresh) refresh(row);
  }
  refresh(row);
  unsetCursor();
}

void TTWReport::CopyList(TLineForm form) {
  TBusy busy(this);
  FModel->SyncRows();
  // The bytes as they are: a name that does not decode still pastes as itself.
  const std::string text = ListText(FResults, form, TLineEnd::CrLf, FCodePage);
  std::vector<std::string> paths;
  if (form == TLineForm::FullPaths) {
    paths.reserve(FResults.Rows.size());
    for (const TResultRow& row : FResults.Rows) paths.push_back(FResults.FullPath(row));
  }
  SetClipboardBytes(text, FCodePage, paths);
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
