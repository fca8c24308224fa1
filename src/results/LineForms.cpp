#include "results/LineForms.h"

#include <cstring>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace trawler {

namespace {

// Rows of one piece: large enough that handing it over costs little, small
// enough that the first piece is out soon.
constexpr size_t kPieceRows = 4096;

void FillTo(std::string& line, size_t& columns, size_t width) {
  if (columns < width) {
    line.append(width - columns, ' ');
    columns = width;
  }
}

// The details form of AppendLine.
void AppendDetailLine(std::string& out, const TResultList& list, const TResultRow& row, const CodePage& codePage) {
  // Widths count from the start of this line, not of `out`.
  out.append(row.Name);
  size_t columns = codePage.DisplayWidth(row.Name);
  FillTo(out, columns, 25);
  const std::string& type = list.TypeText(row);
  out.append("  ").append(type);
  columns += 2 + codePage.DisplayWidth(type);
  FillTo(out, columns, 60);

  out.append("  ");
  const size_t sizeStart = out.size();
  list.AppendText(out, row, colSize);
  const size_t sizeColumns = codePage.DisplayWidth(std::string_view(out).substr(sizeStart));
  if (sizeColumns < 13) out.insert(sizeStart, 13 - sizeColumns, ' ');

  // Past the fills the width no longer matters.
  for (int column : {colModified, colCreated, colAccessed, colAttributes, colFolder}) {
    out.append("  ");
    list.AppendText(out, row, column);
  }
}

}  // namespace

void AppendLine(std::string& out, const TResultList& list, const TResultRow& row, TLineForm form,
                const CodePage& codePage) {
  switch (form) {
    case TLineForm::Names:
      out += row.Name;
      return;
    case TLineForm::FullPaths:
      out.append(list.FolderText(row)).append(1, '/').append(row.Name);
      return;
    case TLineForm::Details:
      AppendDetailLine(out, list, row, codePage);
      return;
  }
}

std::string ListText(const TResultList& list, TLineForm form, TLineEnd end, const CodePage& codePage) {
  std::string text;
  const char* lineEnd = end == TLineEnd::CrLf ? "\r\n" : "\n";
  // Names and paths are measured first, so the text is made in one block of
  // its own size: grown by doubling, a text of a million paths would take
  // up to three times its size while it is made.
  if (form != TLineForm::Details) {
    size_t size = 0;
    for (const TResultRow& row : list.Rows) {
      size += row.Name.size() + std::strlen(lineEnd);
      if (form == TLineForm::FullPaths) size += list.FolderText(row).size() + 1;
    }
    text.reserve(size);
  }
  for (const TResultRow& row : list.Rows) {
    AppendLine(text, list, row, form, codePage);
    text.append(lineEnd);
  }
  return text;
}

namespace {

using TAppendRow = std::function<void(std::string&, const TResultRow&)>;

void AppendPiece(std::string& text, const TResultList& list, const std::vector<uint32_t>& order, size_t piece,
                 const TAppendRow& appendRow) {
  const size_t last = std::min(order.size(), (piece + 1) * kPieceRows);
  for (size_t i = piece * kPieceRows; i < last; ++i) appendRow(text, list.Rows[order[i]]);
}

}  // namespace

void FormatLines(const TResultList& list, const std::vector<uint32_t>& order, TLineForm form, char end,
                 const CodePage& codePage, unsigned threads, const std::function<bool(std::string_view)>& sink) {
  FormatRows(
      list, order,
      [&](std::string& text, const TResultRow& row) {
        AppendLine(text, list, row, form, codePage);
        text.push_back(end);
      },
      threads, sink);
}

void FormatRows(const TResultList& list, const std::vector<uint32_t>& order, const TAppendRow& appendRow,
                unsigned threads, const std::function<bool(std::string_view)>& sink) {
  const size_t pieces = (order.size() + kPieceRows - 1) / kPieceRows;
  threads = static_cast<unsigned>(std::min<size_t>(threads, pieces));
  if (threads <= 1) {
    std::string text;
    for (size_t piece = 0; piece < pieces; ++piece) {
      text.clear();
      AppendPiece(text, list, order, piece, appendRow);
      if (!sink(text)) return;
    }
    return;
  }
  // Piece p is made into slot p % slots, once the piece that held the slot
  // before has gone to the sink: what is made ahead stays within a few pieces
  // per thread.
  const size_t slots = 2 * static_cast<size_t>(threads);
  struct TSlot {
    std::string Text;
    size_t Piece = SIZE_MAX;
  };
  std::vector<TSlot> slot(slots);
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;
  size_t written = 0;
  bool stopped = false;
  auto work = [&] {
    std::string text;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stopped || next >= pieces || next < written + slots; });
      if (stopped || next >= pieces) return;
      const size_t piece = next++;
      lock.unlock();
      text.clear();
      AppendPiece(text, list, order, piece, appendRow);
      lock.lock();
      TSlot& into = slot[piece % slots];
      into.Text.swap(text);
      into.Piece = piece;
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);
  std::string text;
  for (size_t piece = 0; piece < pieces; ++piece) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      TSlot& from = slot[piece % slots];
      changed.wait(lock, [&] { return from.Piece == piece; });
      text.swap(from.Text);
      from.Piece = SIZE_MAX;
      written = piece + 1;
    }
    changed.notify_all();
    if (!sink(text)) break;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopped = true;
  }
  changed.notify_all();
  for (std::thread& worker : workers) worker.join();
}

}  // namespace trawler
