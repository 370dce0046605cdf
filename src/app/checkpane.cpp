#include "app/checkpane.h"

#include "textutil/apperror.h"

#include <QLabel>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <QVBoxLayout>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {
const QColor markBackground(255, 224, 130);
const QColor markText(160, 0, 0);

// Writes `text` at the cursor, its differing characters marked.
void writeMarked(QTextCursor &cursor, const QString &text, const QList<bool> &differs,
                 const QTextCharFormat &plain)
{
    QTextCharFormat marked = plain;
    marked.setBackground(markBackground);
    marked.setForeground(markText);
    qsizetype start = 0;
    while (start < text.size()) {
        const bool mark = start < differs.size() && differs.at(start);
        qsizetype end = start + 1;
        while (end < text.size() && (end < differs.size() && differs.at(end)) == mark)
            ++end;
        cursor.insertText(text.mid(start, end - start), mark ? marked : plain);
        start = end;
    }
}
} // namespace

CheckPane::CheckPane(Store &store, QWidget *parent)
    : QFrame(parent)
    , m_store(store)
    , m_text(new QTextEdit(this))
{
    setObjectName(u"_CheckPane"_s);
    setFrameShape(QFrame::StyledPanel);
    auto *title = new QLabel(u"核对: 卖出订单和它对应的采购订单"_s, this);
    title->setObjectName(u"_CheckTitle"_s);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_text->setObjectName(u"_CheckText"_s);
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(title);
    layout->addWidget(m_text, 1);
    write();
}

void CheckPane::showRow(const OrderRow *row)
{
    m_shows = row != nullptr;
    m_check = {};
    if (row) {
        PurchaseReceiver purchase;
        try {
            purchase = ReadPurchaseReceiver(m_store, row->purchaseOrder, row->purchaseNick);
        } catch (const AppError &) {
            // The purchase's own receiver stays unknown; the rest of the check holds.
        }
        m_check = OrderCheck::of(*row, purchase, m_rules);
    }
    write();
}

void CheckPane::write()
{
    m_text->clear();
    QTextCursor cursor(m_text->document());
    const QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    if (!m_shows) {
        cursor.insertText(u"在已卖出的宝贝列表中选择一行: 这里并排显示卖出订单和它对应的采购订单, "
                          "不同的字会标出来."_s,
                          plain);
        return;
    }

    // The verdicts first, then the orders' own words side by side.
    const auto addLine = [&cursor, &plain, &bold](const QString &caption, const QString &text,
                                                  bool first = false) {
        if (!first)
            cursor.insertBlock();
        cursor.insertText(caption + u": "_s, bold);
        cursor.insertText(text, plain);
    };
    addLine(u"待确认"_s, m_check.holdReason.isEmpty() ? u"无"_s : m_check.holdReason, true);
    if (!m_check.confidence.isEmpty())
        addLine(u"匹配度"_s, m_check.confidence);
    addLine(u"运单核对"_s, m_check.waybillVerdict);
    if (!m_check.matched)
        addLine(u"采购订单"_s, u"没有对应的采购订单"_s);
    cursor.insertBlock();

    // Compact, for the pane beside the list: the order with its account and the company with its
    // waybill share a line.
    struct Shown
    {
        QString caption;
        QList<const CheckLine *> lines;
        bool bracketed = false; // the second line in brackets: "3700054156 (seller01)"
    };
    const auto line = [this](int index) { return &m_check.lines.at(index); };
    // The address, the longest, comes last.
    const QList<Shown> rows{{u"订单"_s, {line(0), line(1)}, true},
                            {u"物流"_s, {line(5), line(6)}},
                            {line(2)->caption, {line(2)}},
                            {line(3)->caption, {line(3)}},
                            {u"地址"_s, {line(4)}}};
    QTextTableFormat tableFormat;
    tableFormat.setBorder(0);
    tableFormat.setCellPadding(1);
    tableFormat.setCellSpacing(0);
    tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tableFormat.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 48),
                                           QTextLength(QTextLength::PercentageLength, 47),
                                           QTextLength(QTextLength::PercentageLength, 47)});
    QTextTable *table = cursor.insertTable(static_cast<int>(rows.size()) + 1, 3, tableFormat);
    QTextCharFormat heading = bold;
    heading.setForeground(QColor(48, 93, 184));
    table->cellAt(0, 1).firstCursorPosition().insertText(u"卖出订单"_s, heading);
    table->cellAt(0, 2).firstCursorPosition().insertText(u"采购订单"_s, heading);
    for (int row = 0; row < rows.size(); ++row) {
        const Shown &shown = rows.at(row);
        table->cellAt(row + 1, 0).firstCursorPosition().insertText(shown.caption, bold);
        QTextCursor sold = table->cellAt(row + 1, 1).firstCursorPosition();
        QTextCursor bought = table->cellAt(row + 1, 2).firstCursorPosition();
        for (qsizetype part = 0; part < shown.lines.size(); ++part) {
            const CheckLine &each = *shown.lines.at(part);
            const bool second = part > 0;
            for (auto [cell, text, marks] :
                 {std::tuple{&sold, each.sold, each.soldDiffers},
                  std::tuple{&bought, each.purchase, each.purchaseDiffers}}) {
                if (text.isEmpty())
                    continue;
                if (second)
                    cell->insertText(shown.bracketed ? u" ("_s : u" "_s, plain);
                writeMarked(*cell, text, marks, plain);
                if (second && shown.bracketed)
                    cell->insertText(u")"_s, plain);
            }
        }
        // Rows alternate in shade, as the lists do.
        if (row % 2 == 0) {
            for (int column = 0; column < 3; ++column) {
                QTextTableCell cell = table->cellAt(row + 1, column);
                QTextTableCellFormat format = cell.format().toTableCellFormat();
                format.setBackground(QColor(245, 247, 250));
                cell.setFormat(format);
            }
        }
    }

    m_text->moveCursor(QTextCursor::Start);
}
