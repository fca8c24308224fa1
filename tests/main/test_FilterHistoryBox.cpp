#include "main/FilterHistoryBox.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

namespace trawler {
namespace {

QComboBox* NewBox() {
  auto* box = new QComboBox;
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setDuplicatesEnabled(true);
  return box;
}

// In both code pages a history entry that does not decode comes back as its
// bytes: in UTF-8 a stray byte would become U+FFFD, in CP932 a lead byte
// without its trail byte would become "?", a wildcard matching more.
TEST(FilterHistoryBox, UneditedItemsAndTextGiveBackTheirBytes) {
  struct Case {
    CodePage Page;
    std::vector<std::string> Items;
  } cases[] = {
      {CodePage(CodePage::Kind::Utf8), {"caf\xe9*", "caf\xe8*", "*.txt", "\xe6\x97\xa5*"}},
      {CodePage(CodePage::Kind::Cp932), {"\x81\x7f*", "\x81\x20*", "*.txt", "\x93\xfa*", "\xfd"}},
  };
  for (const Case& c : cases) {
    for (size_t i : {0, 1})
      ASSERT_NE(c.Page.FromQString(c.Page.ToQString(c.Items[i])), c.Items[i]) << "no text round trip";
    std::unique_ptr<QComboBox> box(NewBox());
    SetFilterItems(*box, c.Items, c.Items[0], c.Page);
    EXPECT_EQ(FilterItems(*box, c.Page), c.Items);
    EXPECT_EQ(FilterText(*box, c.Page), c.Items[0]);
    // The second item looks like the first one but is its own bytes.
    box->setCurrentIndex(1);
    EXPECT_EQ(FilterText(*box, c.Page), c.Items[1]);
    // A text set with no item of its own, as clearing the history leaves it.
    SetFilterItems(*box, {}, c.Items[1], c.Page);
    EXPECT_EQ(FilterText(*box, c.Page), c.Items[1]);
    SetFilterItems(*box, c.Items, c.Items[1], c.Page);
    EXPECT_EQ(FilterText(*box, c.Page), c.Items[1]) << "the text set, not the first item that looks like it";
  }
}

TEST(FilterHistoryBox, EditedTextAndItemsGiveWhatTheyShow) {
  const CodePage utf8;
  std::unique_ptr<QComboBox> box(NewBox());
  SetFilterItems(*box, {"caf\xe9*", "*.c"}, "caf\xe9*", utf8);
  box->lineEdit()->setText(box->currentText() + "x");
  EXPECT_EQ(FilterText(*box, utf8), "caf\xef\xbf\xbd*x");
  box->setItemText(1, "*.cpp");
  box->addItem("*.h");  // an item without bytes of its own
  EXPECT_EQ(FilterItems(*box, utf8), (std::vector<std::string>{"caf\xe9*", "*.cpp", "*.h"}));
  box->lineEdit()->setText("*.h");
  EXPECT_EQ(FilterText(*box, utf8), "*.h");
}

}  // namespace
}  // namespace trawler
