#include "sqltext.h"

#include "apperror.h"
#include "textutil.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString SqlQuote(const QString &text)
{
    QString quoted = text;
    return quoted.replace(u'\'', u"''"_s);
}

QString DateTimeText(const QDateTime &value)
{
    return value.isValid() ? value.toString(u"yyyy-MM-dd HH:mm:ss"_s) : QString();
}

QString SqlDateTime(const QString &text)
{
    const QString trimmed = TrimText(text);
    if (trimmed.isEmpty())
        return u"null"_s;

    static const QRegularExpression form(
        uR"(^(\d{4})([-/])(\d{1,2})\2(\d{1,2})(?:[ \t]+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"_s);
    const QRegularExpressionMatch match = form.match(trimmed);
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date = match.hasMatch() ? QDate(number(1), number(3), number(4)) : QDate();
    const QTime time = match.hasMatch() ? QTime(number(5), number(6), number(7)) : QTime();
    if (!date.isValid() || !time.isValid())
        throw AppError(text + u";'"_s + trimmed + u"' 不是有效的日期时间"_s);
    return u'\'' + date.toString(u"yyyy-MM-dd"_s) + u' ' + time.toString(u"HH:mm:ss"_s) + u'\'';
}
