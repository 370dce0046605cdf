#include "store/sqltext.h"

#include "textutil/apperror.h"
#include "textutil/textutil.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString SqlQuote(const QString &text)
{
    QString quoted = text;
    return quoted.replace(u'\'', u"''"_s);
}

QStringList SqlValueLists(const QStringList &values, qsizetype perList)
{
    QStringList lists;
    for (qsizetype start = 0; start < values.size(); start += perList) {
        QStringList quoted;
        for (const QString &value : values.mid(start, perList))
            quoted.append(u'\'' + SqlQuote(value) + u'\'');
        lists.append(quoted.join(u','));
    }
    return lists;
}

QString LikeContaining(const QString &keyword)
{
    QString escaped = keyword;
    return u'%' + escaped.replace(u'\\', u"\\\\"_s) + u'%';
}

QString Placeholders(qsizetype count)
{
    QString text = u"?,"_s.repeated(count);
    text.chop(1);
    return text;
}

QString DateTimeText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    const QDate date = value.date();
    const QTime time = value.time();
    if (date.year() < 0 || date.year() > 9999)
        return value.toString(u"yyyy-MM-dd HH:mm:ss"_s);
    // Built by hand: the list refresh formats two date-times for each of many thousand rows.
    QString text(19, Qt::Uninitialized);
    QChar *out = text.data();
    const auto put = [&out](int number, int digits, char16_t separator) {
        for (int i = digits - 1; i >= 0; --i, number /= 10)
            out[i] = QChar(u'0' + number % 10);
        out += digits;
        if (separator)
            *out++ = QChar(separator);
    };
    put(date.year(), 4, u'-');
    put(date.month(), 2, u'-');
    put(date.day(), 2, u' ');
    put(time.hour(), 2, u':');
    put(time.minute(), 2, u':');
    put(time.second(), 2, 0);
    return text;
}

std::optional<QString> StoredDateTime(const QString &text)
{
    const QString trimmed = TrimText(text);
    if (trimmed.isEmpty())
        return std::nullopt;

    static const QRegularExpression form(
        uR"(^(\d{4})([-/])(\d{1,2})\2(\d{1,2})(?:[ \t]+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"_s);
    const QRegularExpressionMatch match = form.match(trimmed);
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date = match.hasMatch() ? QDate(number(1), number(3), number(4)) : QDate();
    const QTime time = match.hasMatch() ? QTime(number(5), number(6), number(7)) : QTime();
    if (!date.isValid() || !time.isValid())
        throw AppError(text + u";'"_s + trimmed + u"' 不是有效的日期时间"_s);
    return date.toString(u"yyyy-MM-dd"_s) + u' ' + time.toString(u"HH:mm:ss"_s);
}

QString SqlDateTime(const QString &text)
{
    const std::optional<QString> stored = StoredDateTime(text);
    return stored ? u'\'' + *stored + u'\'' : u"null"_s;
}
