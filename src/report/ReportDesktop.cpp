// The result window's desktop commands: show the files in the file manager,
// move them to the trash, rename one in place, save the list as a table.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeView>
#include <QKeyEvent>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "platform/AtomicWrite.h"
#include "platform/FileOps.h"
#include "platform/FormatSettings.h"
#include "platform/ShellInfo.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FileManager.h"
#include "report/Report.h"
#include "report/ReportListView.h"
#include "report/ResultModel.h"
#include "report/RowRuns.h"
#include "results/TableExport.h"
#include "search/TypeIconCache.h"

namespace trawler {

namespace {

// The name editor keeps every key while it is open: the window's shortcuts
// (Enter opens, Del deletes, Ctrl+A selects rows) would otherwise take them.
class TNameEditor : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  // Qt sends ShortcutOverride before it fires a shortcut. Accepting it makes the same key arrive
  // as an ordinary key press in the editor, so Del removes a character here instead of reaching
  // mnuDelete.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Combinations with Alt are left to QLineEdit's own decision, so they are not claimed for
      // the editor.
      if (!(key->modifiers() & Qt::AltModifier)) {
        event->accept();
        return true;
      }
    }
    return QLineEdit::event(event);
  }
};

// Supplies the editor and its starting text only. Committing stays with the base class, which
// hands the line edit's text to the model; from there it comes back through RenameRequested.
class TNameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* editor = new TNameEditor(parent);
    editor->setFrame(false);
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // The cast relies on createEditor, which makes a TNameEditor and thus a QLineEdit.
    auto* line = static_cast<QLineEdit*>(editor);
    const QString name = index.data(Qt::EditRole).toString();
    line->setText(name);
    // The stem is selected, so that typing replaces the name and keeps the
    // extension; after the view, which selects the whole text once the
    // editor is open.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 does not start an extension. "photo.jpg" selects 5 characters,
    // "a.tar.gz" selects "a.tar", while ".profile" and "notes" are selected whole.
    const qsizetype stem = dot > 0 ? dot : name.size();
    // `line` is also the context object of the queued call, so the call is dropped if the editor
    // is destroyed before it runs.
    QMetaObject::invokeMethod(
        line, [line, stem] { line->setSelection(0, stem); }, Qt::QueuedConnection);
  }
};

// Builds the resource path from the bare picture name: "trash" loads :/report/toolbar/trash.svg.
QIcon ToolPicture(const char* name) {
  return QIcon(QStringLiteral(":/report/toolbar/%1.svg").arg(QLatin1String(name)));
}

const TDialogStyle kErrorBox{TDialogButtons::Ok, TDialogIcon::Error};

// strerror answers in the locale's bytes, hence fromLocal8Bit and not the code page used for file
// names.
QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

// Fills the seams with their real implementations, then adds the menu items, the tool buttons and
// the name editor. The menus, ToolBar1, FListView1 and FModel must exist by now, since they are
// used without a check. A seam replaced before this call is overwritten, so replacements belong
// after it.
void TTWReport::CreateDesktopCommands() {
  FolderShower = [this](const std::vector<std::string>& uris, std::function<void(bool)> done) {
    ShowItemsInFileManager(uris, this, std::move(done));
  };
  Trasher = [](const std::string& path, std::string& error) { return MoveToTrash(path, error); };
  Renamer = [](const std::string& folder, const std::string& name, const std::string& newName) {
    return RenameNoReplace(folder, name, newName);
  };
  // Runs the dialog modally. `path` and `form` are written only on acceptance, so a cancelled
  // dialog leaves the caller's values as they were.
  SavePathAsker = [this](std::string& path, TTableForm& form) {
    const QString csv = QStringLiteral("CSV (*.csv)");
    const QString tsv = QStringLiteral("タブ区切りテキスト (*.txt *.tsv)");
    QFileDialog dialog(this, QStringLiteral("名前を付けて保存"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({csv, tsv});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder may be configured without existing on disk; the dialog then starts in
    // the home folder.
    dialog.setDirectory(QFileInfo(documents).isDir() ? documents : QDir::homePath());
    dialog.selectFile(QStringLiteral("検索結果.csv"));
    // The default suffix is what the dialog appends to a name typed without one, so it has to
    // follow the filter: "list" becomes list.csv under CSV and list.txt under the tab-separated
    // filter.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, csv](const QString& filter) {
      dialog.setDefaultSuffix(filter == csv ? QStringLiteral("csv") : QStringLiteral("txt"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
    // The chosen filter decides the format; the suffix of the name is not consulted.
    form = dialog.selectedNameFilter() == tsv ? TTableForm::Tsv : TTableForm::Csv;
    return true;
  };

  // Creates the action, stores it in the member passed by reference, and connects it. Placing it
  // in a menu is left to the lines below, which fix the order of the items.
  auto makeAction = [this](QAction*& action, const char* name, const char* caption, QKeySequence shortcut,
                           void (TTWReport::*handler)()) {
    action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, handler);
    // Attaching the action to the window itself ties its shortcut to the window and not just to
    // the menu that lists it.
    addAction(action);
  };
  // After the items of each menu, with letters and keys that none of them use.
  mnuFile->addSeparator()->setObjectName(QStringLiteral("N10"));
  makeAction(mnuOpenFolder, "mnuOpenFolder", "フォルダを開く(&L)", QKeySequence(Qt::CTRL | Qt::Key_L),
             &TTWReport::mnuOpenFolderClick);
  makeAction(mnuTrash, "mnuTrash", "ごみ箱へ移動(&T)", QKeySequence(Qt::CTRL | Qt::Key_Delete),
             &TTWReport::mnuTrashClick);
  makeAction(mnuRename, "mnuRename", "名前の変更(&M)", QKeySequence(Qt::Key_F2), &TTWReport::mnuRenameClick);
  mnuFile->addAction(mnuOpenFolder);
  mnuFile->addAction(mnuTrash);
  mnuFile->addAction(mnuRename);
  // The file menu's A is select all: saving the list sits with the copy
  // commands, the other forms of the whole list.
  Edit1->addSeparator()->setObjectName(QStringLiteral("N11"));
  makeAction(mnuSaveAs, "mnuSaveAs", "名前を付けて保存(&A)...", QKeySequence(Qt::CTRL | Qt::Key_S),
             &TTWReport::mnuSaveAsClick);
  Edit1->addAction(mnuSaveAs);

  // Each button gets an action of its own beside the menu item's, sharing just the handler. It
  // carries no shortcut, because the same key on two actions would be ambiguous; enabling or
  // checking one does not affect the other.
  auto addButton = [this](QAction*& button, const char* name, const char* picture, const char* hint,
                          void (TTWReport::*handler)()) {
    button = new QAction(ToolPicture(picture), QString::fromUtf8(hint), this);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(QString::fromUtf8(hint));
    connect(button, &QAction::triggered, this, handler);
    ToolBar1->addAction(button);
    // The toolbar has a widget for an action only once the action has been added, so this lookup
    // must follow addAction.
    QWidget* widget = ToolBar1->widgetForAction(button);
    widget->setObjectName(QLatin1String(name));
    widget->setFixedSize(23, 22);
  };
  ToolBar1->addSeparator()->setObjectName(QStringLiteral("ToolButton17"));
  addButton(btnOpenFolder, "btnOpenFolder", "openfolder", "フォルダを開く", &TTWReport::mnuOpenFolderClick);
  addButton(btnTrash, "btnTrash", "trash", "ごみ箱へ移動", &TTWReport::mnuTrashClick);
  addButton(btnSaveAs, "btnSaveAs", "saveas", "名前を付けて保存", &TTWReport::mnuSaveAsClick);

  // The view does not take ownership of a column delegate; the parent passed here is what deletes
  // it.
  FListView1->setItemDelegateForColumn(colName, new TNameDelegate(FListView1));
  FModel->RenameRequested = [this](int row, const QString& name) {
    // The editor is still closing: the rename and its messages come after.
    QPersistentModelIndex index(FModel->index(row, colName));
    QMetaObject::invokeMethod(
        this,
        [this, index, name] {
          // The persistent index follows its row when the model reports moves or removals between
          // the commit and this call. It turns invalid if the row has left the list, and the
          // rename is then dropped.
          if (index.isValid()) RenameRow(index.row(), name);
        },
        Qt::QueuedConnection);
  };
}

void TTWReport::ShowUnreadableFolders(int64_t count) {
  // Hiding the panel as well as clearing it keeps an empty panel out of the status bar when every
  // folder could be read.
  if (count <= 0) {
    FPanels[2]->clear();
    FPanels[2]->hide();
    return;
  }
  FPanels[2]->setText(QStringLiteral("読めないフォルダ ") + FCodePage.ToQString(FormatGrouped(count)) +
                      QStringLiteral("個"));
  FPanels[2]->show();
}

// --- Open the folder -------------------------------------------------------------

void TTWReport::mnuOpenFolderClick() {
  const TRowRuns runs = SelectedRuns();
  if (runs.Empty()) return;
  // One call per folder, its rows together, folders in the order of their
  // first selected row.
  std::vector<TFolderItems> groups;
  // Maps a folder number to its place in `groups`; the map's own ordering is not used, so the
  // groups keep the order of first appearance.
  std::map<uint32_t, size_t> groupOf;
  for (const auto& [first, last] : runs) {
    for (int row = first; row <= last; ++row) {
      const TResultRow& r = FModel->Row(row);
      // groups.size() is the index the new group will get if the folder is new. Rows in folders 7,
      // 3, 7 give 7 -> 0, then 3 -> 1, and the third row finds 0 again: two groups, holding two
      // items and one.
      auto [it, added] = groupOf.try_emplace(r.Folder, groups.size());
      if (added) {
        groups.push_back({FResults.FolderPath(r), {}});
      }
      groups[it->second].Uris.push_back(FileUri(FResults.FullPath(r)));
    }
  }
  ShowItemsOfFolders(std::move(groups), 0);
}

// Handles groups[next] and continues from the callback with next + 1, so the folders are asked for
// one after another. With three groups the calls go 0, 1, 2, and the call with 3 ends the chain.
void TTWReport::ShowItemsOfFolders(std::vector<TFolderItems> groups, size_t next) {
  if (next >= groups.size()) return;
  // A copy, because the callback takes over `groups` and passes it on; a reference could outlive
  // the strings if `done` runs while FolderShower is still reading them.
  const std::vector<std::string> uris = groups[next].Uris;
  // `mutable` allows the captured groups to be moved on to the next step. That move empties them,
  // so `done` must be called once only.
  FolderShower(uris, [this, groups = std::move(groups), next](bool shown) mutable {
    // No file manager took the call: the folder goes to the opener, on a
    // thread of its own as Open does, and its failure comes back here.
    if (!shown) {
      // The message is composed here, on the window's thread, so that the new thread needs nothing
      // from the window.
      const QString failure = FCodePage.ToQString(groups[next].Folder) + QStringLiteral(" を開けませんでした。");
      // The thread works on copies of the opener, the folder and the text. The QPointer is merely
      // carried along and is tested back on the application's thread.
      std::thread([opener = Opener, folder = groups[next].Folder, failure, window = QPointer<TTWReport>(this)] {
        if (opener(folder)) return;
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        // Queued to the application object, which brings the message to the main thread. If the
        // window was closed while the opener ran, the QPointer is null and no message appears.
        QMetaObject::invokeMethod(
            application,
            [window, failure] {
              if (window) {
                Dialogs().MessageBox(window, failure, QGuiApplication::applicationDisplayName(), kErrorBox);
              }
            },
            Qt::QueuedConnection);
      }).detach();
    }
    // Does not wait for an opener started above; a slow one delays only its own failure message.
    ShowItemsOfFolders(std::move(groups), next + 1);
  });
}

// --- Move to the trash -----------------------------------------------------------

void TTWReport::mnuTrashClick() {
  const TRowRuns runs = SelectedRuns();
  if (runs.Empty()) return;
  const QString question = QStringLiteral(
      "選択されたファイルをごみ箱へ移動します。ディレクトリは移動されません。\n"
      "実行してもよろしいですか？");
  // The second button, Cancel, is the default, so pressing Enter by reflex moves nothing.
  const TDialogStyle confirm{TDialogButtons::OkCancel, TDialogIcon::Information, TDialogDefault::Second,
                             SelectionSummary(runs)};
  if (Dialogs().MessageBox(this, question, QStringLiteral("ごみ箱へ移動"), confirm) != TDialogAnswer::Ok) {
    return;
  }
  // The delete loop, with the trash in place of unlinking: a folder row and
  // a file gone since the search leave the list, a failure stays selected
  // with its own message.
  TTrashResult result = TTrashResult::Moved;
  std::string error;
  RemoveSelectedRows(
      [&](const TResultRow& row, const std::string& path) {
        // True takes the row off the list without touching the folder on disk.
        if (row.IsDirectory) return true;
        // Cleared for each file, so that a failure without a text of its own does not show the
        // previous file's.
        error.clear();
        result = Trasher(path, error);
        return result == TTrashResult::Moved || result == TTrashResult::NotThere || result == TTrashResult::IsFolder;
      },
      [&](const TResultRow&, const std::string& path) {
        QString reason;
        switch (result) {
          case TTrashResult::NoTrash:
            reason = QStringLiteral("このボリュームには使えるごみ箱がありません。");
            break;
          case TTrashResult::NameNotUsable:
            reason = QStringLiteral("ごみ箱はこの名前のファイルを扱えません。");
            break;
          default:
            reason = QString::fromStdString(error);
            break;
        }
        QString text = FCodePage.ToQString(path) + QStringLiteral(" をごみ箱へ移動できませんでした。");
        // An unlisted failure may come with no text; the message then keeps to its first line.
        if (!reason.isEmpty()) text += QStringLiteral("\n") + reason;
        Dialogs().MessageBox(this, text, QStringLiteral("移動失敗"), kErrorBox);
      });
}

// --- Rename ----------------------------------------------------------------------

void TTWReport::mnuRenameClick() {
  // Opens the editor and returns; the rename itself follows later, through the delegate,
  // RenameRequested and RenameRow. Rows are synchronised first because the current index is read
  // next. It is the current row that counts, not the selection.
  FModel->SyncRows();
  const QModelIndex current = FListView1->currentIndex();
  if (!current.isValid()) return;
  const QModelIndex name = FModel->index(current.row(), colName);
  if (!(FModel->flags(name) & Qt::ItemIsEditable)) return;
  FListView1->scrollTo(name);
  FListView1->edit(name);
}

// Checks the text, renames on disk, and changes the row only after that succeeded, so a refusal or
// failure leaves the list as it was.
void TTWReport::RenameRow(int row, const QString& text) {
  if (row < 0 || row >= FModel->rowCount()) return;
  const TResultRow& current = FModel->Row(row);
  if (current.IsDirectory) return;
  // Compared as shown text, so a name accepted unedited is left alone even if some of its bytes do
  // not decode; writing it back from the text could alter those bytes.
  if (text == FCodePage.ToQString(current.Name)) return;
  const QString caption = QStringLiteral("名前の変更");
  const std::string newName = FCodePage.FromQString(text);
  QString refusal;
  // The first matching rule supplies the message, and an empty `refusal` afterwards means the name
  // passed them all.
  if (text.isEmpty()) {
    refusal = QStringLiteral("名前を入力してください。");
  } else if (text.contains(QLatin1Char('/'))) {
    refusal = QStringLiteral("名前に「/」は使えません。");
  } else if (text == QLatin1String(".") || text == QLatin1String("..") || text.contains(QChar(0)) ||
             FCodePage.ToQString(newName) != text) {
    // The last: a character the code page cannot hold would become "?".
    refusal = QStringLiteral("「") + text + QStringLiteral("」という名前は使えません。");
  }
  if (!refusal.isEmpty()) {
    Dialogs().MessageBox(this, refusal, caption, kErrorBox);
    return;
  }
  // The folder keeps its own bytes; only the name is new.
  const std::string& folder = FResults.FolderPath(current);
  const int error = Renamer(folder, current.Name, newName);
  if (error != 0) {
    const QString oldPath = FCodePage.ToQString(FullPath(row));
    QString message;
    switch (error) {
      case EEXIST:
      // Both codes are treated as the name being taken. The folder lookup only chooses between the
      // two wordings.
      case ENOTEMPTY: {
        const bool folderTaken = !RealFolderPath(FResults.FolderText(current) + '/' + newName).empty();
        message = QStringLiteral("「") + text +
                  (folderTaken ? QStringLiteral("」という名前のフォルダが既にあります。")
                               : QStringLiteral("」という名前のファイルが既にあります。"));
        break;
      }
      case EACCES:
      case EPERM:
        message = oldPath + QStringLiteral(" の名前を変更する権限がありません。");
        break;
      case EROFS:
        message = oldPath + QStringLiteral(" は読み取り専用のファイルシステムにあるため、名前を変更できません。");
        break;
      case ENOENT:
        message = oldPath + QStringLiteral(" が見つかりません。");
        break;
      default:
        message = oldPath + QStringLiteral(" の名前を変更できませんでした。\n") + SystemErrorText(error);
        break;
    }
    Dialogs().MessageBox(this, message, caption, kErrorBox);
    return;
  }

  // The same number indexes the model and FResults.Rows; the row is written here directly, so the
  // model has to be told at the end.
  TResultRow& renamed = FResults.Rows[static_cast<size_t>(row)];
  // Set before the type lookup below, because FullPath(row) must already give the file's new path.
  renamed.Name = newName;
  if (!FRenameTypes) FRenameTypes = std::make_unique<TTypeIconCache>(DefaultShellInfo(), FImageList1, "/", FCodePage);
  int image = 1;
  std::string typeName;
  if (ExtensionKey(newName, FCodePage).empty()) {
    // No extension: the unknown-type picture and no type name, as the search gives.
  } else {
    // A negative value marks "no picture found": if the lookup leaves it so, the unknown-type
    // picture 1 is used.
    image = -1;
    FRenameTypes->LookupFileType(FullPath(row), image, typeName);
    if (image < 0) image = 1;
  }
  renamed.ImageIndex = image;
  renamed.Type = FResults.AddType(typeName);
  // Comes last, once name, picture and type agree, so that the view does not redraw a half-changed
  // row.
  FModel->RowChanged(row);
}

// --- Save the list ---------------------------------------------------------------

void TTWReport::mnuSaveAsClick() {
  std::string path;
  TTableForm form = TTableForm::Csv;
  if (!SavePathAsker(path, form)) return;
  bool written = false;
  {
    setCursor(Qt::WaitCursor);
    // Brings the rows up to date before the table is built. TableText gets the whole of FResults,
    // so the selection plays no part in what is saved.
    FModel->SyncRows();
    written = WriteFileAtomically(path, TableText(FResults, form));
    // The normal cursor is back before any failure message opens.
    unsetCursor();
  }
  if (!written) {
    Dialogs().MessageBox(
        this, FCodePage.ToQString(path) + QStringLiteral(" に保存できませんでした。\n") + SystemErrorText(errno),
        QStringLiteral("名前を付けて保存"), kErrorBox);
  }
}

}  // namespace trawler
