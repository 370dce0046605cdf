#include "exchange/listexport.h"

#include "exchange/csvformat.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {
QString csvSaveFilter()
{
    return QStringLiteral("csv 文件(*.csv)|*.csv");
}

QString columnCaption(const QAbstractItemModel &list, int column)
{
    return list.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QString cellText(const QAbstractItemModel &list, int row, int column)
{
    return list.data(list.index(row, column), Qt::DisplayRole).toString();
}

// The columns of the order lists that the import reads, in the import's field order: both order
// numbers, shipping method, company, waybill, address, receiver, mobile and telephone.
constexpr std::array templateColumns{3, 4, 8, 9, 10, 11, 12, 13, 14};

// The columns the file holds: a column the list adds for the screen only (its header answers
// Qt::UserRole with true) comes last and is not written.
int exportedColumnCount(const QAbstractItemModel &list)
{
    int columnCount = list.columnCount();
    while (columnCount > 0 &&
           list.headerData(columnCount - 1, Qt::Horizontal, Qt::UserRole).toBool())
        --columnCount;
    return columnCount;
}

QString headerLine(const QAbstractItemModel &list, int columnCount)
{
    QStringList captions;
    for (int column = 0; column < columnCount; ++column)
        captions.append(columnCaption(list, column));
    return CsvHeaderLine(captions);
}

int firstExportedColumn(ExportRecord record)
{
    return record == ExportRecord::CellsOnly ? 1 : 0;
}

// Asks for the file and writes it through `write`; false from `write`: it failed and was told.
RunOutcome exportFile(Prompts &prompts, const QString &prefix,
                      const std::function<bool(CsvFileWriter &file)> &write)
{
    const QString path =
        prompts.chooseFile({FileRequest::Save, QStringLiteral("导出数据"), csvSaveFilter(),
                            QStringLiteral("csv"), ExportFileName(prefix, QDate::currentDate())});
    if (path.isEmpty())
        return {};
    CsvFileWriter file(path);
    if (!write(file))
        return {RunOutcome::Ending::Failed, {}};
    file.commit();
    QString done = QStringLiteral("完成数据导出,请确认.");
    if (const int beyondGbk = file.fieldsBeyondGbk(); beyondGbk > 0)
        done += QStringLiteral("\n其中 %1 个字段含有 GBK 以外的字符(例如表情符号), "
                               "较早的表格软件可能显示不同.")
                    .arg(beyondGbk);
    return prompts.report({RunOutcome::Ending::Done, Notice::information(done)});
}

// The header line, then a record per row.
void forEachLine(const QAbstractItemModel &list, ExportRecord record,
                 const std::function<void(const QString &line)> &visit)
{
    const int columnCount = exportedColumnCount(list);
    visit(headerLine(list, columnCount));
    for (int row = 0; row < list.rowCount(); ++row) {
        QStringList values;
        for (int column = firstExportedColumn(record); column < columnCount; ++column)
            values.append(cellText(list, row, column));
        visit(CsvRecordLine(values));
    }
}
} // namespace

QStringList ExportLines(const QAbstractItemModel &list, ExportRecord record)
{
    QStringList lines;
    forEachLine(list, record, [&lines](const QString &line) { lines.append(line); });
    return lines;
}

RunOutcome ExportCSV(Prompts &prompts, const QAbstractItemModel &list, const QString &prefix,
                     ExportRecord record, const UnreadRecords &unread)
{
    return exportFile(prompts, prefix, [&](CsvFileWriter &file) {
        forEachLine(list, record, [&file](const QString &line) { file.writeLine(line); });
        return !unread || unread(firstExportedColumn(record), exportedColumnCount(list),
                                 [&file](const QStringList &values) {
                                     file.writeLine(CsvRecordLine(values));
                                 });
    });
}

QString SelectedCellsText(const QItemSelectionModel &selection, int cell)
{
    const QAbstractItemModel &list = *selection.model();
    std::vector<int> rows;
    // A row comes up once for each of its selected cells, in no promised order.
    for (const QModelIndex &index : selection.selectedIndexes())
        rows.push_back(index.row());
    // unique drops only neighbouring duplicates, so the sort must come first: 3, 1, 3 becomes 1,
    // 3, 3 and then 1, 3.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    QString text;
    for (const int row : rows) {
        const QString value = cellText(list, row, cell + 1);
        // Tests the text gathered so far, not the row's position: "", "A", "", "B" gives A, an
        // empty line, then B.
        if (text.isEmpty())
            text = value;
        else
            text += QStringLiteral("\r\n") + value;
    }
    return text;
}

void CopySelectedCells(const QItemSelectionModel &selection, int cell)
{
    const QString text = SelectedCellsText(selection, cell);
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

QString TemplateLine(const QAbstractItemModel &list)
{
    QStringList captions;
    for (const int column : templateColumns)
        captions.append(columnCaption(list, column));
    // Unlike CsvHeaderLine, this keeps the place of an empty leading caption, so the line always
    // has nine fields, as the import matches them by position.
    return CsvRecordLine(captions);
}

RunOutcome DownloadTemplate(Prompts &prompts, const QAbstractItemModel &list)
{
    const QString path =
        prompts.chooseFile({FileRequest::Save, QStringLiteral("下载导入模版"), csvSaveFilter(),
                            QStringLiteral("csv"), QStringLiteral("导入模版.csv")});
    if (path.isEmpty())
        return {};
    WriteCsvFile(path, {TemplateLine(list)});
    return prompts.report({RunOutcome::Ending::Done,
                           Notice::information(QStringLiteral("完成下载导入模版，请确认."))});
}
