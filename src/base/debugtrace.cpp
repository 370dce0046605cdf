#include "base/debugtrace.h"

DebugTrace::DebugTrace(QObject *parent)
    : QObject(parent)
    , m_lines{QStringLiteral("_Debug")}
{}

void DebugTrace::addLine(const QString &line)
{
    m_lines.append(line);
    emit lineAdded(line);
}

void DebugTrace::addLineIfVisible(const QString &line)
{
    if (m_visible)
        addLine(line);
}

void DebugTrace::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibilityChanged(visible);
}

void DebugTrace::setDetailTicked(bool ticked)
{
    if (ticked == m_detailTicked)
        return;
    m_detailTicked = ticked;
    emit detailTickedChanged(ticked);
}
