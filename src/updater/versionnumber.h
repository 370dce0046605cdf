#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

// A version of dot-separated decimal numbers such as "4.0.10.0", compared number by number, so
// that 4.0.10.0 is newer than 4.0.9.0. Missing trailing numbers count as 0.
class VersionNumber
{
public:
    // Blanks and line breaks around the text are ignored; anything else but digits and inner
    // single dots gives no version.
    [[nodiscard]] static std::optional<VersionNumber> parse(const QString &text);

    [[nodiscard]] std::strong_ordering operator<=>(const VersionNumber &other) const;
    [[nodiscard]] bool operator==(const VersionNumber &other) const
    {
        return (*this <=> other) == std::strong_ordering::equal;
    }

    [[nodiscard]] QString toString() const { return m_parts.join(u'.'); }

private:
    QStringList m_parts; // each without leading zeros, "0" for zero
};

// The version the main program carries in its executable after the version marker, "0" when the
// file has none or cannot be read.
[[nodiscard]] QString ReadFileVersionText(const QString &executablePath);
