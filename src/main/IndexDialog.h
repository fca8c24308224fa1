#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/IndexBuild.h"
#include "platform/CodePage.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace trawler {

struct TIndexedFolder;

// The index settings: the indexed folders with their entries, size on disk,
// last update and what keeps an index from being used, and the commands to
// add a folder, remove one and rebuild one. A build runs on a worker thread
// with its progress and キャンセル shown; the other commands wait for it.
// Nothing is indexed until the user asks here.
class TIndexDialog : public QDialog {
  Q_OBJECT

 public:
  // start: the folder the chooser opens at when a folder is added.
  TIndexDialog(QWidget* owner, std::string start = std::string());
  ~TIndexDialog() override;

  // Asks for a folder to add (the program's folder chooser); tests put a
  // script in its place. Empty: none.
  std::function<std::string(QWidget* owner, const std::string& start)> ChooseFolder;
  // Builds an index: the store's UpdateIndex, or a test's stand-in.
  TUpdateIndex UpdateIndexFunction;

  // Reads the indexed folders again into the list, keeping the selection.
  void Reload();
  // The selected folder's root; empty when none is selected.
  std::string SelectedRoot() const;
  bool Building() const;

  void btnAddClick();
  void btnRemoveClick();
  void btnRebuildClick();
  void btnCancelClick();

  QLabel* lblFolders;
  QTreeWidget* lstFolders;
  QPushButton* btnAdd;
  QPushButton* btnRemove;
  QPushButton* btnRebuild;
  QPushButton* btnClose;
  QLabel* lblProgress;
  QProgressBar* barProgress;
  QPushButton* btnCancel;
  QLabel* lblNote;

  // The columns of the list.
  enum TColumn { colFolder, colEntries, colSize, colUpdated, colProblem, colCount };

 protected:
  void reject() override;

 private:
  void StartBuild(const std::string& root);
  void BuildFinished();
  void ShowProgress();
  void ApplyEnabling();
  void ShowError(const QString& text);

  CodePage FCodePage;
  std::string FStart;
  std::vector<std::string> FRoots;  // of the list's rows, in order
  std::unique_ptr<TIndexBuild> FBuild;
  QTimer* FProgressTimer;
  bool FBuildReplaces = false;   // the folder being built had an index before
  bool FCloseWhenBuilt = false;  // Esc or the close box during a build
};

// The text shown for an index's problem, in the window's language.
QString IndexProblemText(const TIndexedFolder& folder);

}  // namespace trawler
