#include "textutil/codec64.h"

#include <algorithm>

namespace {
const QString standardSymbols =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

Codec64::Codec64(const QString &alphabet)
    : m_alphabet(alphabet)
{
    Q_ASSERT(isValidAlphabet(alphabet));
    m_indexOf.fill(-1);
    for (int index = 0; index < m_alphabet.size(); ++index)
        m_indexOf[m_alphabet.at(index).unicode()] = index;
}

bool Codec64::isValidAlphabet(const QString &alphabet)
{
    if (alphabet.size() != standardSymbols.size())
        return false;
    QString sorted = alphabet;
    QString expected = standardSymbols;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    return sorted == expected;
}

QString Codec64::Encode64(const QByteArray &bytes) const
{
    QString text;
    text.reserve((bytes.size() * 8 + 5) / 6);
    unsigned accumulator = 0;
    int heldBits = 0;
    for (const char byte : bytes) {
        accumulator = (accumulator << 8) | static_cast<unsigned char>(byte);
        heldBits += 8;
        while (heldBits >= 6) {
            heldBits -= 6;
            text.append(m_alphabet.at((accumulator >> heldBits) & 0x3F));
            accumulator &= (1U << heldBits) - 1;
        }
    }
    if (heldBits > 0)
        text.append(m_alphabet.at((accumulator << (6 - heldBits)) & 0x3F));
    return text;
}

QByteArray Codec64::Decode64(const QString &text) const
{
    QByteArray bytes;
    bytes.reserve(text.size() * 6 / 8);
    unsigned accumulator = 0;
    int heldBits = 0;
    for (const QChar symbol : text) {
        const int index = symbol.unicode() < m_indexOf.size() ? m_indexOf[symbol.unicode()] : -1;
        if (index < 0)
            break;
        accumulator = (accumulator << 6) | static_cast<unsigned>(index);
        heldBits += 6;
        if (heldBits >= 8) {
            heldBits -= 8;
            bytes.append(static_cast<char>((accumulator >> heldBits) & 0xFF));
            accumulator &= (1U << heldBits) - 1;
        }
    }
    return bytes;
}

bool Codec64::isCodecText(const QString &text) const
{
    return std::all_of(text.begin(), text.end(), [this](QChar symbol) {
        return symbol.unicode() < m_indexOf.size() && m_indexOf[symbol.unicode()] >= 0;
    });
}
