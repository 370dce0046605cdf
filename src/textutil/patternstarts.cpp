#include "textutil/patternstarts.h"

#include <QStringView>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype mostStarts = 64;
constexpr int largestClass = 36;

// A start of the strings a part of a pattern matches; `whole` when that part matches exactly it.
struct Start
{
    QString text;
    bool whole = true;
};
using Starts = QList<Start>;

Starts noLongerWhole(Starts starts)
{
    for (Start &start : starts)
        start.whole = false;
    return starts;
}

Starts digits()
{
    Starts starts;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        starts.append({QString(QChar(digit)), true});
    return starts;
}

bool isEscapedLiteral(QChar c)
{
    return c.unicode() < 128 && !c.isLetterOrNumber() && !c.isSpace();
}

// The characters of the class that opens at `open`, and where it ends; none when it is negated,
// too large or holds anything but characters, ranges, \d and escaped punctuation.
std::optional<Starts> classAt(QStringView pattern, qsizetype open, qsizetype *end)
{
    QString characters;
    qsizetype i = open + 1;
    if (i < pattern.size() && pattern[i] == u'^')
        return std::nullopt;
    for (bool first = true; i < pattern.size(); first = false) {
        const QChar c = pattern[i];
        if (c == u']' && !first) {
            *end = i + 1;
            Starts starts;
            for (const QChar member : std::as_const(characters))
                starts.append({QString(member), true});
            return starts;
        }
        if (c == u'[')
            return std::nullopt;
        if (c == u'\\') {
            if (i + 1 >= pattern.size())
                return std::nullopt;
            const QChar escaped = pattern[i + 1];
            if (escaped == u'd')
                characters += u"0123456789"_s;
            else if (isEscapedLiteral(escaped))
                characters += escaped;
            else
                return std::nullopt;
            i += 2;
        } else if (i + 2 < pattern.size() && pattern[i + 1] == u'-' && pattern[i + 2] != u']') {
            const QChar last = pattern[i + 2];
            if (last == u'\\' || last == u'[' || last < c ||
                last.unicode() - c.unicode() >= largestClass)
                return std::nullopt;
            for (char16_t member = c.unicode(); member <= last.unicode(); ++member)
                characters += QChar(member);
            i += 3;
        } else {
            characters += c;
            ++i;
        }
        if (characters.size() > largestClass)
            return std::nullopt;
    }
    return std::nullopt;
}

// Where the group that opens at `open` ends (past its parenthesis); -1 when it does not.
qsizetype groupEnd(QStringView pattern, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            ++i;
        } else if (c == u'[') {
            qsizetype end = -1;
            if (!classAt(pattern, i, &end))
                return -1;
            i = end - 1;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

// How often the element before a quantifier must appear: its least count, whether it appears
// exactly once, and where the quantifier ends.
struct Quantifier
{
    int least = 1;
    bool once = true;
    qsizetype end = 0;
};

// The quantifier at `at`, exactly once when there is none; none for a brace it does not read,
// which some versions of the library take for a quantifier.
std::optional<Quantifier> quantifierAt(QStringView pattern, qsizetype at)
{
    if (at >= pattern.size())
        return Quantifier{1, true, at};
    Quantifier quantifier;
    const QChar c = pattern[at];
    if (c == u'?' || c == u'*') {
        quantifier = {0, false, at + 1};
    } else if (c == u'+') {
        quantifier = {1, false, at + 1};
    } else if (c == u'{') {
        const qsizetype close = pattern.indexOf(u'}', at);
        if (close < 0)
            return std::nullopt;
        const QStringView bounds = pattern.sliced(at + 1, close - at - 1);
        const qsizetype comma = bounds.indexOf(u',');
        const QStringView leastText = comma < 0 ? bounds : bounds.first(comma);
        const QStringView mostText = comma < 0 ? bounds : bounds.sliced(comma + 1);
        const auto isCount = [](QStringView text) {
            return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar digit) {
                return digit >= u'0' && digit <= u'9';
            });
        };
        if (!isCount(leastText) || (!mostText.isEmpty() && !isCount(mostText)))
            return std::nullopt;
        const int least = leastText.toInt();
        quantifier = {least, least == 1 && comma < 0, close + 1};
    } else {
        return Quantifier{1, true, at};
    }
    // A lazy or possessive quantifier matches the same strings.
    if (quantifier.end < pattern.size() &&
        (pattern[quantifier.end] == u'?' || pattern[quantifier.end] == u'+'))
        ++quantifier.end;
    return quantifier;
}

std::optional<Starts> alternativesOf(QStringView pattern);

// The starts of a sequence of elements without a top-level alternative.
Starts sequenceOf(QStringView pattern)
{
    Starts current{{QString(), true}};
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        std::optional<Starts> element;
        qsizetype next = i + 1;
        if (c == u'\\') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'd')
                element = digits();
            else if (i + 1 < pattern.size() && isEscapedLiteral(pattern[i + 1]))
                element = Starts{{QString(pattern[i + 1]), true}};
            next = i + 2;
        } else if (c == u'[') {
            element = classAt(pattern, i, &next);
        } else if (c == u'(') {
            next = groupEnd(pattern, i);
            const bool plain = pattern.sliced(i).startsWith(u"(?:");
            if (next > 0 && (plain || pattern.sliced(i + 1).first(1) != u"?")) {
                const qsizetype inner = i + (plain ? 3 : 1);
                element = alternativesOf(pattern.sliced(inner, next - 1 - inner));
            }
        } else if (!u"^$.|?*+{}])"_s.contains(c)) {
            element = Starts{{QString(c), true}};
        }
        if (!element)
            return noLongerWhole(current);
        const std::optional<Quantifier> quantifier = quantifierAt(pattern, next);
        if (!quantifier || quantifier->least == 0)
            return noLongerWhole(current);
        Starts joined;
        bool whole = true;
        for (const Start &before : std::as_const(current)) {
            for (const Start &start : std::as_const(*element)) {
                joined.append({before.text + start.text, start.whole && quantifier->once});
                whole = whole && joined.last().whole;
            }
        }
        if (joined.size() > mostStarts)
            return noLongerWhole(current);
        current = std::move(joined);
        if (!whole)
            return noLongerWhole(current);
        i = quantifier->end;
    }
    return current;
}

// The starts of a pattern that may have top-level alternatives; none when one of them has no
// known start, or when they grow too many.
std::optional<Starts> alternativesOf(QStringView pattern)
{
    Starts starts;
    qsizetype branch = 0;
    int depth = 0;
    for (qsizetype i = 0; i <= pattern.size(); ++i) {
        if (i < pattern.size()) {
            const QChar c = pattern[i];
            if (c == u'\\') {
                ++i;
                continue;
            }
            if (c == u'[') {
                qsizetype end = -1;
                if (!classAt(pattern, i, &end))
                    return std::nullopt;
                i = end - 1;
                continue;
            }
            depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
            if (c != u'|' || depth != 0)
                continue;
        }
        const Starts alternative = sequenceOf(pattern.sliced(branch, i - branch));
        for (const Start &start : alternative) {
            if (start.text.isEmpty() && !start.whole)
                return std::nullopt;
        }
        starts += alternative;
        if (starts.size() > mostStarts)
            return std::nullopt;
        branch = i + 1;
    }
    return starts;
}

} // namespace

std::optional<QStringList> LiteralStarts(const QString &pattern)
{
    const std::optional<Starts> starts = alternativesOf(pattern);
    if (!starts)
        return std::nullopt;
    QStringList texts;
    for (const Start &start : *starts) {
        if (start.text.isEmpty())
            return std::nullopt;
        texts.append(start.text);
    }
    texts.removeDuplicates();
    return texts;
}
