#include "app/processpanelwidget.h"

#include "base/progresspanel.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {
// The panel's layout: the animation at the left, the text beside it, the button below at the
// right. The text is at least as large as the panel's designed one.
constexpr int margin = 14;
constexpr int captionLeft = 60;
constexpr int rightMargin = 32;
constexpr int minCaptionWidth = 278;
constexpr int minCaptionHeight = 34;
constexpr int buttonWidth = 75;
constexpr int buttonHeight = 25;
constexpr int buttonRight = 15;
constexpr int bottomMargin = 11;
// Kept clear between the panel and the edges of the window that holds it.
constexpr int windowMargin = 20;
} // namespace

ProcessPanelWidget::ProcessPanelWidget(ProgressPanel &panel, QWidget *parent)
    : QFrame(parent)
    , m_caption(new QLabel(panel.caption(), this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this))
    , m_animation(new BusyAnimation(this))
{
    setObjectName(QStringLiteral("_ProcessPanel"));
    setFrameShape(QFrame::Box);
    setStyleSheet(QStringLiteral("#_ProcessPanel { background: white; border: 1px solid gray; }"));

    m_animation->setGeometry(margin, margin, 32, 32);
    m_caption->setObjectName(QStringLiteral("_lblCaption"));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_cancel->setObjectName(QStringLiteral("_Cancel"));
    fitCaption();

    connect(&panel, &ProgressPanel::captionChanged, this, [this](const QString &caption) {
        m_caption->setText(caption);
        fitCaption();
    });
    connect(&panel, &ProgressPanel::finishedChanged, this, [this](bool finished) {
        m_animation->setVisible(!finished);
        m_cancel->setText(finished ? QStringLiteral("关闭") : QStringLiteral("取消"));
    });
    connect(&panel, &ProgressPanel::visibilityChanged, this, [this](bool visible) {
        setVisible(visible);
        if (visible) {
            fitCaption();
            raise();
        }
    });
    m_animation->setVisible(!panel.isFinished());
    setVisible(panel.isVisible());
}

ProcessPanelWidget *ProcessPanelWidget::overWindow(ProgressPanel &panel, QWidget *window)
{
    auto *widget = new ProcessPanelWidget(panel, window);
    widget->m_centred = true;
    window->installEventFilter(widget);
    connect(widget, &ProcessPanelWidget::resized, widget, &ProcessPanelWidget::centreInParent);
    widget->centreInParent();
    return widget;
}

bool ProcessPanelWidget::showsAnimation() const
{
    return m_animation->isVisibleTo(this);
}

bool ProcessPanelWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (m_centred && watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        fitCaption();
        centreInParent();
    }
    return QFrame::eventFilter(watched, event);
}

void ProcessPanelWidget::fitCaption()
{
    // Each line of the text as wide as it needs, within the window; longer ones wrap.
    const QWidget *window = parentWidget();
    const int widest = window ? std::max(minCaptionWidth, window->width() - 2 * windowMargin -
                                                              captionLeft - rightMargin)
                              : minCaptionWidth;
    int needed = 0;
    const QFontMetrics metrics = m_caption->fontMetrics();
    for (QString line : m_caption->text().split(u'\n')) {
        line.remove(u'\r');
        needed = std::max(needed, metrics.horizontalAdvance(line));
    }
    const int width = std::clamp(needed + 2 * m_caption->margin() + 1, minCaptionWidth, widest);
    const int height = std::max(minCaptionHeight, m_caption->heightForWidth(width));
    m_caption->setGeometry(captionLeft, margin, width, height);
    const int panelWidth = captionLeft + width + rightMargin;
    const int buttonTop = margin + height + margin;
    m_cancel->setGeometry(panelWidth - buttonRight - buttonWidth, buttonTop, buttonWidth,
                          buttonHeight);
    const QSize size(panelWidth, buttonTop + buttonHeight + bottomMargin);
    if (size == this->size() && minimumSize() == size)
        return;
    setFixedSize(size);
    emit resized();
}

void ProcessPanelWidget::centreInParent()
{
    if (const QWidget *window = parentWidget())
        move((window->width() - width()) / 2, (window->height() - height()) / 2);
}
BusyAnimation::BusyAnimation(QWidget *parent)
    : QWidget(parent)
{
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyAnimation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(48, 93, 184), 4, Qt::SolidLine, Qt::RoundCap));
    // drawArc angles are in sixteenths of a degree.
    painter.drawArc(rect().adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
}

void BusyAnimation::showEvent(QShowEvent *)
{
    m_timer.start();
}

void BusyAnimation::hideEvent(QHideEvent *)
{
    m_timer.stop();
}
