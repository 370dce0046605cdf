#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 detached signatures (libsodium) that prove a download comes from the maker.
namespace SignatureCheck {

inline constexpr qsizetype publicKeySize = 32;
inline constexpr qsizetype signatureSize = 64;

// The public key from its setting text, standard Base64 of 32 bytes; empty when malformed.
[[nodiscard]] QByteArray DecodePublicKey(const QString &base64Text);

// True only when `signature` is a valid signature of exactly `data` by the holder of `publicKey`.
[[nodiscard]] bool IsSignedBy(const QByteArray &data, const QByteArray &signature,
                              const QByteArray &publicKey);

} // namespace SignatureCheck
