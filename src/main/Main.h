#pragma once

#include <QMainWindow>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "search/window/SearchHost.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace trawler {

class TDatePicker;
class TFolderTreeView;
class TPanelScroll;
class TSpinEdit;

// The main window: the folder tree on the left, the search settings panel on
// the right, an empty status bar and the menu. It lives for the whole run.
class TTWMain : public QMainWindow, public ISearchHost {
  Q_OBJECT

 public:
  explicit TTWMain(QWidget* parent = nullptr);
  ~TTWMain() override;

  // ISearchHost
  QWidget* HostWindow() override { return this; }
  // The one reading of the settings panel into a query.
  TSearchQuery ReadQuery() const override;
  std::string RootPath() const override { return FRootPath; }
  std::vector<std::string> FilterHistory() const override;
  void SetFilterHistory(const std::vector<std::string>& items, const std::string& text) override;

  // The Execute command; tests put a fake in place of the search.
  using TSearchCommand = void (*)(ISearchHost& host);
  void SetSearchCommand(TSearchCommand command) { FSearchCommand = command; }

  // Chooses a folder as a click in the tree does (FolderChoice.cpp): the tree
  // opens down to it and selects it. A path that names no folder, or one the
  // tree cannot reach, is reported and changes nothing. Used for the folder
  // given on the command line and for a folder dropped on the window.
  bool ChooseFolder(const std::string& path);

  // Handlers.
  void FormCreate();
  void FormClose();
  void FormDestroy();
  void Tree1Change(const std::string& folderName);
  // The folder menu at a position of the tree's viewport: 検索実行 for the
  // folder there, which the right click has chosen.
  void Tree1ContextPopup(const QPoint& position);
  void mnuExecuteClick();
  void mnuCloseClick();
  void mnuVersionClick();
  void mnuClearFileFilterClick();
  void mnuIndexClick();
  void chkFileFilterClick();
  void chkUseDateFilterClick();
  void edtDateFilterTypeChange();
  void chkDateToDateClick();
  void chkDateClick();
  void chkMonthClick();
  void chkCountNoDateClick();
  void chkUseSizeFilterClick();
  void chkUseMaxCountClick();
  void chkUseContainsClick();
  void chkUseExcludeFoldersClick();

  // The window.
  QWidget* zzBaseLeft;
  TFolderTreeView* Tree1;
  // The settings panel, in a scroll area that scrolls it only where the
  // window is held lower than the panel.
  TPanelScroll* PanelScroll;
  QWidget* zzBaseRight;
  QStatusBar* StatusBar1;
  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* mnuExecute;
  QAction* mnuClearFileFilter;
  QAction* mnuIndex;
  QAction* mnuFile;
  QAction* mnuClose;
  QMenu* mnuHelp;
  QAction* mnuVersion;

  // The settings panel.
  QLabel* Label5;
  QComboBox* edtFileFilter;
  QCheckBox* chkNegativeFilter;
  QCheckBox* chkNoExtention;
  QCheckBox* chkAttrDirectory;
  QCheckBox* chkUseDateFilter;
  QFrame* Panel2;
  QComboBox* edtDateFilterType;
  QRadioButton* chkDateToDate;
  TDatePicker* edtDate1;
  QLabel* Label1;
  TDatePicker* edtDate2;
  QRadioButton* chkDate;
  TSpinEdit* edtDateCount;
  QLabel* Label2;
  QRadioButton* chkMonth;
  TSpinEdit* edtMonthCount;
  QLabel* Label3;
  QRadioButton* chkCountNoDate;
  QLabel* StaticText1;
  QFrame* Panel3;
  QCheckBox* chkAttrAnyFile;
  QCheckBox* chkAttrHidden;
  QCheckBox* chkAttrArchive;
  QCheckBox* chkAttrSystem;
  QCheckBox* chkAttrReadOnly;
  QCheckBox* chkUseSizeFilter;
  QComboBox* edtSizeFilterType;
  TSpinEdit* edtSizeFilter;
  QLabel* Label7;
  QCheckBox* chkUseMaxCount;
  TSpinEdit* edtMaxCount;
  QLabel* Label6;
  QPushButton* btnExecute;
  // Under the Execute button: a text the files must hold, folders left out
  // by name, and staying on the root's file system.
  QCheckBox* chkUseContains;
  QLineEdit* edtContains;
  QCheckBox* chkUseExcludeFolders;
  QLineEdit* edtExcludeFolders;
  QCheckBox* chkOneFileSystem;

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateMenu();
  void CreateSettingsPanel();  // SettingsPanel.cpp
  void NameSettingsPanel();
  void ConnectSettingsPanel();
  void YieldAccessKeysToMenus();
  // The rows under the Execute button, kept in sections of their own.
  void LoadScopeSettings();
  void SaveScopeSettings();
  void ShowError(const std::exception& error);
  // Writes the filter history file; a failure is shown.
  void SaveFilterHistory();
  bool IsStartKey(QObject* watched, const QKeyEvent* event) const;
  // Folder drops reach the window wherever they land (FolderChoice.cpp):
  // the filter takes a drop of a folder on any control.
  void AcceptFolderDrops();
  bool FilterFolderDrop(QEvent* event);
  // The panel's controls take input as PanelEnabling says for their state.
  void ApplyEnabling();

  std::string FRootPath;
  bool FFolderChosen = false;  // FRootPath is a folder of the tree, not its top node
  CodePage FCodePage;
  TSearchCommand FSearchCommand;
  bool FFitted = false;  // fitted to the screen with its frame once shown
  bool FFramed = false;  // fitted again once the window system told the frame
};

// The main window while the program runs; null before and after.
extern TTWMain* TWMain;

// True when path's last character is "/" (not the last byte of a
// multi-byte character).
bool EndsWithPathDelimiter(const std::string& path, const CodePage& codePage);

}  // namespace trawler
