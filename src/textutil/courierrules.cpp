#include "textutil/courierrules.h"

#include "textutil/patternstarts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <optional>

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

// Numbers of no courier's form: a pattern that takes one of them takes numbers of any shape.
const QStringList &junkNumbers()
{
    static const QStringList junk{u"X"_s, u"0"_s, u"123"_s, u"."_s,
                                  u"123456789012345678901234567890"_s};
    return junk;
}

// The entry's rule, or the reason it cannot be used, from the entry alone.
QString readCourier(const QJsonObject &entry, CourierRule &rule)
{
    for (const QString &name : stringsOf(entry.value(u"names"))) {
        if (const QString trimmed = name.trimmed(); !trimmed.isEmpty())
            rule.names.append(trimmed);
    }
    rule.names.removeDuplicates();
    if (rule.names.isEmpty())
        return u"没有快递公司名称"_s;
    rule.patterns = stringsOf(entry.value(u"patterns"));
    const auto invalid = [](const QString &pattern) {
        const QRegularExpression expression(pattern);
        return expression.isValid() ? QString()
                                    : u"规则 %1 无效: %2"_s.arg(pattern, expression.errorString());
    };
    // A pattern with a closing parenthesis could close the group it is put in and still compile
    // there, so it is compiled on its own as well; any other pattern is invalid on its own only
    // where it is invalid in the group.
    for (const QString &pattern : std::as_const(rule.patterns)) {
        if (!pattern.contains(u')'))
            continue;
        if (const QString problem = invalid(pattern); !problem.isEmpty())
            return problem;
    }
    rule.anyPattern = anyOf(rule.patterns);
    if (!rule.anyPattern.isValid()) {
        for (const QString &pattern : std::as_const(rule.patterns)) {
            if (const QString problem = invalid(pattern); !problem.isEmpty())
                return problem;
        }
        return u"规则合在一起无效: %1"_s.arg(rule.anyPattern.errorString());
    }
    for (const QString &junk : junkNumbers()) {
        if (!rule.fits(junk))
            continue;
        for (const QString &pattern : std::as_const(rule.patterns)) {
            if (QRegularExpression(QRegularExpression::anchoredPattern(pattern))
                    .match(junk)
                    .hasMatch())
                return u"规则 %1 什么单号都符合, 连 %2 也符合"_s.arg(pattern, junk);
        }
    }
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

// One entry of the file and why it is refused (empty when it is used).
struct Entry
{
    CourierRule rule;
    QString problem;
    bool duplicate = false; // an earlier entry gives one of its names
};

// Refuses every entry whose patterns fit a sample of another entry: a pattern that takes numbers of
// another courier's form would let that courier's numbers pass under its name. Only the entries
// that stand on their own are compared. Returns the finder over those entries when it refused
// none of them, for the table to keep.
std::optional<CourierFinder> refuseOverlaps(QList<Entry> &entries)
{
    QList<qsizetype> standing;
    QList<CourierRule> couriers;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).problem.isEmpty()) {
            standing.append(i);
            couriers.append(entries.at(i).rule);
        }
    }
    CourierFinder finder(couriers);
    bool refused = false;
    for (qsizetype owner = 0; owner < couriers.size(); ++owner) {
        for (const QString &sample : std::as_const(couriers.at(owner).mustMatch)) {
            for (const qsizetype other : finder.fitting(couriers, NormalizeWaybill(sample))) {
                QString &problem = entries[standing.at(other)].problem;
                if (other == owner || !problem.isEmpty())
                    continue;
                problem =
                    u"规则也符合 %1 的样例 %2"_s.arg(couriers.at(owner).names.first(), sample);
                refused = true;
            }
        }
    }
    if (refused)
        return std::nullopt;
    return finder;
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
    for (qsizetype k = 0; k < couriers.size(); ++k) {
        QStringList starts;
        bool known = true;
        for (const QString &pattern : couriers.at(k).patterns) {
            const std::optional<QStringList> patternStarts = LiteralStarts(pattern);
            known = known && patternStarts.has_value();
            if (known)
                starts += *patternStarts;
        }
        if (!known) {
            m_anyStart.append(k);
            continue;
        }
        starts.removeDuplicates();
        for (const QString &start : std::as_const(starts)) {
            m_byStart[start].append(k);
            m_longestStart = std::max(m_longestStart, start.size());
        }
    }
}

QList<qsizetype> CourierFinder::fitting(const QList<CourierRule> &couriers,
                                        const QString &normalizedWaybill) const
{
    QList<qsizetype> candidates = m_anyStart;
    const qsizetype longest = std::min(m_longestStart, normalizedWaybill.size());
    for (qsizetype length = 1; length <= longest; ++length) {
        const auto filed = m_byStart.constFind(normalizedWaybill.left(length));
        if (filed != m_byStart.cend())
            candidates += *filed;
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    candidates.removeIf([&](qsizetype k) { return !couriers.at(k).fits(normalizedWaybill); });
    return candidates;
}

CourierRules CourierRules::fromJson(const QByteArray &json, const CourierRules *standIn)
{
    return parse(json, QLatin1String(fileName), standIn);
}

CourierRules CourierRules::parse(const QByteArray &json, const QString &source,
                                 const CourierRules *standIn)
{
    const QString standInNote = standIn ? u", 改用程序自带的运单号规则"_s : QString();
    const auto unusable = [&](const QString &problem) {
        CourierRules rules = standIn ? *standIn : CourierRules();
        rules.m_problems.append(problem + standInNote);
        return rules;
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        return unusable(
            u"%1 无法读取: %2 (第 %3 个字节)"_s.arg(source, error.errorString()).arg(error.offset));
    }
    const QJsonArray couriers = document.object().value(u"couriers").toArray();
    if (couriers.isEmpty())
        return unusable(u"%1 无法读取: 没有快递公司的规则"_s.arg(source));

    QList<Entry> entries;
    QSet<QString> given; // the names of the entries before
    for (const QJsonValue &value : couriers) {
        Entry &entry = entries.emplace_back();
        entry.problem = readCourier(value.toObject(), entry.rule);
        for (const QString &name : std::as_const(entry.rule.names)) {
            if (!entry.duplicate && given.contains(name)) {
                entry.duplicate = true;
                entry.problem = u"名称 %1 在前面已有规则, 这一条不用"_s.arg(name);
            }
        }
        for (const QString &name : std::as_const(entry.rule.names))
            given.insert(name);
    }
    std::optional<CourierFinder> finder = refuseOverlaps(entries);

    CourierRules rules;
    for (const Entry &entry : std::as_const(entries)) {
        if (entry.problem.isEmpty()) {
            for (const QString &name : entry.rule.names)
                rules.m_byName.insert(name, int(rules.m_couriers.size()));
            rules.m_couriers.append(entry.rule);
        }
    }
    // A refused entry stands in the table as the program's own entry of its name, where there is
    // one, under the names no entry of the file took.
    bool stoodIn = false;
    for (const Entry &entry : std::as_const(entries)) {
        if (entry.problem.isEmpty())
            continue;
        QString problem = u"%1 %2: %3"_s.arg(source, entry.rule.names.value(0), entry.problem);
        if (!entry.duplicate) {
            const CourierRule *own = nullptr;
            for (qsizetype i = 0; standIn && !own && i < entry.rule.names.size(); ++i)
                own = standIn->courier(entry.rule.names.at(i));
            if (own) {
                CourierRule replacement = *own;
                replacement.names.removeIf(
                    [&](const QString &name) { return rules.m_byName.contains(name); });
                if (!replacement.names.isEmpty()) {
                    for (const QString &name : std::as_const(replacement.names))
                        rules.m_byName.insert(name, int(rules.m_couriers.size()));
                    rules.m_couriers.append(std::move(replacement));
                    stoodIn = true;
                }
                problem += u", 改用程序自带的规则"_s;
            } else {
                problem += u", 不检查这家快递公司的运单号"_s;
            }
        }
        rules.m_problems.append(problem);
    }
    rules.m_finder = finder && !stoodIn ? std::move(*finder) : CourierFinder(rules.m_couriers);
    return rules;
}

const CourierRules &CourierRules::builtIn()
{
    static const CourierRules rules = [] {
        QFile file(u":/textutil/couriers.json"_s);
        if (!file.open(QIODevice::ReadOnly)) {
            CourierRules none;
            none.m_problems.append(u"程序自带的运单号规则无法读取"_s);
            return none;
        }
        return parse(file.readAll(), u"程序自带的 "_s + QLatin1String(fileName), nullptr);
    }();
    return rules;
}

CourierRules CourierRules::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        CourierRules rules = builtIn();
        rules.m_problems.append(
            u"%1 无法打开: %2, 改用程序自带的运单号规则"_s.arg(path, file.errorString()));
        return rules;
    }
    return parse(file.readAll(), path, &builtIn());
}

QString CourierRules::problemSummary(qsizetype lines) const
{
    QString summary = m_problems.mid(0, lines).join(u'\n');
    if (m_problems.size() > lines)
        summary += u"\n... 另有 %1 条"_s.arg(m_problems.size() - lines);
    return summary;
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
