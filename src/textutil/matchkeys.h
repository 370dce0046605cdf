#pragma once

#include <QString>
#include <QStringView>

// The keys by which a sold order is recognised in the bought order its supplier retyped: the same
// consumer's mobile, name and address, with what suppliers change by hand taken out (full-width
// characters, blanks and punctuation, "+86", the 省/市/区 of the regions, the receiver and phone
// pieces of the address text). Every insert of an order stores them beside the order.
struct OrderMatchKeys
{
    QString mobile;  // 11 digits starting with 1, or empty when the order has no mobile number
    QString name;    // the receiver's name, or empty
    QString address; // the address without receiver, phones, postcode and region suffixes

    friend bool operator==(const OrderMatchKeys &, const OrderMatchKeys &) = default;
};

// The keys of one order from its stored texts. The mobile comes from `receiverMobile`, else from
// `receiverPhone` when that holds a mobile number, else from the address text. The name comes
// from `receiverName`, else from an address that leads with the receiver and a mobile number
// ("张三，13800000001，...").
[[nodiscard]] OrderMatchKeys MatchKeysOf(const QString &addr, const QString &receiverName,
                                         const QString &receiverMobile,
                                         const QString &receiverPhone);

// The first mobile number in `text` (digits in groups split by blanks, dashes or brackets, with
// or without "+86"/"86" before them), as its 11 digits; empty when there is none.
[[nodiscard]] QString MobileKey(const QString &text);

// A receiver's name folded to half-width and lower case, without blanks and punctuation.
[[nodiscard]] QString NameKey(const QString &name);

// How alike two address keys are: the Jaccard index of their sets of character pairs, from 0
// (nothing shared) to 1 (the same pairs).
[[nodiscard]] double AddressSimilarity(QStringView a, QStringView b);

// The address similarity from which two addresses count as alike. Measured: one home retyped (a
// word changed, a note added, the district wrong) scores 0.69 to 0.80; a neighbour's flat in the
// same estate 0.48, another street of the district 0.29.
inline constexpr double AlikeAddresses = 0.6;

[[nodiscard]] inline bool AddressesAlike(QStringView a, QStringView b)
{
    return AddressSimilarity(a, b) >= AlikeAddresses;
}
