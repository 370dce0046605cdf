#include "textutil/textutil.h"

#include "textutil/programclosing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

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

namespace {
// The character of one reference's name (between '&' and ';'), or none.
std::optional<char32_t> referencedCharacter(QStringView name)
{
    static const QHash<QString, char32_t> named{{u"amp"_s, U'&'},   {u"lt"_s, U'<'},
                                                {u"gt"_s, U'>'},    {u"quot"_s, U'"'},
                                                {u"apos"_s, U'\''}, {u"nbsp"_s, U'\u00a0'}};
    if (!name.startsWith(u'#')) {
        const auto found = named.constFind(name.toString());
        return found == named.cend() ? std::nullopt : std::optional(*found);
    }
    const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
    const QStringView digits = name.sliced(hex ? 2 : 1);
    bool ok = false;
    const uint code = digits.isEmpty() ? 0 : digits.toUInt(&ok, hex ? 16 : 10);
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return char32_t(code);
}
} // namespace

QString DecodeHtmlEntities(const QString &text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text;
    constexpr qsizetype longestName = 10; // "#x10FFFF" and the names above fit
    QString decoded;
    decoded.reserve(text.size());
    qsizetype copied = 0;
    for (; amp >= 0; amp = text.indexOf(u'&', amp + 1)) {
        const qsizetype semicolon = text.indexOf(u';', amp + 1);
        if (semicolon < 0)
            break;
        if (semicolon - amp - 1 > longestName)
            continue;
        const std::optional<char32_t> character =
            referencedCharacter(QStringView(text).sliced(amp + 1, semicolon - amp - 1));
        if (!character)
            continue;
        decoded += QStringView(text).sliced(copied, amp - copied);
        decoded += QString::fromUcs4(&*character, 1);
        copied = semicolon + 1;
        amp = semicolon;
    }
    decoded += QStringView(text).sliced(copied);
    return decoded;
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
