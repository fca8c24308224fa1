#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Trash.h"
#include "platform/gui/ImageList.h"
#include "results/ResultRow.h"
#include "results/SearchResults.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QTreeView;

namespace trawler {

class TReportListView;
class TResultModel;
class TRowRuns;
class TTypeIconCache;
enum class TLineForm;
enum class TTableForm;

// The result list window.
class TTWReport : public QDialog {
  Q_OBJECT
 public:
  explicit TTWReport(QWidget* owner);
  ~TTWReport() override;

  // Takes the rows and icons of a finished search, in place of any held
  // before; the totals, columns and order are the caller's next steps.
  void TakeResults(TSearchResults&& results);
  const TResultList& Results() const { return FResults; }
  QTreeView* ListView1() const;
  TResultModel* Model() const { return FModel; }

  // Totals (the result list's FileCount and TotalBytes).
  int64_t FileCount() const;
  int64_t TotalBytes() const;

  int SortColumn = 0;
  bool SortAscending = false;

  void ShowTotals();
  void ApplySort();
  // Counted suspension of the list's redrawing; the view catches up with
  // the rows when the last EndUpdate runs.
  void BeginUpdate();
  void EndUpdate();
  // Fits the given columns to their widest entry.
  void FitColumns(std::initializer_list<int> columns);

  void LoadPlacement();
  void SavePlacement();

  // The byte count a size-column text shows ("    1,234,567"), or 0 when the
  // text is not an optionally signed 32-bit decimal after leading spaces.
  static int32_t SizeTextToInt(const std::string& text);

  // The number of folders the walk could not read, shown in panel 2 (empty
  // for none).
  void ShowUnreadableFolders(int64_t count);

  // Status panels of Bar1: 0 the selection, 1 the totals, 2 the folders the
  // walk could not read.
  QString PanelText(int panel) const;
  int SelectedCount() const;

  // Commands and handlers.
  void mnuCloseClick();
  void ListView1Click();
  void ListView1KeyUp(int key, Qt::KeyboardModifiers shift);
  void mnuSelectAllClick();
  void mnuSortNameClick();
  void mnuSortTypeClick();
  void mnuSortSizeClick();
  void mnuSortWriteClick();
  void mnuSortCreateClick();
  void mnuSortAccessClick();
  void mnuSortAttrClick();
  void mnuSortDirClick();
  void mnuSortAcsendingClick();
  void mnuSortDecsendingClick();
  void ListView1ColumnClick(int column);
  void mnuOpenClick();
  void mnuDeleteClick();
  void mnuCopyFileNameClick();
  void mnuCopyFullPathClick();
  void mnuCopyFullInfoClick();
  void ListView1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& position);
  // The row menu at a position of the list's viewport: the File and Edit
  // menus' commands that act on rows, as they stand in those menus.
  void ListView1ContextPopup(const QPoint& position);
  // Desktop commands (ReportDesktop.cpp).
  void mnuOpenFolderClick();
  void mnuTrashClick();
  void mnuRenameClick();
  void mnuSaveAsClick();
  // Renames the file of a row to `name`, as the name column's editor asks.
  void RenameRow(int row, const QString& name);

  // Runs `act` on every selected row in list order and takes out of the list
  // each row it answers true for, lowering the totals by it. A row answered
  // false stays, still selected, and `failed` (when set) tells of it at once,
  // with the list showing every row handled before it. While it runs, the
  // list and the totals are brought up to date at the message pump's
  // interval; user input waits until it ends. `act` must not change the
  // list itself. Commands that take files off the list (delete, trash) share
  // it.
  void RemoveSelectedRows(const std::function<bool(const TResultRow& row, const std::string& path)>& act,
                          const std::function<void(const TResultRow& row, const std::string& path)>& failed);

  // Seams: the shell's "open" and the file drag. Tests replace them. The
  // opener runs on a thread of its own and may take its time; false when it
  // could not be started or reported failure.
  std::function<bool(const std::string& path)> Opener;
  std::function<void(QWidget* source, const std::vector<std::string>& paths)> FileDragger;
  // The file manager's ShowItems call: `done` gets whether it was taken.
  std::function<void(const std::vector<std::string>& uris, std::function<void(bool)> done)> FolderShower;
  std::function<TTrashResult(const std::string& path, std::string& error)> Trasher;
  // The rename without replacing (RenameNoReplace): 0 or the errno.
  std::function<int(const std::string& folder, const std::string& name, const std::string& newName)> Renamer;
  // The save dialog: false when cancelled; `path` in file-name bytes.
  std::function<bool(std::string& path, TTableForm& form)> SavePathAsker;

  // The controls, named as the window's parts are.
  QMenuBar* MainMenu1 = nullptr;
  QMenu* mnuFile = nullptr;
  QMenu* Edit1 = nullptr;
  QMenu* mnuSort = nullptr;
  QAction* mnuOpen = nullptr;
  QAction* mnuSelectAll = nullptr;
  QAction* mnuDelete = nullptr;
  QAction* mnuClose = nullptr;
  QAction* mnuCopyFileName = nullptr;
  QAction* mnuCopyFullPath = nullptr;
  QAction* mnuCopyFullInfo = nullptr;
  QAction* mnuSortName = nullptr;
  QAction* mnuSortType = nullptr;
  QAction* mnuSortSize = nullptr;
  QAction* mnuSortWrite = nullptr;
  QAction* mnuSortCreate = nullptr;
  QAction* mnuSortAccess = nullptr;
  QAction* mnuSortAttr = nullptr;
  QAction* mnuSortDir = nullptr;
  QAction* mnuSortAcsending = nullptr;
  QAction* mnuSortDecsending = nullptr;
  QAction* mnuOpenFolder = nullptr;
  QAction* mnuTrash = nullptr;
  QAction* mnuRename = nullptr;
  QAction* mnuSaveAs = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QAction* btnClose = nullptr;
  QAction* btnSelectAll = nullptr;
  QAction* btnDelete = nullptr;
  QAction* btnSortAcsending = nullptr;
  QAction* btnSortDecsending = nullptr;
  QAction* btnSortName = nullptr;
  QAction* btnSortType = nullptr;
  QAction* btnSortSize = nullptr;
  QAction* btnSortWrite = nullptr;
  QAction* btnSortCreate = nullptr;
  QAction* btnSortAccess = nullptr;
  QAction* btnSortAttr = nullptr;
  QAction* btnSortDir = nullptr;
  QAction* btnOpenFolder = nullptr;
  QAction* btnTrash = nullptr;
  QAction* btnSaveAs = nullptr;
  QStatusBar* Bar1 = nullptr;

  // The menu item and tool button of every sort column, by TColumn.
  QAction* ColumnMenuItem(int column) const;
  QAction* ColumnButton(int column) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void SortByColumn(int column);
  TRowRuns SelectedRuns() const;
  std::string FullPath(int row) const;
  // Panel 0's text: 選択 1,234個.
  QString SelectionStatusText() const;
  // Assistive technology (ReportAccessibility.cpp): the selection is told
  // as it changes; a question about the selected rows names how many and the
  // first few.
  void ConnectAnnouncements();
  QString SelectionSummary(const TRowRuns& runs) const;
  void CopyList(TLineForm form);
  void CreateDesktopCommands();
  // A folder and the URIs of its selected items.
  struct TFolderItems {
    std::string Folder;
    std::vector<std::string> Uris;
  };
  void ShowItemsOfFolders(std::vector<TFolderItems> groups, size_t next);

  TResultList FResults;
  TImageList FImageList1;
  CodePage FCodePage;
  TReportListView* FListView1 = nullptr;
  TResultModel* FModel = nullptr;
  QLabel* FPanels[3] = {nullptr, nullptr, nullptr};
  // Type names and pictures of renamed files; made at the first rename.
  std::unique_ptr<TTypeIconCache> FRenameTypes;
  int FUpdateCount = 0;
  QTimer* FSelectionAnnouncement = nullptr;
  bool FRemovingRows = false;  // rows leaving the list are not told one by one
  // Drop1.Files: the paths the last drag offered.
  std::vector<std::string> FDrop1Files;
};

// The result window while it exists; empty otherwise.
extern TTWReport* TWReport;

}  // namespace trawler
