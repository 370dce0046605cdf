#pragma once

#include <QByteArray>
#include <QString>

#include <array>

// Base64 with a private symbol order and no "=" fill: the text form of cipher bytes in the store.
// The alphabet holds the 64 standard Base64 symbols, none of them a quote, so its output can
// stand between single quotes in a statement as it is.
class Codec64
{
public:
    // `alphabet` must pass isValidAlphabet().
    explicit Codec64(const QString &alphabet);

    [[nodiscard]] static bool isValidAlphabet(const QString &alphabet);

    [[nodiscard]] QString Encode64(const QByteArray &bytes) const;
    // Stops at the first character outside the alphabet; the rest is ignored.
    [[nodiscard]] QByteArray Decode64(const QString &text) const;

    [[nodiscard]] bool isCodecText(const QString &text) const;

private:
    QString m_alphabet;
    std::array<int, 128> m_indexOf{};
};
