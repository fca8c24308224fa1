/*
 * Builds the result window in one pass and gives it its first state. Commands become actions tied
 * to window handlers, and each sort command has two of them, one in the menu and one on the tool
 * bar, leading to the same handler. The list gets its model before its columns are sized from the
 * font, its signals are then connected, and the layout joins the parts near the end. The two
 * lookups at the bottom turn a column number into its menu item or button, so that the sorting
 * code can move the marks; they rely on the building having run.
 */
#include "report/Report.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/gui/ActiveHighlight.h"
#include "platform/gui/FormMetrics.h"
#include "report/ReportListView.h"
#include "report/ResultModel.h"
#include "report/RowRuns.h"

// The building of the result window's controls: its menus, tool bar, list
// and status bar, their names, keys and first marks.

// The tool-bar pictures live in this static library; the linker keeps their
// registration only when something calls it.
static void InitReportResources() { Q_INIT_RESOURCE(Report); }

namespace trawler {

namespace {

// The name goes into a resource path, so "close" gives ":/report/toolbar/close.svg". The resources
// have to be registered before the first call, which is why FormCreate starts with that.
QIcon ToolPicture(const char* name) {
  return QIcon(QStringLiteral(":/report/toolbar/%1.svg").arg(QLatin1String(name)));
}

}  // namespace

void TTWReport::FormCreate() {
  InitReportResources();
  setObjectName(QStringLiteral("TWReport"));
  setWindowTitle(QStringLiteral("検索結果"));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  // The window's own size grip is off because the status bar below shows one.
  setSizeGripEnabled(false);
  // Geometry here is not scaled, so neither is the font.
  const QFont font = FormFont(nullptr);
  setFont(font);
  resize(743, 557);

  // Creates a command, stores it in the member passed by reference and names it. The caller still
  // has to put it into a menu.
  auto makeAction = [this](QAction*& action, const char* name, const char* caption, QKeySequence shortcut,
                           void (TTWReport::*handler)()) {
    action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
      action->setShortcut(shortcut);
      action->setShortcutContext(Qt::WindowShortcut);
    }
    // The signal is triggered, not toggled: setChecked does not raise it, so ApplySort and the end
    // of this method can set marks without starting another sort.
    connect(action, &QAction::triggered, this, handler);
    // The window itself carries the action too, so its key works while the menu is closed.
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
  // Columns and directions are separate exclusive groups, so one column and one direction can be
  // marked at the same time.
  auto* columnItems = new QActionGroup(this);
  columnItems->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  // A checkable sort command whose key is Ctrl plus the given key: Qt::Key_1 gives Ctrl+1. It
  // joins its group and is appended to the sort menu, so the order of the calls is the order of
  // the menu.
  auto addRadio = [&](QActionGroup* group, QAction*& action, const char* name, const char* caption, int digitOrKey,
                      void (TTWReport::*handler)()) {
    makeAction(action, name, caption, QKeySequence(Qt::CTRL | digitOrKey), handler);
    action->setCheckable(true);
    group->addAction(action);
    mnuSort->addAction(action);
  };
  // The digits follow the column order, Ctrl+1 for the name up to Ctrl+8 for the folder, as do the
  // tables in ColumnMenuItem and ColumnButton.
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
  // A menu is a window of its own and does not inherit the font set on this one, so each gets it
  // directly.
  for (QMenu* menu : {mnuFile, Edit1, mnuSort}) menu->setFont(font);

  // ToolBar1
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBar1->setMovable(false);
  ToolBar1->setFixedHeight(30);
  ToolBar1->setContentsMargins(4, 0, 0, 0);
  // Buttons are actions apart from the menu's and carry no shortcut: the same key on two actions
  // of one window would be ambiguous, and neither would run. A button given a group is checkable
  // and keeps its mark; one without is a plain push button.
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
    // The tool bar makes the button widget in addAction, so it can be fetched and sized only after
    // that call.
    QWidget* widget = ToolBar1->widgetForAction(button);
    widget->setObjectName(QLatin1String(name));
    widget->setFixedSize(23, 22);
  };
  auto addSeparator = [this](const char* name) { ToolBar1->addSeparator()->setObjectName(QLatin1String(name)); };
  // The buttons need groups of their own. In a group shared with the menu, checking a button would
  // uncheck the menu item for the same column.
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
  // The header has sections to size, and the view a selection model for these rows, only once the
  // model is set.
  FListView1->setModel(FModel);
  FListView1->setRootIsDecorated(false);
  FListView1->setItemsExpandable(false);
  // Lets the view measure one row and take its height for the rest, instead of asking for the
  // height of every row in a long list.
  FListView1->setUniformRowHeights(true);
  FListView1->setAllColumnsShowFocus(true);
  FListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  FListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The view must not sort by itself: header clicks go to ListView1ColumnClick, and the model
  // reorders the result rows.
  FListView1->setSortingEnabled(false);
  FListView1->setIconSize(QSize(16, 16));
  FListView1->setTextElideMode(Qt::ElideRight);
  KeepHighlightWhenInactive(*FListView1);
  ConnectAnnouncements();
  QHeaderView* header = FListView1->header();
  // Switching sorting off in the view also switches off the header's clicks and its arrow, so both
  // are switched on again after that call.
  header->setSectionsClickable(true);
  header->setSectionsMovable(false);
  // TReportListView's constructor turns stretching on; here it is turned off so that the folder
  // column keeps the width worked out below.
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(colFolder, Qt::AscendingOrder);
  // Indexed by column number, so the entries have to stay in the order of the column constants.
  int widths[kColumnCount] = {110, 110, 60, 110, 110, 70, 45, 200};
  // The designed widths are for a 12-pixel font whose digits are 6 pixels
  // wide; a font in use that draws wider widens them alike.
  const QFontMetrics metrics(font);
  const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
  if (digit > 6) {
    // Adding 3 before dividing by 6 rounds to the nearest pixel. With digits 7 pixels wide, 110
    // becomes 773 / 6 = 128 and 45 becomes 318 / 6 = 53.
    for (int& width : widths) width = (width * digit + 3) / 6;
  }
  // The time columns' texts have a fixed width; where this font draws them
  // wider than the designed columns, the columns grow so that no time is cut.
  const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FListView1) + 8;
  // The sample is 28 December 2000, 23:58: month, day, hour and minute all have two digits, so its
  // text is not shortened by a missing digit. The time part is 1438 minutes, or 86280 seconds.
  const TStamp sample = static_cast<TStamp>(EncodeDate(2000, 12, 28)) * kStampSecondsPerDay + (23 * 60 + 58) * 60;
  // Converts through the same code page as the model's data(), so the text measured is the text
  // drawn.
  auto textWidth = [&](const std::string& text) {
    return metrics.horizontalAdvance(FCodePage.ToQString(text)) + padding;
  };
  // Each of these columns takes the widest of its designed width, the sample time and the text
  // that stands for an unknown time.
  for (int column : {colModified, colCreated}) {
    widths[column] =
        std::max({widths[column], textWidth(StampDisplayText(sample)), textWidth(FResults.UnknownStampText())});
  }
  // The access column is measured with a date alone, in the short date format in force, and with
  // the text for an unknown date.
  widths[colAccessed] =
      std::max({widths[colAccessed], textWidth(StampDateText(sample, FormatSettings().ShortDateFormat)),
                textWidth(FResults.UnknownDateText())});
  for (int column = 0; column < kColumnCount; ++column) header->resizeSection(column, widths[column]);
  FImageList1.SetAllocBy(100000);
  // Room for 100000 rows is taken at once, so appending up to that many does not move the rows
  // already stored.
  FResults.Rows.reserve(100000);
  // A click on the header of the current column reverses the direction, while the menu item and
  // button of that column leave the sort as it is.
  connect(header, &QHeaderView::sectionClicked, this, &TTWReport::ListView1ColumnClick);
  connect(FListView1, &TReportListView::LeftClicked, this, &TTWReport::ListView1Click);
  connect(FListView1, &TReportListView::KeyUp, this, &TTWReport::ListView1KeyUp);
  connect(FListView1, &TReportListView::RowDoubleClicked, this, &TTWReport::mnuOpenClick);
  connect(FListView1, &TReportListView::MouseDown, this, &TTWReport::ListView1MouseDown);
  // With this policy the view raises a signal for the context menu instead of handling the request
  // itself.
  FListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FListView1, &QWidget::customContextMenuRequested, this, &TTWReport::ListView1ContextPopup);
  connect(FListView1, &TReportListView::DragRequested, this, [this] {
    // The paths are gathered when the drag really starts, not at every
    // press: with every row selected that would cost a click dearly. The
    // selection cannot change in between, the view holds it still.
    FDrop1Files.clear();
    // Both ends of a run belong to it: a run from 3 to 5 adds the paths of rows 3, 4 and 5.
    for (const auto& [first, last] : SelectedRuns()) {
      for (int row = first; row <= last; ++row) FDrop1Files.push_back(FullPath(row));
    }
    // An empty selection starts no drag.
    if (!FDrop1Files.empty()) FileDragger(FListView1, FDrop1Files);
  });

  // Bar1
  Bar1 = new QStatusBar(this);
  Bar1->setObjectName(QStringLiteral("Bar1"));
  Bar1->setSizeGripEnabled(true);
  Bar1->setMinimumHeight(18);
  // The first panel is 100 pixels wide, the second takes the remaining width, and the third stays
  // hidden until something shows it.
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
  // The layout keeps the menu bar apart from its ordinary items and places it above them.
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

  // Runs the click handler once without a click. It comes last because the list, the panels and
  // the marks all exist by now.
  ListView1Click();
}

// The table is filled from the members at each call, so it gives null pointers before FormCreate
// has made the items. A column out of range also gives null; ApplySort uses the result unchecked,
// so SortColumn has to be a real column.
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
}  // namespace trawler
