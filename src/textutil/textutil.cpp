#include "textutil/textutil.h"

#include "textutil/programclosing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

QString CutBetween(const QString &text, const QString &startMarker, const QString &endMarker)
{
    const qsizetype start = text.indexOf(startMarker);
    if (start < 0)
        return {};
    const qsizetype contentStart = start + startMarker.size();
    if (endMarker.isEmpty())
        return text.mid(contentStart);
    const qsizetype end = text.indexOf(endMarker, contentStart);
    if (end <= contentStart)
        return {};
    return text.mid(contentStart, end - contentStart);
}

namespace {
bool isControlOrBlank(QChar c)
{
    return c.unicode() <= 32;
}
} // namespace

QString TrimText(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isControlOrBlank(text.at(first)))
        ++first;
    while (last > first && isControlOrBlank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

QStringList SplitText(const QString &text, const QString &delimiter, int maxSplits)
{
    QStringList pieces;
    if (delimiter.isEmpty()) {
        pieces.append(text);
        return pieces;
    }
    qsizetype from = 0;
    int splits = 0;
    while (splits < maxSplits) {
        const qsizetype at = text.indexOf(delimiter, from);
        if (at < 0)
            break;
        pieces.append(text.mid(from, at - from));
        from = at + delimiter.size();
        ++splits;
        QCoreApplication::processEvents();
    }
    pieces.append(text.mid(from));
    return pieces;
}

bool IsDecimalText(const QString &text)
{
    if (text.isEmpty() || text.front() == u'.' || text.back() == u'.')
        return false;
    int points = 0;
    for (const QChar c : text) {
        if (c == u'.')
            ++points;
        else if (c < u'0' || c > u'9')
            return false;
    }
    return points <= 1;
}

void DelayWithMessages(int milliseconds)
{
    if (milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    ProgramClosing::runLoop(loop);
}
