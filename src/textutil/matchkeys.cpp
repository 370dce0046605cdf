#include "textutil/matchkeys.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Full-width digits, letters, commas and blanks become their plain forms.
QString folded(const QString &text)
{
    return text.normalized(QString::NormalizationForm_KC);
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Blanks, punctuation and symbols part the pieces of an address and mean nothing else.
bool isSeparator(QChar c)
{
    return !c.isLetterOrNumber() && !c.isMark();
}

// What may stand between the digit groups of one telephone number.
bool joinsDigitGroups(QChar c)
{
    return c == u' ' || c == u'-' || c == u'(' || c == u')' || c == u'+' || c == u'.';
}

// A mobile number held by a run of digits: 11 digits starting with 1, after an optional "86" or
// "0086".
QString mobileOfDigits(const QString &digits)
{
    const auto isMobile = [](QStringView candidate) {
        return candidate.size() == 11 && candidate.front() == u'1' && candidate[1] >= u'3';
    };
    if (isMobile(digits))
        return digits;
    for (QStringView prefix : {u"86", u"0086"}) {
        if (digits.startsWith(prefix) && isMobile(QStringView(digits).mid(prefix.size())))
            return digits.mid(prefix.size());
    }
    return {};
}

// One stretch of digit groups, such as "+86 138-1234-5678" or "0571-88886666".
struct DigitRun
{
    qsizetype begin = 0;
    qsizetype end = 0; // one past the last digit
    QStringList groups;
    qsizetype digitCount = 0;
};

// The digit run that starts at `begin`, a digit of `text`.
DigitRun digitRunAt(const QString &text, qsizetype begin)
{
    DigitRun run;
    run.begin = begin;
    qsizetype i = begin;
    while (i < text.size()) {
        qsizetype groupEnd = i;
        while (groupEnd < text.size() && isAsciiDigit(text[groupEnd]))
            ++groupEnd;
        run.groups.append(text.mid(i, groupEnd - i));
        run.digitCount += groupEnd - i;
        run.end = groupEnd;
        qsizetype next = groupEnd;
        while (next < text.size() && joinsDigitGroups(text[next]))
            ++next;
        if (next == groupEnd || next == text.size() || !isAsciiDigit(text[next]))
            break;
        i = next;
    }
    return run;
}

// The first mobile number among the groups of a run: the groups are joined from each one on
// until they hold one, so that a house number before it or a blank inside it does not hide it.
QString mobileOfRun(const DigitRun &run)
{
    for (qsizetype first = 0; first < run.groups.size(); ++first) {
        QString digits;
        for (qsizetype last = first; last < run.groups.size() && digits.size() < 15; ++last) {
            digits += run.groups[last];
            if (QString mobile = mobileOfDigits(digits); !mobile.isEmpty())
                return mobile;
        }
    }
    return {};
}

QString mobileOfFolded(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isAsciiDigit(text[i]))
            continue;
        const DigitRun run = digitRunAt(text, i);
        if (QString mobile = mobileOfRun(run); !mobile.isEmpty())
            return mobile;
        i = run.end;
    }
    return {};
}

QString nameKeyOfFolded(QStringView text)
{
    QString key;
    key.reserve(text.size());
    for (QChar c : text) {
        if (!isSeparator(c))
            key.append(c);
    }
    return key.toCaseFolded();
}

// Telephone numbers have seven digits or more; fewer are house, building and room numbers.
constexpr qsizetype telephoneDigits = 7;
constexpr qsizetype postcodeDigits = 6;

// The pieces of an address text between its separators, without the telephone numbers in it.
QStringList addressPieces(const QString &text)
{
    QStringList pieces;
    QString piece;
    const auto endPiece = [&] {
        if (!piece.isEmpty())
            pieces.append(std::exchange(piece, QString()));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            const DigitRun run = digitRunAt(text, i);
            if (run.digitCount >= telephoneDigits)
                endPiece();
            else
                piece += run.groups.join(QString());
            i = run.end - 1;
        } else if (isSeparator(c)) {
            endPiece();
        } else {
            piece.append(c);
        }
    }
    endPiece();
    return pieces;
}

bool isPostcode(const QString &piece)
{
    return piece.size() == postcodeDigits && std::all_of(piece.begin(), piece.end(), isAsciiDigit);
}

// The parts of region names that suppliers leave out or add: "浙江省杭州市西湖区" and "浙江 杭州
// 西湖" read alike. Longer words first, so that a shorter one never cuts into them.
const std::array regionWords{u"特别行政区"_s, u"维吾尔自治区"_s, u"壮族自治区"_s, u"回族自治区"_s,
                             u"自治区"_s,     u"自治州"_s,       u"自治县"_s};
const QString regionSuffixes = u"省市区县"_s;

// Provinces and municipalities as suppliers write them, whose name may lead an address or not.
const std::array provinces{u"北京"_s, u"天津"_s, u"上海"_s,   u"重庆"_s,   u"河北"_s, u"山西"_s,
                           u"辽宁"_s, u"吉林"_s, u"黑龙江"_s, u"江苏"_s,   u"浙江"_s, u"安徽"_s,
                           u"福建"_s, u"江西"_s, u"山东"_s,   u"河南"_s,   u"湖北"_s, u"湖南"_s,
                           u"广东"_s, u"海南"_s, u"四川"_s,   u"贵州"_s,   u"云南"_s, u"陕西"_s,
                           u"甘肃"_s, u"青海"_s, u"台湾"_s,   u"内蒙古"_s, u"广西"_s, u"西藏"_s,
                           u"宁夏"_s, u"新疆"_s, u"香港"_s,   u"澳门"_s};

QString withoutRegionWords(QString text)
{
    for (const QString &word : regionWords) {
        if (text.contains(word))
            text.remove(word);
    }
    text.removeIf([](QChar c) { return regionSuffixes.contains(c); });
    // The province leads, once more for a municipality that names itself twice (北京 北京市).
    for (const QString &province : provinces) {
        if (text.startsWith(province)) {
            text.remove(0, province.size());
            if (text.startsWith(province))
                text.remove(0, province.size());
            break;
        }
    }
    return text;
}

// Where the receiver's name stands as a piece of its own from `begin` on, perhaps with blanks
// between its characters ("张 三"): one past its end, or -1.
qsizetype nameEndAt(const QString &text, qsizetype begin, const QString &nameKey)
{
    qsizetype i = begin;
    for (QChar c : nameKey) {
        while (i < text.size() && text[i].isSpace() && i > begin)
            ++i;
        if (i == text.size() || text[i].toCaseFolded() != c)
            return -1;
        ++i;
    }
    const bool pieceEnds = i == text.size() || isSeparator(text[i]) || isAsciiDigit(text[i]);
    return pieceEnds ? i : -1;
}

// The text with the receiver's name taken out wherever it stands as a piece of its own; a name
// inside a piece ("中山" in "中山路") stays.
QString withoutName(const QString &text, const QString &nameKey)
{
    if (nameKey.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pieceStarts = i == 0 || isSeparator(text[i - 1]) || isAsciiDigit(text[i - 1]);
        if (pieceStarts) {
            if (const qsizetype end = nameEndAt(text, i, nameKey); end > 0) {
                result.append(u' ');
                i = end - 1;
                continue;
            }
        }
        result.append(text[i]);
    }
    return result;
}

// The marketplace writes an address "name，mobile，phone，region street，postcode". A supplier who
// leaves the phone out gives four pieces, which the detail pages' receiver split does not take
// apart: then the receiver is the first piece, when the second is a mobile number and nothing else.
QString nameBeforeMobile(const QString &foldedAddress)
{
    const QStringList pieces = foldedAddress.split(u',');
    if (pieces.size() < 3)
        return {};
    const QString name = pieces.at(0).trimmed();
    const QString mobile = pieces.at(1).trimmed();
    const bool onlyDigitGroups = std::all_of(mobile.begin(), mobile.end(), [](QChar c) {
        return isAsciiDigit(c) || joinsDigitGroups(c);
    });
    if (name.isEmpty() || std::any_of(name.begin(), name.end(), isAsciiDigit) || !onlyDigitGroups ||
        mobileOfFolded(mobile).isEmpty())
        return {};
    return name;
}

QString addressKeyOfFolded(const QString &text, const QString &nameKey)
{
    QStringList pieces = addressPieces(withoutName(text, nameKey));
    if (pieces.size() > 1 && isPostcode(pieces.constLast()))
        pieces.removeLast();
    return withoutRegionWords(pieces.join(QString()).toCaseFolded());
}

// Pairs of neighbouring UTF-16 units, sorted and without repeats.
std::vector<std::uint32_t> characterPairs(QStringView text)
{
    std::vector<std::uint32_t> pairs;
    if (text.size() < 2)
        return pairs;
    pairs.reserve(static_cast<std::size_t>(text.size() - 1));
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        pairs.push_back(static_cast<std::uint32_t>(text[i].unicode()) << 16 |
                        text[i + 1].unicode());
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

} // namespace

OrderMatchKeys MatchKeysOf(const QString &addr, const QString &receiverName,
                           const QString &receiverMobile, const QString &receiverPhone)
{
    OrderMatchKeys keys;
    keys.name = NameKey(receiverName);
    const QString address = folded(addr);
    if (keys.name.isEmpty())
        keys.name = nameKeyOfFolded(nameBeforeMobile(address));
    keys.mobile = MobileKey(receiverMobile);
    if (keys.mobile.isEmpty())
        keys.mobile = MobileKey(receiverPhone);
    if (keys.mobile.isEmpty())
        keys.mobile = mobileOfFolded(address);
    keys.address = addressKeyOfFolded(address, keys.name);
    return keys;
}

QString MobileKey(const QString &text)
{
    return mobileOfFolded(folded(text));
}

QString NameKey(const QString &name)
{
    return nameKeyOfFolded(folded(name));
}

double AddressSimilarity(QStringView a, QStringView b)
{
    if (a == b)
        return a.isEmpty() ? 0.0 : 1.0;
    const std::vector<std::uint32_t> pairsOfA = characterPairs(a);
    const std::vector<std::uint32_t> pairsOfB = characterPairs(b);
    if (pairsOfA.empty() || pairsOfB.empty())
        return 0.0;
    std::size_t shared = 0;
    auto inA = pairsOfA.begin();
    auto inB = pairsOfB.begin();
    while (inA != pairsOfA.end() && inB != pairsOfB.end()) {
        if (*inA < *inB) {
            ++inA;
        } else if (*inB < *inA) {
            ++inB;
        } else {
            ++shared;
            ++inA;
            ++inB;
        }
    }
    return static_cast<double>(shared) /
           static_cast<double>(pairsOfA.size() + pairsOfB.size() - shared);
}
