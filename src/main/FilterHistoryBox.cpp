/*
 * Keeps filter strings byte-exact in a combo box that can only show decoded text. SetFilterItems
 * stores the bytes with each item, and those of the edit text as a property of the box.
 * FilterItems and FilterText give these bytes back where decoding them again still yields the text
 * on display, and encode the text otherwise. The readers therefore need the same code page the box
 * was filled with.
 */
#include "main/FilterHistoryBox.h"

#include <QByteArray>
#include <QComboBox>
#include <QVariant>

namespace trawler {

namespace {

// The item's bytes while its text is the display of them.
bool ItemBytes(const QComboBox& box, int index, const CodePage& codePage, std::string& bytes) {
  const QVariant data = box.itemData(index);
  // An item added without bytes, such as one holding typed text, has no byte array here and is
  // left to the caller's fallback.
  if (data.typeId() != QMetaType::QByteArray) return false;
  const QByteArray raw = data.toByteArray();
  const std::string_view view(raw.constData(), static_cast<size_t>(raw.size()));
  if (codePage.ToQString(view) != box.itemText(index)) return false;
  bytes.assign(view);
  return true;
}

std::string ItemOrText(const QComboBox& box, int index, const CodePage& codePage) {
  std::string bytes;
  if (ItemBytes(box, index, codePage, bytes)) return bytes;
  return codePage.FromQString(box.itemText(index));
}

}  // namespace

// The bytes of the text last set, beside the box's items.
constexpr char kTextBytes[] = "trawlerFilterTextBytes";

void SetFilterItems(QComboBox& box, const std::vector<std::string>& items, const std::string& text,
                    const CodePage& codePage) {
  box.clear();
  for (const std::string& item : items)
    box.addItem(codePage.ToQString(item), QByteArray(item.data(), static_cast<qsizetype>(item.size())));
  // Adding the first item made it current; the text is that item only when
  // it has its bytes.
  if (!items.empty() && items.front() != text) box.setCurrentIndex(-1);
  box.setProperty(kTextBytes, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  box.setEditText(codePage.ToQString(text));
}

std::vector<std::string> FilterItems(const QComboBox& box, const CodePage& codePage) {
  std::vector<std::string> items;
  items.reserve(static_cast<size_t>(box.count()));
  for (int i = 0; i < box.count(); ++i) items.push_back(ItemOrText(box, i, codePage));
  return items;
}

std::string FilterText(const QComboBox& box, const CodePage& codePage) {
  const QString text = box.currentText();
  std::string bytes;
  const int current = box.currentIndex();
  // The current index can stay on an item while the user edits the text, so the item's text is
  // compared before its bytes are used.
  if (current >= 0 && box.itemText(current) == text && ItemBytes(box, current, codePage, bytes)) return bytes;
  const QByteArray set = box.property(kTextBytes).toByteArray();
  const std::string_view view(set.constData(), static_cast<size_t>(set.size()));
  if (!set.isNull() && codePage.ToQString(view) == text) return std::string(view);
  // Different bytes can show the same text, as 0x80 and 0x81 both do in UTF-8; the first match
  // wins.
  for (int i = 0; i < box.count(); ++i)
    if (i != current && box.itemText(i) == text && ItemBytes(box, i, codePage, bytes)) return bytes;
  return codePage.FromQString(text);
}

}  // namespace trawler
