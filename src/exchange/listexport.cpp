#include "exchange/listexport.h"

#include "exchange/csvformat.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>

#include <algorithm>
#include <array>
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
} // namespace

QStringList ExportLines(const QAbstractItemModel &list, ExportRecord record)
{
    // The file has the columns of its format; a column the list adds for the screen only (its
    // header answers Qt::UserRole with true) comes last and is not written.
    int columnCount = list.columnCount();
    while (columnCount > 0 &&
           list.headerData(columnCount - 1, Qt::Horizontal, Qt::UserRole).toBool())
        --columnCount;
    QStringList captions;
    for (int column = 0; column < columnCount; ++column)
        captions.append(columnCaption(list, column));

    QStringList lines{CsvHeaderLine(captions)};
    const int firstColumn = record == ExportRecord::CellsOnly ? 1 : 0;
    for (int row = 0; row < list.rowCount(); ++row) {
        QStringList values;
        for (int column = firstColumn; column < columnCount; ++column)
            values.append(cellText(list, row, column));
        lines.append(CsvRecordLine(values));
    }
    return lines;
}

RunOutcome ExportCSV(Prompts &prompts, const QAbstractItemModel &list, const QString &prefix,
                     ExportRecord record)
{
    const QString path =
        prompts.chooseFile({FileRequest::Save, QStringLiteral("导出数据"), csvSaveFilter(),
                            QStringLiteral("csv"), ExportFileName(prefix, QDate::currentDate())});
    if (path.isEmpty())
        return {};
    const QStringList lines = ExportLines(list, record);
    WriteCsvFile(path, lines);
    QString done = QStringLiteral("完成数据导出,请确认.");
    if (const int beyondGbk = FieldsBeyondGbk(lines); beyondGbk > 0)
        done += QStringLiteral("\n其中 %1 个字段含有 GBK 以外的字符(例如表情符号), "
                               "较早的表格软件可能显示不同.")
                    .arg(beyondGbk);
    return prompts.report({RunOutcome::Ending::Done, Notice::information(done)});
}

QString SelectedCellsText(const QItemSelectionModel &selection, int cell)
{
    const QAbstractItemModel &list = *selection.model();
    std::vector<int> rows;
    for (const QModelIndex &index : selection.selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    QString text;
    for (const int row : rows) {
        const QString value = cellText(list, row, cell + 1);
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
