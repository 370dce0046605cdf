#pragma once

#include "textutil/codec64.h"

#include <QByteArray>
#include <QString>

#include <array>

// The key material of one installation, read from its settings: the codec alphabet, the four
// parts of the base key and the seal text. Nothing secret is kept whole: every key is built
// when it is needed.
class KeyMaterial
{
public:
    struct Parts
    {
        QString codecAlphabet;
        std::array<QString, 4> baseKeyParts; // 10, 5, 6 and 10 codec characters
        QString sealText;                    // 32 codec characters
    };

    static constexpr std::array<qsizetype, 4> baseKeyPartLengths{10, 5, 6, 10};
    static constexpr qsizetype sealTextLength = 32;

    // `parts` must be well formed (see BuildSettings, which checks them).
    explicit KeyMaterial(Parts parts);

    [[nodiscard]] const Codec64 &codec() const { return m_codec; }
    [[nodiscard]] QString Encode64(const QByteArray &bytes) const
    {
        return m_codec.Encode64(bytes);
    }
    [[nodiscard]] QByteArray Decode64(const QString &text) const { return m_codec.Decode64(text); }

    [[nodiscard]] QByteArray BaseKey() const;
    [[nodiscard]] QString SealText() const { return m_parts.sealText; }
    [[nodiscard]] QByteArray DatabasePassword() const;
    [[nodiscard]] QByteArray AccountKey(const QString &userName) const;

    // This installation's own key (see InstallationKey), which takes BaseKey's place in every
    // account key. Without it the account keys are those of the shipped key parts, with which
    // stores of earlier versions were written.
    void setInstallationKey(QByteArray key) { m_installationKey = std::move(key); }

    // The `_Account.Password` text of `password` for the account `userName`, and back.
    [[nodiscard]] QString StoredPasswordText(const QString &password,
                                             const QString &userName) const;
    [[nodiscard]] QString PlainPassword(const QString &storedText, const QString &userName) const;

private:
    Parts m_parts;
    Codec64 m_codec;
    QByteArray m_installationKey;
};
