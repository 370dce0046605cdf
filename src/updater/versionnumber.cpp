#include "updater/versionnumber.h"

#include "updater/updatefiles.h"

#include <QFile>

std::optional<VersionNumber> VersionNumber::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    VersionNumber version;
    for (const QString &part : trimmed.split(u'.')) {
        if (part.isEmpty())
            return std::nullopt;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        // Numbers of any length compare correctly as digit strings without leading zeros.
        qsizetype firstSignificant = 0;
        while (firstSignificant < part.size() - 1 && part.at(firstSignificant) == u'0')
            ++firstSignificant;
        version.m_parts.append(part.sliced(firstSignificant));
    }
    return version;
}

std::strong_ordering VersionNumber::operator<=>(const VersionNumber &other) const
{
    const qsizetype count = std::max(m_parts.size(), other.m_parts.size());
    const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < count; ++i) {
        const QString &mine = i < m_parts.size() ? m_parts.at(i) : zero;
        const QString &theirs = i < other.m_parts.size() ? other.m_parts.at(i) : zero;
        if (mine.size() != theirs.size())
            return mine.size() <=> theirs.size();
        const int order = QString::compare(mine, theirs);
        if (order != 0)
            return order <=> 0;
    }
    return std::strong_ordering::equal;
}

QString ReadFileVersionText(const QString &executablePath)
{
    QFile file(executablePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("0");
    const QByteArray bytes = file.readAll();
    const QByteArrayView marker(UpdateFiles::versionMarker);
    for (qsizetype at = bytes.indexOf(marker); at >= 0; at = bytes.indexOf(marker, at + 1)) {
        qsizetype end = at + marker.size();
        while (end < bytes.size() &&
               ((bytes.at(end) >= '0' && bytes.at(end) <= '9') || bytes.at(end) == '.'))
            ++end;
        const QString text =
            QString::fromLatin1(bytes.mid(at + marker.size(), end - at - marker.size()));
        if (VersionNumber::parse(text))
            return text;
    }
    return QStringLiteral("0");
}
