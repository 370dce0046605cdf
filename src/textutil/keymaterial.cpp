#include "textutil/keymaterial.h"

#include "textutil/des.h"
#include "textutil/gbk.h"

KeyMaterial::KeyMaterial(Parts parts)
    : m_parts(std::move(parts))
    , m_codec(m_parts.codecAlphabet)
{}

QByteArray KeyMaterial::BaseKey() const
{
    QString joined;
    for (const QString &part : m_parts.baseKeyParts)
        joined += part;
    return m_codec.Decode64(joined);
}

QByteArray KeyMaterial::DatabasePassword() const
{
    return DesDecipherText(m_codec.Decode64(m_parts.sealText), BaseKey());
}

QByteArray KeyMaterial::AccountKey(const QString &userName) const
{
    // Only the first 8 bytes of a DES key count, so in effect every account shares those of the
    // installation key, or of BaseKey without one.
    return (m_installationKey.isEmpty() ? BaseKey() : m_installationKey) +
           m_codec.Encode64(ToGbk(userName)).toLatin1() + m_parts.sealText.toLatin1();
}

QString KeyMaterial::StoredPasswordText(const QString &password, const QString &userName) const
{
    return m_codec.Encode64(DesEncipherText(ToGbk(password), AccountKey(userName)));
}

QString KeyMaterial::PlainPassword(const QString &storedText, const QString &userName) const
{
    return FromGbk(DesDecipherText(m_codec.Decode64(storedText), AccountKey(userName)));
}
