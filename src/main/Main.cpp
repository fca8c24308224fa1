#include "main/Main.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QStatusBar>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <algorithm>

#include "Version.h"
#include "components/About.h"
#include "platform/gui/Accessibility.h"
#include "platform/gui/FormMetrics.h"
#include "main/DatePicker.h"
#include "main/ExecuteSearch.h"
#include "main/FilterHistoryBox.h"
#include "main/IndexDialog.h"
#include "main/PanelEnabling.h"
#include "main/PanelScroll.h"
#include "main/SpinEdit.h"
#include "main/UiText.h"
#include "main/VersionCheck.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/StatePaths.h"
#include "platform/StringList.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FolderTreeView.h"
#include "platform/gui/Placement.h"

namespace trawler {

TTWMain* TWMain = nullptr;

namespace {

const char* const kMainSection = "MainWindow";
const char* const kContentSection = "ContentFilter";
const char* const kFoldersSection = "FolderFilter";

}  // namespace

bool EndsWithPathDelimiter(const std::string& path, const CodePage& codePage) {
  size_t last = 0;
  bool any = false;
  for (size_t i = 0; i < path.size(); i += codePage.CharLength(path, i)) {
    last = i;
    any = true;
  }
  return any && last == path.size() - 1 && path[last] == '/';
}

TTWMain::TTWMain(QWidget* parent)
    : QMainWindow(parent), FCodePage(CodePage::FromLocale()), FSearchCommand(&ExecuteSearch) {
  InstallAccessibility();
  setWindowTitle(QString::fromUtf8(kProductName));
  setFont(FormFont(this));

  auto* client = new QWidget(this);
  auto* columns = new QHBoxLayout(client);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  zzBaseLeft = new QWidget(client);
  auto* left = new QVBoxLayout(zzBaseLeft);
  left->setContentsMargins(0, 0, 0, 0);
  Tree1 = new TFolderTreeView(zzBaseLeft);
  left->addWidget(Tree1);
  zzBaseRight = new QWidget(client);
  PanelScroll = new TPanelScroll(client);
  columns->addWidget(zzBaseLeft, 1);
  columns->addWidget(PanelScroll, 0);
  setCentralWidget(client);

  StatusBar1 = new QStatusBar(this);
  // The form's 19 pixels, or what the bar itself needs if that is more: a
  // bar held below its own need is cut off.
  StatusBar1->setFixedHeight(std::max(ScalePixels(this, 19), StatusBar1->minimumSizeHint().height()));
  setStatusBar(StatusBar1);

  CreateMenu();
  CreateSettingsPanel();
  PanelScroll->SetPanel(zzBaseRight);
  ConnectSettingsPanel();

  // The system's limits: no smaller than 400 x 400, no larger than the
  // primary screen, which is also the maximized size.
  setMinimumSize(400, 400);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize size = screen->geometry().size();
    setMaximumSize(size);
    // The default size a new top-level window gets from the system.
    resize(std::max(400, size.width() * 3 / 4), std::max(400, size.height() * 3 / 4));
  }

  YieldAccessKeysToMenus();
  AcceptFolderDrops();

  TWMain = this;
  try {
    FormCreate();
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

TTWMain::~TTWMain() {
  try {
    FormDestroy();
  } catch (const std::exception& error) {
    ShowError(error);
  }
  if (TWMain == this) TWMain = nullptr;
}

void TTWMain::CreateMenu() {
  MainMenu1 = menuBar();
  File1 = MainMenu1->addMenu(U("ファイル(&F)"));
  mnuExecute = File1->addAction(U("検索実行(&E)"));
  mnuClearFileFilter = File1->addAction(U("ファイルフィルタの履歴をクリア(&C)"));
  mnuIndex = File1->addAction(U("インデックスの設定(&N)..."));
  mnuFile = File1->addSeparator();
  mnuClose = File1->addAction(U("Trawlerの終了(&X)"));
  mnuHelp = MainMenu1->addMenu(U("ヘルプ(&H)"));
  mnuVersion = mnuHelp->addAction(U("バージョン情報(&V)"));
  // The shortcuts work while the menu is closed.
  addAction(mnuExecute);
  addAction(mnuClose);

  connect(mnuExecute, &QAction::triggered, this, &TTWMain::mnuExecuteClick);
  connect(mnuClearFileFilter, &QAction::triggered, this, &TTWMain::mnuClearFileFilterClick);
  connect(mnuIndex, &QAction::triggered, this, &TTWMain::mnuIndexClick);
  connect(mnuClose, &QAction::triggered, this, &TTWMain::mnuCloseClick);
  connect(mnuVersion, &QAction::triggered, this, &TTWMain::mnuVersionClick);
}

// Alt with a menu's letter opens that menu. A control whose caption marks
// the same letter (ディレクトリもカウントする(&F) beside ファイル(&F)) would
// share the key, and the toolkit would then take turns between the two on
// each press; such a control keeps its caption and gives up the key.
void TTWMain::YieldAccessKeysToMenus() {
  QList<QKeySequence> menuKeys;
  for (QAction* menu : MainMenu1->actions()) {
    const QKeySequence key = QKeySequence::mnemonic(menu->text());
    if (!key.isEmpty()) menuKeys.push_back(key);
  }
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    if (menuKeys.contains(button->shortcut())) button->setShortcut(QKeySequence());
  }
}

void TTWMain::ConnectSettingsPanel() {
  connect(Tree1, &TFolderTreeView::OnChange, this, &TTWMain::Tree1Change);
  Tree1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Tree1, &QWidget::customContextMenuRequested, this, &TTWMain::Tree1ContextPopup);
  connect(btnExecute, &QPushButton::clicked, this, &TTWMain::mnuExecuteClick);
  Tree1->installEventFilter(this);
  edtFileFilter->lineEdit()->installEventFilter(this);
  // A check box reports every change of its mark, by the user or by code; a
  // radio button only when it becomes checked; a fixed list only when the
  // user picks an item.
  connect(chkUseDateFilter, &QCheckBox::toggled, this, &TTWMain::chkUseDateFilterClick);
  connect(chkUseSizeFilter, &QCheckBox::toggled, this, &TTWMain::chkUseSizeFilterClick);
  connect(chkUseMaxCount, &QCheckBox::toggled, this, &TTWMain::chkUseMaxCountClick);
  connect(chkUseContains, &QCheckBox::toggled, this, &TTWMain::chkUseContainsClick);
  connect(chkUseExcludeFolders, &QCheckBox::toggled, this, &TTWMain::chkUseExcludeFoldersClick);
  connect(edtDateFilterType, &QComboBox::activated, this, &TTWMain::edtDateFilterTypeChange);
  const std::pair<QRadioButton*, void (TTWMain::*)()> radios[] = {
      {chkDateToDate, &TTWMain::chkDateToDateClick},
      {chkDate, &TTWMain::chkDateClick},
      {chkMonth, &TTWMain::chkMonthClick},
      {chkCountNoDate, &TTWMain::chkCountNoDateClick},
  };
  // A plain pair, not a structured binding: clang 14 cannot capture one.
  for (const auto& radio : radios) {
    connect(radio.first, &QRadioButton::toggled, this, [this, handler = radio.second](bool checked) {
      if (checked) (this->*handler)();
    });
  }
}

// Enter in the filter box or the folder tree starts the search, as F5 does;
// in the filter box's drop-down list it still picks an item.
bool TTWMain::IsStartKey(QObject* watched, const QKeyEvent* event) const {
  if (watched != Tree1 && watched != edtFileFilter->lineEdit()) return false;
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  return enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool TTWMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && IsStartKey(watched, static_cast<QKeyEvent*>(event))) {
    mnuExecuteClick();
    return true;
  }
  if (FilterFolderDrop(event)) return true;
  return QMainWindow::eventFilter(watched, event);
}

void TTWMain::ShowError(const std::exception& error) {
  Dialogs().MessageBox(this, QString::fromUtf8(error.what()), QString::fromUtf8(kProductName),
                       {TDialogButtons::Ok, TDialogIcon::Error});
}

void TTWMain::FormCreate() {
  const uint32_t version = CheckedToolkitVersion();
  if (!VersionSufficient(version)) {
    Dialogs().MessageBox(this, VersionMessage(version), QString::fromUtf8(kProductName),
                         {TDialogButtons::Ok, TDialogIcon::Error});
    // Only posted: creation goes on, and the message loop ends on it. exit,
    // not quit: quit closes the windows first, and closing would save the
    // filter history, which this path leaves as it was.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  }
  LoadPlacement(this, kMainSection, true);
  FitToScreen(this);
  chkFileFilterClick();
  LoadScopeSettings();
  edtDateFilterType->setCurrentIndex(0);
  edtSizeFilterType->setCurrentIndex(0);
  const TDateTime today = SystemClock().Today();
  edtDate1->SetDate(today);
  edtDate2->SetDate(today);
  ApplyEnabling();
  for (TSpinEdit* edit : {edtDateCount, edtMonthCount, edtMaxCount, edtSizeFilter})
    edit->resize(edit->width(), std::max(ScalePixels(this, 18), edit->minimumSizeHint().height()));
  mnuClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  mnuExecute->setShortcut(QKeySequence(Qt::Key_F5));
  try {
    const std::vector<std::string> items = LoadStringList(HistoryFilePath());
    SetFilterItems(*edtFileFilter, items, items.empty() ? std::string() : items.front(), FCodePage);
  } catch (const std::exception&) {
    edtFileFilter->setEditText(QStringLiteral("*"));
  }
}

void TTWMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Once more when the frame the window system gives it is known.
  if (!event->spontaneous() && !FFitted) {
    FFitted = true;
    QTimer::singleShot(0, this, [this] { FitToScreen(this); });
  }
}

// A window manager may tell the frame only after the window is shown (openbox
// does, once it has decorated it): the window is fitted once more the first
// time its frame is known, so that the frame too lies within the screen.
void TTWMain::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (FFitted && !FFramed && frameGeometry() != geometry()) {
    FFramed = true;
    QTimer::singleShot(0, this, [this] { FitToScreen(this); });
  }
}

void TTWMain::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

// A history that cannot be written is reported, and the window closes all
// the same: keeping it open would only meet the same error on every try.
void TTWMain::FormClose() { SaveFilterHistory(); }

void TTWMain::SaveFilterHistory() {
  try {
    SaveStringList(HistoryFilePath(), FilterHistory());
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

void TTWMain::FormDestroy() {
  SavePlacement(this, kMainSection, true);
  SaveScopeSettings();
}

// The content text and the folder masks are kept exactly: quoted, so that
// blanks at either end survive the profile reading, which trims them.
void TTWMain::LoadScopeSettings() {
  const TIniFile ini(IniFilePath());
  auto text = [&](const char* section, const char* key) {
    return FCodePage.ToQString(ini.ReadString(section, key, std::string()));
  };
  edtContains->setText(text(kContentSection, "Text"));
  chkUseContains->setChecked(ini.ReadBool(kContentSection, "Enabled", false));
  edtExcludeFolders->setText(text(kFoldersSection, "Exclude"));
  // A text longer than its field shows from its beginning, and whole in the
  // field's tip.
  for (QLineEdit* edit : {edtContains, edtExcludeFolders}) {
    edit->setCursorPosition(0);
    edit->setToolTip(edit->text());
    connect(edit, &QLineEdit::textChanged, edit, &QLineEdit::setToolTip, Qt::UniqueConnection);
  }
  chkUseExcludeFolders->setChecked(ini.ReadBool(kFoldersSection, "ExcludeEnabled", false));
  chkOneFileSystem->setChecked(ini.ReadBool(kFoldersSection, "OneFileSystem", false));
}

// A section is written only when the panel differs from it, so that a run
// that changes nothing there leaves the file alone.
void TTWMain::SaveScopeSettings() {
  TIniFile ini(IniFilePath());
  auto text = [&](const QLineEdit* edit) { return FCodePage.FromQString(edit->text()); };
  auto flag = [](const QCheckBox* box) { return std::string(box->isChecked() ? "1" : "0"); };
  auto save = [&](const char* section, const std::vector<std::pair<std::string, std::string>>& values) {
    bool same = true;
    for (const auto& [key, value] : values) {
      const bool isFlag = value == "0" || value == "1";
      const std::string stored = isFlag ? std::to_string(ini.ReadBool(section, key, false) ? 1 : 0)
                                        : '"' + ini.ReadString(section, key, std::string()) + '"';
      same = same && stored == value;
    }
    if (!same) ini.WriteStrings(section, values);
  };
  save(kContentSection, {{"Enabled", flag(chkUseContains)}, {"Text", '"' + text(edtContains) + '"'}});
  save(kFoldersSection, {{"ExcludeEnabled", flag(chkUseExcludeFolders)},
                         {"Exclude", '"' + text(edtExcludeFolders) + '"'},
                         {"OneFileSystem", flag(chkOneFileSystem)}});
}

void TTWMain::Tree1Change(const std::string& folderName) {
  FRootPath = folderName;
  FFolderChosen = !FRootPath.empty() && Tree1->SelectedAbsoluteIndex() != 0;
  if (FFolderChosen && !EndsWithPathDelimiter(FRootPath, FCodePage)) FRootPath += '/';
  ApplyEnabling();
}

void TTWMain::Tree1ContextPopup(const QPoint& position) {
  QTreeWidgetItem* item = Tree1->itemAt(position);
  if (!item) return;
  // The folder clicked becomes the chosen one, so the command runs on it;
  // on the top node the command stays disabled, as it is in the menu bar.
  Tree1->setCurrentItem(item);
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setObjectName(QStringLiteral("FolderMenu"));
  menu->addAction(mnuExecute);
  menu->popup(Tree1->viewport()->mapToGlobal(position));
}

void TTWMain::mnuExecuteClick() {
  // F5 reaches here only through an enabled command; the button likewise.
  if (!mnuExecute->isEnabled()) return;
  // A failure that leaves the command (the result window's placement that
  // cannot be written) is shown here: nothing may cross the event loop.
  try {
    FSearchCommand(*this);
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

void TTWMain::mnuCloseClick() { close(); }

void TTWMain::mnuVersionClick() {
  AboutBox = new TAboutBox(this);
  AboutBox->exec();
  delete AboutBox;
  AboutBox = nullptr;
}

// The chooser of a new folder opens at the folder chosen in the tree.
void TTWMain::mnuIndexClick() {
  TIndexDialog dialog(this, FFolderChosen ? FRootPath : std::string());
  dialog.exec();
}

void TTWMain::mnuClearFileFilterClick() {
  SetFilterItems(*edtFileFilter, {}, FilterText(*edtFileFilter, FCodePage), FCodePage);
  SaveFilterHistory();
}

void TTWMain::chkFileFilterClick() {
  edtFileFilter->setEnabled(true);
  chkNegativeFilter->setEnabled(true);
}

void TTWMain::ApplyEnabling() {
  TPanelState state;
  state.FolderChosen = FFolderChosen;
  state.UseDateFilter = chkUseDateFilter->isChecked();
  state.DateChoice = chkDate->isChecked()          ? TDateChoice::LastDays
                     : chkMonth->isChecked()       ? TDateChoice::LastMonths
                     : chkCountNoDate->isChecked() ? TDateChoice::Unknown
                                                   : TDateChoice::Range;
  state.DateFieldIsModified = edtDateFilterType->currentIndex() == 0;
  state.UseSizeFilter = chkUseSizeFilter->isChecked();
  state.UseMaxCount = chkUseMaxCount->isChecked();
  state.UseContains = chkUseContains->isChecked();
  state.UseExcludeFolders = chkUseExcludeFolders->isChecked();
  const TPanelEnabling on = PanelEnabling(state);
  mnuExecute->setEnabled(on.Execute);
  btnExecute->setEnabled(on.Execute);
  for (QWidget* option : std::initializer_list<QWidget*>{edtDateFilterType, chkDateToDate, chkDate, chkMonth}) {
    option->setEnabled(on.DateOptions);
  }
  edtDate1->setEnabled(on.DateRange);
  edtDate2->setEnabled(on.DateRange);
  edtDateCount->setEnabled(on.DayCount);
  edtMonthCount->setEnabled(on.MonthCount);
  chkCountNoDate->setEnabled(on.UnknownDate);
  edtSizeFilterType->setEnabled(on.SizeFilter);
  edtSizeFilter->setEnabled(on.SizeFilter);
  edtMaxCount->setEnabled(on.MaxCount);
  edtContains->setEnabled(on.Contains);
  edtExcludeFolders->setEnabled(on.ExcludeFolders);
}

void TTWMain::chkUseDateFilterClick() {
  if (chkUseDateFilter->isChecked()) {
    edtDateFilterTypeChange();
  } else {
    ApplyEnabling();
  }
}

void TTWMain::edtDateFilterTypeChange() {
  // Every file has a modification time: with that one chosen the option of
  // an unknown time goes, and the range takes its place (raising
  // chkDateToDateClick).
  if (edtDateFilterType->currentIndex() == 0 && chkCountNoDate->isChecked()) chkDateToDate->setChecked(true);
  ApplyEnabling();
}

void TTWMain::chkDateToDateClick() { ApplyEnabling(); }
void TTWMain::chkDateClick() { ApplyEnabling(); }
void TTWMain::chkMonthClick() { ApplyEnabling(); }
void TTWMain::chkCountNoDateClick() { ApplyEnabling(); }
void TTWMain::chkUseSizeFilterClick() { ApplyEnabling(); }
void TTWMain::chkUseMaxCountClick() { ApplyEnabling(); }
void TTWMain::chkUseContainsClick() { ApplyEnabling(); }
void TTWMain::chkUseExcludeFoldersClick() { ApplyEnabling(); }

TSearchQuery TTWMain::ReadQuery() const {
  TSearchQuery q;
  q.Masks = FilterText(*edtFileFilter, FCodePage);
  q.Invert = chkNegativeFilter->isChecked();
  q.NoExtension = chkNoExtention->isChecked();
  q.Directories = chkAttrDirectory->isChecked();
  // The size kind's box holds "minimum" and "maximum"; with neither chosen
  // there is no bound.
  const int sizeKind = edtSizeFilterType->currentIndex();
  if (chkUseSizeFilter->isChecked() && (sizeKind == 0 || sizeKind == 1)) {
    q.Size = TSizeBound{sizeKind == 0 ? TSizeBound::TKind::Min : TSizeBound::TKind::Max, edtSizeFilter->Value()};
  }
  q.Attributes.System = chkAttrSystem->isChecked();
  q.Attributes.Hidden = chkAttrHidden->isChecked();
  q.Attributes.ReadOnly = chkAttrReadOnly->isChecked();
  q.Attributes.Archive = chkAttrArchive->isChecked();
  q.Attributes.None = chkAttrAnyFile->isChecked();
  if (chkUseDateFilter->isChecked()) {
    // The first checked mode decides, in the panel's order; with none
    // checked the date test passes everything.
    std::optional<TDateMode> mode;
    if (chkDateToDate->isChecked())
      mode = TDateBetween{edtDate1->Day(), edtDate2->Day()};
    else if (chkDate->isChecked())
      mode = TDateLastDays{edtDateCount->Value()};
    else if (chkMonth->isChecked())
      mode = TDateLastMonths{edtMonthCount->Value()};
    else if (chkCountNoDate->isChecked())
      mode = TDateUnknown{};
    if (mode) {
      // The field box always holds one of its three items.
      const int field = edtDateFilterType->currentIndex();
      q.Date = TDateTest{field == 1   ? TDateField::Created
                         : field == 2 ? TDateField::Accessed
                                      : TDateField::Modified,
                         *mode};
    }
  }
  if (chkUseMaxCount->isChecked()) q.MaxCount = edtMaxCount->Value();
  if (chkUseContains->isChecked()) q.Contains = FCodePage.FromQString(edtContains->text());
  if (chkUseExcludeFolders->isChecked()) q.ExcludeFolders = FCodePage.FromQString(edtExcludeFolders->text());
  q.OneFileSystem = chkOneFileSystem->isChecked();
  return q;
}

std::vector<std::string> TTWMain::FilterHistory() const { return FilterItems(*edtFileFilter, FCodePage); }

void TTWMain::SetFilterHistory(const std::vector<std::string>& items, const std::string& text) {
  SetFilterItems(*edtFileFilter, items, text, FCodePage);
}

}  // namespace trawler
