#include "base/progresspanel.h"

#include "textutil/programclosing.h"

#include <cmath>

namespace {
int roundHalfToEven(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5)
        return static_cast<int>(lower) + 1;
    if (fraction < 0.5)
        return static_cast<int>(lower);
    return std::fmod(lower, 2.0) == 0.0 ? static_cast<int>(lower) : static_cast<int>(lower) + 1;
}
} // namespace

ProgressPanel::ProgressPanel(QObject *parent)
    : QObject(parent)
    , m_caption(QStringLiteral("正在处理中..."))
{}

void ProgressPanel::ShowProcessPanel(Side side)
{
    if (side == Side::Bought || side == Side::Sold)
        emit placementRequested(side);
}

QPoint ProgressPanel::placementOver(const QRect &pane, int panelWidth)
{
    const int top = roundHalfToEven(pane.height() / 2.0) + pane.top() - 10;
    const int left = roundHalfToEven(pane.width() / 2.0 - panelWidth / 2.0);
    return {left, top};
}

void ProgressPanel::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(m_caption);
}

bool ProgressPanel::cancelRequested() const
{
    return m_cancelRequested || ProgramClosing::isClosing();
}

void ProgressPanel::show()
{
    setFinished(false);
    if (m_visible)
        return;
    m_visible = true;
    emit visibilityChanged(true);
}

void ProgressPanel::hide()
{
    setFinished(false);
    if (!m_visible)
        return;
    m_visible = false;
    emit visibilityChanged(false);
}

void ProgressPanel::finish(const QString &caption)
{
    setCaption(caption);
    setFinished(m_visible);
}

void ProgressPanel::setFinished(bool finished)
{
    if (finished == m_finished)
        return;
    m_finished = finished;
    emit finishedChanged(finished);
}

void ProgressPanel::cancel()
{
    hide();
    m_cancelRequested = true;
    emit cancelled();
}

void ProgressPanel::setRunUnderWay(const QString &name, bool underWay)
{
    if (underWay)
        m_runs.try_emplace(name, name);
    else
        m_runs.erase(name);
}
