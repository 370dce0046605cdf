#include "app/columnfitter.h"

#include "app/windowmemory.h"

#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

namespace {
// Long texts the seller reads whole: they may take the wider maximum.
const QStringList defaultWideCaptions{QStringLiteral("收货地址"), QStringLiteral("最后扫描"),
                                      QStringLiteral("说明"), QStringLiteral("标记")};

// A table draws its grid line inside each cell.
int gridWidth(const QAbstractItemView &view)
{
    const auto *table = qobject_cast<const QTableView *>(&view);
    return table && table->showGrid() ? 1 : 0;
}
} // namespace

ColumnFitter::ColumnFitter(QAbstractItemView *view, QHeaderView *header)
    : QObject(view)
    , m_view(view)
    , m_header(header)
    , m_wide(defaultWideCaptions.cbegin(), defaultWideCaptions.cend())
{
    m_fitTimer.setSingleShot(true);
    m_fitTimer.setInterval(0);
    connect(&m_fitTimer, &QTimer::timeout, this, &ColumnFitter::fitNow);
    if (QAbstractItemModel *model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &ColumnFitter::scheduleFit);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ColumnFitter::scheduleFit);
        connect(model, &QAbstractItemModel::columnsInserted, this, &ColumnFitter::scheduleFit);
        connect(model, &QAbstractItemModel::headerDataChanged, this, &ColumnFitter::scheduleFit);
    }
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (!m_fitting && m_seller)
            rememberWidth(column, width);
    });
    scheduleFit();
}

ColumnFitter *ColumnFitter::attach(QTreeView *view)
{
    return new ColumnFitter(view, view->header());
}

ColumnFitter *ColumnFitter::attach(QTableView *view)
{
    return new ColumnFitter(view, view->horizontalHeader());
}

void ColumnFitter::setWideColumns(const QStringList &captions)
{
    m_wide.unite(QSet<QString>(captions.cbegin(), captions.cend()));
    scheduleFit();
}

void ColumnFitter::fitAlso(QAbstractItemView *other)
{
    m_other = other;
    scheduleFit();
}

void ColumnFitter::scheduleFit()
{
    m_fitTimer.start();
}

void ColumnFitter::fitNow()
{
    m_fitTimer.stop();
    if (!m_view || !m_header || !m_view->model())
        return;
    const QAbstractItemModel &model = *m_view->model();
    const WindowMemory *memory = WindowMemory::active();
    const QString list = m_view->objectName();
    const QHash<QString, int> chosen =
        memory && !list.isEmpty() ? memory->columnWidths(list) : QHash<QString, int>();
    m_fitting = true;
    for (int column = 0; column < model.columnCount(); ++column) {
        if (m_header->isSectionHidden(column))
            continue;
        const QString caption = model.headerData(column, Qt::Horizontal).toString();
        if (const auto found = chosen.constFind(caption); found != chosen.cend()) {
            m_header->resizeSection(column, *found);
            continue;
        }
        int contents = std::max(m_view->sizeHintForColumn(column) + gridWidth(*m_view),
                                m_header->sectionSizeHint(column));
        if (m_other)
            contents = std::max(contents, m_other->sizeHintForColumn(column) + gridWidth(*m_other));
        const int maximum = m_wide.contains(caption) ? wideMaximumWidth : maximumWidth;
        m_header->resizeSection(column, std::min(contents, maximum));
    }
    m_fitting = false;
    growWindowToColumns();
}

void ColumnFitter::rememberWidth(int column, int width)
{
    WindowMemory *memory = WindowMemory::active();
    if (!memory || !m_view || m_view->objectName().isEmpty())
        return;
    memory->setColumnWidth(m_view->objectName(),
                           m_view->model()->headerData(column, Qt::Horizontal).toString(), width);
}

void ColumnFitter::growWindowToColumns()
{
    // Only a dialog of its own: the main window takes the screen and its lists scroll.
    auto *dialog = qobject_cast<QDialog *>(m_view->window());
    if (!dialog || !m_view->model())
        return;
    if (QLayout *layout = dialog->layout())
        layout->activate();
    int columns = 0;
    for (int column = 0; column < m_view->model()->columnCount(); ++column) {
        if (!m_header->isSectionHidden(column))
            columns += m_header->sectionSize(column);
    }
    const int scrollBar = m_view->verticalScrollBar()->sizeHint().width();
    const int missing = columns + scrollBar + 2 * m_view->frameWidth() - m_view->width();
    if (missing <= 0)
        return;
    const QScreen *screen = dialog->screen();
    const int widest =
        screen ? screen->availableGeometry().width() - 40 : dialog->width() + missing;
    const int width = std::min(dialog->width() + missing, std::max(widest, dialog->width()));
    if (width > dialog->width())
        dialog->resize(width, dialog->height());
}

int ColumnFitter::cutCells(const QAbstractItemView &view, const QHeaderView &header, int column)
{
    const QAbstractItemModel *model = view.model();
    const int width = header.sectionSize(column) - gridWidth(view);
    int cut = 0;
    const auto *table = qobject_cast<const QTableView *>(&view);
    const auto *tree = qobject_cast<const QTreeView *>(&view);
    for (int row = 0; row < model->rowCount(); ++row) {
        // The rows the view shows, whether scrolled into sight or not.
        if ((table && table->isRowHidden(row)) || (tree && tree->isRowHidden(row, {})))
            continue;
        if (view.sizeHintForIndex(model->index(row, column)).width() > width)
            ++cut;
    }
    return cut;
}

bool ColumnFitter::eventFilter(QObject *watched, QEvent *event)
{
    if (m_header && watched == m_header->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_seller = true;
            break;
        case QEvent::MouseButtonRelease:
            // After the header has handled the release: a resize it ends is the seller's too.
            QTimer::singleShot(0, this, [this] { m_seller = false; });
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
