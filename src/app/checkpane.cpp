#include "app/checkpane.h"

#include "textutil/apperror.h"

#include <QLabel>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <QVBoxLayout>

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

    QTextTableFormat tableFormat;
    tableFormat.setBorder(0.5);
    tableFormat.setCellPadding(2);
    tableFormat.setCellSpacing(0);
    tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tableFormat.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 56),
                                           QTextLength(QTextLength::PercentageLength, 45),
                                           QTextLength(QTextLength::PercentageLength, 45)});
    QTextTable *table =
        cursor.insertTable(static_cast<int>(m_check.lines.size()) + 1, 3, tableFormat);
    table->cellAt(0, 1).firstCursorPosition().insertText(u"卖出订单"_s, bold);
    table->cellAt(0, 2).firstCursorPosition().insertText(u"采购订单"_s, bold);
    for (int index = 0; index < m_check.lines.size(); ++index) {
        const CheckLine &line = m_check.lines.at(index);
        table->cellAt(index + 1, 0).firstCursorPosition().insertText(line.caption, bold);
        QTextCursor sold = table->cellAt(index + 1, 1).firstCursorPosition();
        writeMarked(sold, line.sold, line.soldDiffers, plain);
        QTextCursor bought = table->cellAt(index + 1, 2).firstCursorPosition();
        writeMarked(bought, line.purchase, line.purchaseDiffers, plain);
    }

    cursor.movePosition(QTextCursor::End);
    const auto addLine = [&cursor, &plain, &bold](const QString &caption, const QString &text) {
        cursor.insertBlock();
        cursor.insertText(caption + u": "_s, bold);
        cursor.insertText(text, plain);
    };
    if (!m_check.matched)
        addLine(u"采购订单"_s, u"没有对应的采购订单"_s);
    addLine(u"运单核对"_s, m_check.waybillVerdict);
    addLine(u"待确认"_s, m_check.holdReason.isEmpty() ? u"无"_s : m_check.holdReason);
    if (!m_check.confidence.isEmpty())
        addLine(u"匹配度"_s, m_check.confidence);
    m_text->moveCursor(QTextCursor::Start);
}
