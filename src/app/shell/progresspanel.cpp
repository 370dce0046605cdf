#include "progresspanel.h"

ProgressPanel::ProgressPanel(QObject *parent)
    : QObject(parent)
    , m_caption(QStringLiteral("正在处理中..."))
{}

void ProgressPanel::ShowProcessPanel(int side)
{
    if (side == BoughtPane || side == SoldPane)
        emit placementRequested(side);
}

void ProgressPanel::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(m_caption);
}

void ProgressPanel::show()
{
    if (m_visible)
        return;
    m_visible = true;
    emit visibilityChanged(true);
}

void ProgressPanel::hide()
{
    if (!m_visible)
        return;
    m_visible = false;
    emit visibilityChanged(false);
}

void ProgressPanel::cancel()
{
    hide();
    m_cancelRequested = true;
    emit cancelled();
}
