#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

// An amount of money in fixed point with four fractional digits, as the store keeps order
// amounts; shown with two.
class Money
{
public:
    static constexpr qint64 unitsPerYuan = 10000;

    constexpr Money() = default;
    [[nodiscard]] static constexpr Money fromUnits(qint64 tenThousandths)
    {
        Money money;
        money.m_units = tenThousandths;
        return money;
    }
    // A plain decimal such as "12", "-3.5" or "0.12345" (more than four fractional digits round
    // half away from zero); nothing else, no blanks, no exponent.
    [[nodiscard]] static std::optional<Money> fromText(QStringView text);
    // Rounded to the nearest ten-thousandth; nothing for values beyond the range.
    [[nodiscard]] static std::optional<Money> fromDouble(double value);

    [[nodiscard]] constexpr qint64 units() const { return m_units; }

    // Two fractional digits, rounded half away from zero: "12.50", "-0.13".
    [[nodiscard]] QString toText() const;
    // All four fractional digits, the form written bare into statements: "12.5000".
    [[nodiscard]] QString toSqlText() const;

    friend constexpr auto operator<=>(Money, Money) = default;
    friend constexpr Money operator+(Money a, Money b) { return fromUnits(a.m_units + b.m_units); }
    friend constexpr Money operator-(Money a, Money b) { return fromUnits(a.m_units - b.m_units); }

private:
    qint64 m_units = 0;
};
