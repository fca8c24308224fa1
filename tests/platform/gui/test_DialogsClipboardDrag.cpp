/*
 * Exercises the message boxes, the icon list, the clipboard and the drag URLs through Qt's own
 * objects. A modal box holds its caller in a nested event loop, so the box tests queue a
 * zero-delay timer first; its lambda runs inside that loop, inspects the box and then closes it
 * with a key or a click, which lets the blocked call return. The clipboard tests write through the
 * wrapper functions and read back, for raw bytes from the QMimeData that other programs would be
 * offered. File names that are not UTF-8 go through the clipboard and drag tests, because their
 * bytes must come out unchanged.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QRegularExpression>
#include <memory>
#include <gtest/gtest.h>

#include "platform/gui/Clipboard.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/DragSource.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/ToolkitTranslation.h"
#include "support/TempTree.h"

namespace trawler {
namespace {

// --- Message boxes ---------------------------------------------------------------

struct TBoxCase {
  TDialogStyle Style;
  // Both sides are sorted before they are compared, so the order written in the table has no
  // meaning.
  std::vector<QMessageBox::StandardButton> Buttons;
  QMessageBox::StandardButton Default;
  QMessageBox::Icon Icon;
  int Press;  // Qt::Key_Return, Qt::Key_Escape
  TDialogAnswer Answer;
};

TEST(Dialogs, MessageBoxButtonsIconsDefaultsAndAnswers) {
  using B = QMessageBox;
  using A = TDialogAnswer;
  using K = TDialogButtons;
  using I = TDialogIcon;
  // A default-constructed style is expected to give a lone OK button and no icon.
  const TDialogStyle ok{};
  const TDialogStyle error{K::Ok, I::Error};
  const TDialogStyle confirm{K::OkCancel, I::Information, TDialogDefault::Second};
  const TDialogStyle okCancel{K::OkCancel};
  const TDialogStyle question{K::YesNo, I::Warning};
  // Return takes the default button and Escape the refusing one. With OK/Cancel and the second
  // button as default, Return therefore answers Cancel; in the Yes/No box Escape answers No; a box
  // with a lone OK answers Ok to both keys.
  const TBoxCase cases[] = {
      {ok, {B::Ok}, B::Ok, B::NoIcon, Qt::Key_Return, A::Ok},
      {ok, {B::Ok}, B::Ok, B::NoIcon, Qt::Key_Escape, A::Ok},
      {error, {B::Ok}, B::Ok, B::Critical, Qt::Key_Return, A::Ok},
      {confirm, {B::Ok, B::Cancel}, B::Cancel, B::Information, Qt::Key_Return, A::Cancel},
      {okCancel, {B::Ok, B::Cancel}, B::Ok, B::NoIcon, Qt::Key_Return, A::Ok},
      {okCancel, {B::Ok, B::Cancel}, B::Ok, B::NoIcon, Qt::Key_Escape, A::Cancel},
      {question, {B::Yes, B::No}, B::Yes, B::Warning, Qt::Key_Return, A::Yes},
      {question, {B::Yes, B::No}, B::Yes, B::Warning, Qt::Key_Escape, A::No},
  };
  for (const TBoxCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "buttons " << static_cast<int>(c.Style.Buttons) << ", icon "
                                    << static_cast<int>(c.Style.Icon) << ", key " << c.Press);
    bool seen = false;
    // This has to be queued before MessageBox is called, since that call does not return until the
    // box is closed. The locals captured by reference are still alive when the lambda runs,
    // because the loop body is waiting in the call below.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // A failed ASSERT leaves the lambda but not the test. Setting seen after it, and checking
      // seen outside, shows that a box was really found and examined.
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_EQ(box->windowTitle(), QStringLiteral("見出し"));
      EXPECT_EQ(box->text(), QStringLiteral("本文"));
      EXPECT_EQ(box->icon(), c.Icon);
      std::vector<QMessageBox::StandardButton> buttons;
      for (QAbstractButton* button : box->buttons()) buttons.push_back(box->standardButton(button));
      std::sort(buttons.begin(), buttons.end());
      std::vector<QMessageBox::StandardButton> expected = c.Buttons;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(buttons, expected);
      EXPECT_EQ(box->standardButton(box->defaultButton()), c.Default);
      // The key closes the box and decides the answer; without it the call below would go on
      // waiting.
      QTest::keyClick(box, static_cast<Qt::Key>(c.Press));
    });
    EXPECT_EQ(Dialogs().MessageBox(nullptr, QStringLiteral("本文"), QStringLiteral("見出し"), c.Style), c.Answer);
    EXPECT_TRUE(seen);
  }
}

// A question's description is for assistive technology alone: the box and
// the button that has the focus carry it, the text shown stays.
TEST(Dialogs, AQuestionsDescriptionIsReadWithTheBoxAndItsFocusedButton) {
  // With the second button as default, the description is expected on Cancel, the button that
  // defaultButton() returns below.
  TDialogStyle style{TDialogButtons::OkCancel, TDialogIcon::Information, TDialogDefault::Second};
  style.Description = QStringLiteral("2個: a.txt、b.txt");
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = true;
    EXPECT_EQ(box->text(), QStringLiteral("本文"));
    EXPECT_EQ(box->accessibleDescription(), style.Description);
    EXPECT_EQ(box->defaultButton()->accessibleDescription(), style.Description);
    QTest::keyClick(box, Qt::Key_Escape);
  });
  Dialogs().MessageBox(nullptr, QStringLiteral("本文"), QStringLiteral("削除"), style);
  EXPECT_TRUE(seen);
}

// The toolkit's own texts are Japanese whatever the locale (the tests run
// under C.UTF-8): the buttons of the Cancel question (Yes/No) and of the
// delete question (OK/Cancel), and the edit fields' context menu.
TEST(Dialogs, TheToolkitsButtonsAndMenusSpeakJapanese) {
  ASSERT_TRUE(InstallToolkitTranslation()) << "qt6-translations-l10n is not installed";
  struct {
    TDialogStyle Style;
    std::vector<std::string> Buttons;  // left to right, without their access keys
  } cases[] = {
      {{TDialogButtons::YesNo, TDialogIcon::Warning}, {"はい", "いいえ"}},
      {{TDialogButtons::OkCancel, TDialogIcon::Information, TDialogDefault::Second}, {"OK", "キャンセル"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> shown;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      const QList<QAbstractButton*> list = box->buttons();
      std::vector<QAbstractButton*> buttons(list.begin(), list.end());
      // Sorting by x gives the order in which the user sees the buttons, whatever order buttons()
      // returns them in.
      std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
      for (QAbstractButton* button : buttons) {
        QString text = button->text();
        // Removes both forms of access key: a text such as "はい(&Y)" loses the whole bracket and
        // becomes "はい", while "&OK" loses just the ampersand.
        text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        shown.push_back(text.toStdString());
      }
      QTest::keyClick(box, Qt::Key_Escape);
    });
    Dialogs().MessageBox(nullptr, QStringLiteral("本文"), QStringLiteral("Trawler"), c.Style);
    EXPECT_EQ(shown, c.Buttons);
  }
  QLineEdit edit;
  // createStandardContextMenu hands the menu over to its caller, so the unique_ptr has to delete
  // it.
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  std::vector<std::string> items;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) items.push_back(action->text().toStdString());
  }
  ASSERT_FALSE(items.empty());
  // rfind with position 0 tests for a prefix, so an access key or a shortcut after the Japanese
  // word does not matter.
  EXPECT_TRUE(items.front().rfind("元に戻す", 0) == 0) << items.front();
}

TEST(Dialogs, ShowMessageHasTheApplicationTitleOneOkAndNoIcon) {
  // ShowMessage takes no caption, so the expected title has to come from this application-wide
  // name.
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Trawler"));
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Trawler"));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->buttons().size(), 1);
    box->buttons().front()->click();
  });
  Dialogs().ShowMessage(nullptr, QStringLiteral("エラーが発生しました。"));
}

// --- Image list ------------------------------------------------------------------

TEST(ImageList, ResolvesThemeNamesFallbacksAndImageFilesOrStoresNothing) {
  SetupIconTheme();
  EXPECT_FALSE(QIcon::themeName().isEmpty());
  test::TempTree tree;
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(tree.Path("own.png")), "PNG"));

  // Indices are given out in order of success. An entry that resolves to nothing returns -1 and
  // uses up no index, so the six calls below leave a count of 4.
  TImageList images;
  SHFILEINFO themed;
  themed.IconName = "text-plain";
  SHFILEINFO fallback;
  fallback.IconName = "no-such-icon-anywhere";
  fallback.FallbackIconName = "text-x-generic";
  SHFILEINFO file;
  file.IconFile = tree.Path("own.png");
  SHFILEINFO unreadableFile;
  // The file does not exist, so this entry must end at its fallback name and still get index 3.
  unreadableFile.IconFile = tree.Path("missing.ico");
  unreadableFile.FallbackIconName = "text-x-generic";
  SHFILEINFO nothing;
  nothing.IconName = "no-such-icon-anywhere";

  EXPECT_EQ(images.AddIcon(themed), 0);
  EXPECT_EQ(images.AddIcon(fallback), 1);
  EXPECT_EQ(images.AddIcon(file), 2);
  EXPECT_EQ(images.AddIcon(unreadableFile), 3);
  EXPECT_EQ(images.AddIcon(nothing), -1);
  EXPECT_EQ(images.AddIcon(SHFILEINFO{}), -1);
  EXPECT_EQ(images.Count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(images.Icon(i).pixmap(16, 16).isNull()) << i;
  // The red centre pixel proves that index 2 holds the picture saved above and not a theme icon.
  EXPECT_EQ(images.Icon(2).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
  // With four icons the valid indices are 0 to 3; 4 and -1 are the nearest ones outside and give a
  // null icon.
  EXPECT_TRUE(images.Icon(4).isNull());
  EXPECT_TRUE(images.Icon(-1).isNull());
  images.Clear();
  EXPECT_EQ(images.Count(), 0);
}

// --- Clipboard and drag ----------------------------------------------------------

TEST(Clipboard, ReplacesTheContentsWithPlainText) {
  SetClipboardText(QStringLiteral("a\r\n日本\r\n"));
  EXPECT_EQ(ClipboardText(), QStringLiteral("a\r\n日本\r\n"));
  // A null string must empty the clipboard's text and not leave the previous text in place.
  SetClipboardText(QString());
  EXPECT_EQ(ClipboardText(), QString());
}

TEST(Clipboard, OffersTheBytesAsTheyAreAndUtf8OnlyWhereItIsTrue) {
  // "(none)" marks a format that is not offered at all, which differs from one offered with no
  // bytes: the empty text below expects "" as its UTF-8 form.
  auto bytes = [](const char* format) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QByteArray value = data->hasFormat(QLatin1String(format)) ? data->data(QLatin1String(format)) : "(none)";
    return std::string(value.constData(), static_cast<size_t>(value.size()));
  };
  const CodePage utf8(CodePage::Kind::Utf8), cp932(CodePage::Kind::Cp932);
  const std::string sjis = "\x83\x65\x83\x58\x83\x67.txt\r\n";  // テスト.txt in Shift-JIS
  // The UTF-8 form is expected where the bytes decode fully in the given code page. The same
  // Shift-JIS bytes give "テスト.txt" under Cp932 and nothing under Utf8, and "caf\xe9" fails because
  // 0xE9 opens a three-byte sequence that the line end breaks off.
  const struct {
    std::string Text;
    CodePage Page;
    std::string Utf8;  // text/plain;charset=utf-8, or "(none)"
  } cases[] = {
      {"a.txt\r\n日本.txt\r\n", utf8, "a.txt\r\n日本.txt\r\n"},
      {sjis, utf8, "(none)"},
      {"caf\xe9\r\n", utf8, "(none)"},
      {"\xed\xa0\x80\r\n", utf8, "(none)"},  // a UTF-16 surrogate is no UTF-8
      {sjis, cp932, "テスト.txt\r\n"},
      {"\x81\r\n", cp932, "(none)"},  // a lead byte without its trail byte
      {"", utf8, ""},
  };
  for (const auto& c : cases) {
    SetClipboardBytes(c.Text, c.Page);
    EXPECT_EQ(bytes("text/plain"), c.Text) << c.Text;
    EXPECT_EQ(bytes("text/plain;charset=utf-8"), c.Utf8) << c.Text;
    EXPECT_EQ(bytes("text/uri-list"), "(none)") << c.Text;
  }
  // With the third argument true, the lines are also offered as file URLs. Escaping works on
  // bytes: the space becomes %20, the percent sign %25 and the byte 0x83 %83, while the 0x65 after
  // it is a plain "e". The code page does not stop this, although the text is not valid UTF-8.
  SetClipboardBytes("/tmp/a b/\x83\x65.txt\r\n/tmp/100%.txt\r\n", utf8, true);
  EXPECT_EQ(bytes("text/uri-list"), "file:///tmp/a%20b/%83e.txt\r\nfile:///tmp/100%25.txt\r\n");
}

TEST(DragSource, FileUrlsCarryThePathBytesUnchanged) {
  const std::vector<std::string> paths = {
      "/tmp/plain.txt", "/tmp/日本語 名前.txt", "/tmp/odd #?%&+;=.txt",
      std::string("/tmp/sjis-\x93\xfa\x96\x7b.txt"),  // not UTF-8
  };
  const QList<QUrl> urls = FileUrls(paths);
  ASSERT_EQ(urls.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(urls[i].isLocalFile()) << i;
    // FileUrlPath is compared byte for byte, which also covers the last path, whose bytes have no
    // UTF-8 reading.
    EXPECT_EQ(FileUrlPath(urls[i]), paths[static_cast<size_t>(i)]) << i;
    // What a drop target reads from text/uri-list.
    EXPECT_EQ(FileUrlPath(QUrl::fromEncoded(urls[i].toEncoded())), paths[static_cast<size_t>(i)]) << i;
  }
  // toLocalFile returns a QString, so it is compared for names that are valid UTF-8. In the second
  // one "#", "?" and "%" must stay part of the path and not start a fragment, a query or an
  // escape.
  EXPECT_EQ(urls[1].toLocalFile(), QStringLiteral("/tmp/日本語 名前.txt"));
  EXPECT_EQ(urls[2].toLocalFile(), QStringLiteral("/tmp/odd #?%&+;=.txt"));
}

}  // namespace
}  // namespace trawler
