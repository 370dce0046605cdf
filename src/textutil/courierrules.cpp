#include "textutil/courierrules.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isPlainWaybillChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
}

QStringList stringsOf(const QJsonValue &value)
{
    QStringList strings;
    for (const QJsonValue &item : value.toArray())
        strings.append(item.toString());
    return strings;
}

// One anchored expression that matches what any of `patterns` matches as a whole; compiled now.
QRegularExpression anyOf(const QStringList &patterns)
{
    QStringList groups;
    for (const QString &pattern : patterns)
        groups.append(u"(?:"_s + pattern + u')');
    QRegularExpression expression(QRegularExpression::anchoredPattern(groups.join(u'|')));
    expression.optimize();
    return expression;
}

// The entry's rule, or the reason it cannot be used.
QString readCourier(const QJsonObject &entry, CourierRule &rule)
{
    rule.names = stringsOf(entry.value(u"names"));
    rule.names.removeAll(QString());
    if (rule.names.isEmpty())
        return u"没有快递公司名称"_s;
    rule.patterns = stringsOf(entry.value(u"patterns"));
    for (const QString &pattern : std::as_const(rule.patterns)) {
        if (const QRegularExpression expression(pattern); !expression.isValid())
            return u"规则 %1 无效: %2"_s.arg(pattern, expression.errorString());
    }
    rule.anyPattern = anyOf(rule.patterns);
    rule.mustMatch = stringsOf(entry.value(u"mustMatch"));
    rule.mustNotMatch = stringsOf(entry.value(u"mustNotMatch"));
    for (const QString &sample : std::as_const(rule.mustMatch)) {
        if (!rule.fits(NormalizeWaybill(sample)))
            return u"样例 %1 不符合规则"_s.arg(sample);
    }
    for (const QString &sample : std::as_const(rule.mustNotMatch)) {
        if (rule.fits(NormalizeWaybill(sample)))
            return u"样例 %1 不应符合规则"_s.arg(sample);
    }
    return {};
}

} // namespace

QString NormalizeWaybill(const QString &waybill)
{
    // Most waybills are typed plainly already: no copy for them.
    if (std::all_of(waybill.cbegin(), waybill.cend(), isPlainWaybillChar))
        return waybill;
    const QString folded = waybill.normalized(QString::NormalizationForm_KC);
    QString result;
    result.reserve(folded.size());
    for (const QChar c : folded) {
        if (c.isSpace() || c.category() == QChar::Punctuation_Dash)
            continue;
        result.append(c.toUpper());
    }
    return result;
}

bool CourierRule::fits(const QString &normalizedWaybill) const
{
    return !patterns.isEmpty() && anyPattern.match(normalizedWaybill).hasMatch();
}

CourierFinder::CourierFinder(const QList<CourierRule> &couriers)
{
    // Well inside what one expression may hold once compiled.
    constexpr qsizetype runCouriers = 128;
    constexpr qsizetype runPatternLength = 4096;
    for (qsizetype begin = 0; begin < couriers.size();) {
        qsizetype end = begin;
        qsizetype length = 0;
        while (end < couriers.size() && end - begin < runCouriers &&
               (end == begin || length < runPatternLength))
            length += couriers.at(end++).anyPattern.pattern().size();
        m_runs.append({begin, end, directionOf(couriers, begin, end, false),
                       directionOf(couriers, begin, end, true)});
        begin = end;
    }
}

CourierFinder::Direction CourierFinder::directionOf(const QList<CourierRule> &couriers,
                                                    qsizetype begin, qsizetype end, bool reversed)
{
    Direction direction;
    QString alternatives;
    int group = 1;
    for (qsizetype k = 0; k < end - begin; ++k) {
        const CourierRule &courier = couriers.at(reversed ? end - 1 - k : begin + k);
        if (k > 0)
            alternatives += u'|';
        // A courier without patterns fits nothing.
        const bool fitsNothing = courier.patterns.isEmpty();
        alternatives += u'(' + (fitsNothing ? u"(?!)"_s : courier.anyPattern.pattern()) + u')';
        direction.firstGroups.append(group);
        group += 1 + (fitsNothing ? 0 : courier.anyPattern.captureCount());
    }
    direction.expression.setPattern(QRegularExpression::anchoredPattern(alternatives));
    direction.expression.optimize();
    return direction;
}

qsizetype CourierFinder::firstFitting(const Run &run, const QList<CourierRule> &couriers,
                                      const QString &normalizedWaybill, bool reversed)
{
    const auto positionOf = [&](qsizetype k) { return reversed ? run.end - 1 - k : run.begin + k; };
    const Direction &direction = reversed ? run.backward : run.forward;
    if (direction.expression.isValid()) {
        const QRegularExpressionMatch match = direction.expression.match(normalizedWaybill);
        if (!match.hasMatch())
            return -1;
        // The alternative that matched holds the last group that took part: its courier's own
        // group or one inside its patterns.
        const auto after =
            std::upper_bound(direction.firstGroups.cbegin(), direction.firstGroups.cend(),
                             match.lastCapturedIndex());
        const qsizetype k = std::distance(direction.firstGroups.cbegin(), after) - 1;
        if (k >= 0 && couriers.at(positionOf(k)).fits(normalizedWaybill))
            return positionOf(k);
    }
    // Patterns that cannot stand together in one expression (the same group name in two
    // couriers, say) are tried one by one.
    for (qsizetype k = 0; k < run.end - run.begin; ++k) {
        if (couriers.at(positionOf(k)).fits(normalizedWaybill))
            return positionOf(k);
    }
    return -1;
}

QList<qsizetype> CourierFinder::fitting(const QList<CourierRule> &couriers,
                                        const QString &normalizedWaybill) const
{
    QList<qsizetype> found;
    for (const Run &run : m_runs) {
        const qsizetype first = firstFitting(run, couriers, normalizedWaybill, false);
        if (first < 0)
            continue;
        const qsizetype last =
            std::max(first, firstFitting(run, couriers, normalizedWaybill, true));
        found.append(first);
        for (qsizetype k = first + 1; k < last; ++k) {
            if (couriers.at(k).fits(normalizedWaybill))
                found.append(k);
        }
        if (last > first)
            found.append(last);
    }
    return found;
}

CourierRules CourierRules::fromJson(const QByteArray &json)
{
    CourierRules rules;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        rules.m_problems.append(
            u"%1 无法读取: %2"_s.arg(QLatin1String(fileName), error.errorString()));
        return rules;
    }
    for (const QJsonValue &value : document.object().value(u"couriers").toArray()) {
        CourierRule rule;
        if (const QString problem = readCourier(value.toObject(), rule); !problem.isEmpty()) {
            rules.m_problems.append(
                u"%1 %2: %3"_s.arg(QLatin1String(fileName), rule.names.value(0), problem));
            continue;
        }
        for (const QString &name : std::as_const(rule.names))
            rules.m_byName.insert(name.trimmed(), int(rules.m_couriers.size()));
        rules.m_couriers.append(std::move(rule));
    }
    rules.m_finder = CourierFinder(rules.m_couriers);
    return rules;
}

CourierRules CourierRules::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        CourierRules rules;
        rules.m_problems.append(u"运单号规则文件 %1 无法打开: %2"_s.arg(path, file.errorString()));
        return rules;
    }
    return fromJson(file.readAll());
}

const CourierRule *CourierRules::courier(const QString &company) const
{
    const auto found = m_byName.constFind(company.trimmed());
    return found == m_byName.cend() ? nullptr : &m_couriers.at(*found);
}

int CourierRules::ruleCount(const QString &company) const
{
    const CourierRule *rule = courier(company);
    return rule ? int(rule->patterns.size()) : 0;
}

WaybillCheck CourierRules::check(const QString &company, const QString &waybill) const
{
    WaybillCheck result;
    result.waybill = NormalizeWaybill(waybill);
    const CourierRule *rule = courier(company);
    if (!rule || rule->patterns.isEmpty() || result.waybill.isEmpty())
        return result;
    if (rule->fits(result.waybill)) {
        result.verdict = WaybillCheck::Verdict::Fits;
        return result;
    }
    result.verdict = WaybillCheck::Verdict::Mismatch;
    result.lookAlikes = couriersFitting(result.waybill);
    return result;
}

QStringList CourierRules::couriersFitting(const QString &normalizedWaybill) const
{
    QStringList names;
    for (const qsizetype k : m_finder.fitting(m_couriers, normalizedWaybill))
        names.append(m_couriers.at(k).names.first());
    return names;
}

QString CourierRules::describe(const QString &company, const QString &waybill) const
{
    const WaybillCheck result = check(company, waybill);
    if (result.waybill.isEmpty())
        return u"请输入运单号"_s;
    switch (result.verdict) {
    case WaybillCheck::Verdict::Fits:
        return u"%1: 符合 %2 的规则"_s.arg(result.waybill, courier(company)->names.first());
    case WaybillCheck::Verdict::Mismatch:
        return result.waybill + u": "_s + mismatchText(result.lookAlikes);
    case WaybillCheck::Verdict::NotChecked:
        break;
    }
    const QStringList fitting = couriersFitting(result.waybill);
    if (fitting.isEmpty())
        return result.waybill + u": 不符合任何快递公司的规则"_s;
    return u"%1: 像是 %2 的单号"_s.arg(result.waybill, fitting.join(u'、'));
}

QString CourierRules::mismatchText(const QStringList &lookAlikes)
{
    QString text = u"运单号与快递公司不符"_s;
    if (!lookAlikes.isEmpty())
        text += u", 像是 "_s + lookAlikes.join(u'、') + u" 的单号"_s;
    return text;
}
