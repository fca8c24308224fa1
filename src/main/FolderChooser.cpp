/*
 * Wraps the folder tree in a modal dialog and turns the selected node into a path. Each change in
 * the tree runs Tree1Change, which asks Folder() again and enables OK only for a non-empty answer.
 * ChooseFolderIn takes a caller through the whole sequence: construct, Start, exec, then read
 * Folder() while the dialog still exists.
 */
#include "main/FolderChooser.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "main/UiText.h"
#include "platform/FileOps.h"
#include "platform/gui/FolderTreeView.h"
#include "platform/gui/FormMetrics.h"
#include "platform/gui/Placement.h"

namespace trawler {

TFolderChooser::TFolderChooser(QWidget* owner, const QString& caption, const QString& prompt) : QDialog(owner) {
  setObjectName(QStringLiteral("FolderChooser"));
  setWindowTitle(caption);
  setFont(FormFont(this));
  auto* layout = new QVBoxLayout(this);

  lblPrompt = new QLabel(prompt, this);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  lblPrompt->setWordWrap(true);
  layout->addWidget(lblPrompt);

  Tree1 = new TFolderTreeView(this);
  Tree1->setObjectName(QStringLiteral("Tree1"));
  Tree1->setAccessibleName(prompt);
  // Without the buddy link a mnemonic in the prompt would not move the focus to the tree.
  lblPrompt->setBuddy(Tree1);
  layout->addWidget(Tree1, 1);

  auto* buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancel = buttons->addButton(U("キャンセル"), QDialogButtonBox::RejectRole);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnOK->setDefault(true);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(Tree1, &TFolderTreeView::OnChange, this, &TFolderChooser::Tree1Change);

  resize(ScalePixels(this, 360), ScalePixels(this, 400));
  FitToScreen(this);
  // The connection above reports only later changes, so OK gets its first state here.
  Tree1Change();
  Tree1->setFocus();
}

void TFolderChooser::Start(const std::string& start) {
  const std::string folder = start.empty() ? std::string() : RealFolderPath(start);
  if (!folder.empty() && Tree1->SelectPath(folder)) {
    Tree1->scrollToItem(Tree1->currentItem(), QAbstractItemView::PositionAtCenter);
  }
  // Runs even when nothing was selected, so that OK matches the tree whether or not SelectPath
  // reported a change.
  Tree1Change();
}

std::string TFolderChooser::Folder() const {
  // The top node and anything that is no folder report an empty name.
  return Tree1->SelectedAbsoluteIndex() > 0 ? Tree1->SelectedFolderName() : std::string();
}

void TFolderChooser::Tree1Change() { btnOK->setEnabled(!Folder().empty()); }

std::string ChooseFolderIn(QWidget* owner, const QString& caption, const QString& prompt, const std::string& start) {
  TFolderChooser chooser(owner, caption, prompt);
  chooser.Start(start);
  // Cancelling gives the same empty string as having no folder, so the caller needs only one test.
  return chooser.exec() == QDialog::Accepted ? chooser.Folder() : std::string();
}

}  // namespace trawler
