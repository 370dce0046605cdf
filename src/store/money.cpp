#include "store/money.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace {

constexpr qint64 maxUnits = std::numeric_limits<qint64>::max() / 10;

// Built in one buffer: a list shows two amounts per order, and texts put together piece by piece
// cost several allocations each.
QString formatUnits(qint64 units, int fractionalDigits)
{
    qint64 divisor = 1;
    for (int i = fractionalDigits; i < 4; ++i)
        divisor *= 10;
    const bool negative = units < 0;
    // Round half away from zero on the digits dropped.
    quint64 magnitude = negative ? 0 - static_cast<quint64>(units) : static_cast<quint64>(units);
    magnitude = (magnitude + static_cast<quint64>(divisor / 2)) / static_cast<quint64>(divisor);

    const bool showsSign = negative && magnitude != 0;
    char16_t digits[32];
    char16_t *end = std::end(digits);
    char16_t *start = end;
    for (int i = 0; i < fractionalDigits; ++i, magnitude /= 10)
        *--start = char16_t(u'0' + magnitude % 10);
    *--start = u'.';
    do {
        *--start = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (showsSign)
        *--start = u'-';
    return QString(reinterpret_cast<const QChar *>(start), end - start);
}

} // namespace

std::optional<Money> Money::fromText(QStringView text)
{
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    qint64 units = 0;
    int wholeDigits = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        if (units > maxUnits / unitsPerYuan)
            return std::nullopt;
        units = units * 10 + (text[pos].unicode() - u'0');
        ++wholeDigits;
        ++pos;
    }
    units *= unitsPerYuan;
    int fractionDigits = 0;
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        qint64 scale = unitsPerYuan / 10;
        bool roundUp = false;
        for (; pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9'; ++pos) {
            const int digit = text[pos].unicode() - u'0';
            if (fractionDigits < 4)
                units += digit * scale;
            else if (fractionDigits == 4)
                roundUp = digit >= 5;
            scale /= 10;
            ++fractionDigits;
        }
        if (fractionDigits == 0)
            return std::nullopt;
        if (roundUp)
            ++units;
    }
    if (pos != text.size() || wholeDigits + fractionDigits == 0)
        return std::nullopt;
    return fromUnits(negative ? -units : units);
}

std::optional<Money> Money::fromDouble(double value)
{
    const double scaled = std::round(value * unitsPerYuan);
    if (!std::isfinite(scaled) || std::fabs(scaled) > static_cast<double>(maxUnits))
        return std::nullopt;
    return fromUnits(static_cast<qint64>(scaled));
}

QString Money::toText() const
{
    return formatUnits(m_units, 2);
}

QString Money::toSqlText() const
{
    return formatUnits(m_units, 4);
}
