#pragma once

#include "base/prompts.h"

#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemModel;
class QItemSelectionModel;

// Taking a list's rows out of the program: a CSV file of the whole list, one column of the
// highlighted rows on the clipboard, and the template of the order import. A list is a model whose
// column 0 is the row's caption and whose column k + 1 shows its cell (sub-item) k.

// Which columns a record holds. The order lists leave out their caption (the row's origin); the
// logistics company list writes its caption, the company code, as the first field.
enum class ExportRecord { CellsOnly, CaptionAndCells };

// The file's lines: the header of every column caption (leading empty ones left out), then one
// record per row in list order, whatever its tick or highlight. Trailing columns whose header
// answers Qt::UserRole with true show on screen only and are left out.
[[nodiscard]] QStringList ExportLines(const QAbstractItemModel &list,
                                      ExportRecord record = ExportRecord::CellsOnly);

// The records of the rows after those a list holds, for a list read from the store a page at a
// time: `write` takes each row's values of the columns from `firstColumn` to `columnCount` - 1, as
// the list would show them. False when they could not all be read (the failure was told).
using UnreadRecords = std::function<bool(int firstColumn, int columnCount,
                                         const std::function<void(const QStringList &)> &write)>;

// Asks for a file, proposing prefix + "csv" + today's date, writes the list and tells the operator,
// with the number of fields that older spreadsheet programs may show differently (FieldsBeyondGbk).
// The rows of `unread` follow the list's own, streamed to the file. Done once written; NotStarted
// when the operator cancels the dialog; Failed, and the file left as it was, when `unread` failed.
// Raises AppError when the file cannot be written; nothing is told then.
RunOutcome ExportCSV(Prompts &prompts, const QAbstractItemModel &list, const QString &prefix,
                     ExportRecord record = ExportRecord::CellsOnly,
                     const UnreadRecords &unread = {});

// The value of `cell` (-1 for the caption) in each highlighted row, in list order, joined by CR LF;
// empty values are left out before the first non-empty one and kept as empty lines after it.
[[nodiscard]] QString SelectedCellsText(const QItemSelectionModel &selection, int cell);

// Puts SelectedCellsText on the clipboard as plain text; an empty text leaves the clipboard as it
// was.
void CopySelectedCells(const QItemSelectionModel &selection, int cell);

// The template's one line: the order list's captions of the nine columns the import reads.
[[nodiscard]] QString TemplateLine(const QAbstractItemModel &list);

// Asks for a file, proposing "导入模版.csv", and writes the template. NotStarted when the operator
// cancels. Raises AppError when the file cannot be written.
RunOutcome DownloadTemplate(Prompts &prompts, const QAbstractItemModel &list);
