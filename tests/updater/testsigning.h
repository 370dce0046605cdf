#pragma once

#include <QByteArray>

#include <sodium.h>

// An Ed25519 key pair made for one test run, standing in for the maker's release key.
struct TestSigningKey
{
    QByteArray publicKey;
    QByteArray secretKey;

    [[nodiscard]] static TestSigningKey generate()
    {
        TestSigningKey key;
        if (sodium_init() < 0)
            qFatal("libsodium cannot start");
        key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(key.publicKey.data()),
                            reinterpret_cast<unsigned char *>(key.secretKey.data()));
        return key;
    }

    // The detached signature of `data`, as the update server publishes it.
    [[nodiscard]] QByteArray sign(const QByteArray &data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()),
                             static_cast<unsigned long long>(data.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature;
    }
};
