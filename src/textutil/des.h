#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// DES (FIPS 46-3) on single 64-bit blocks, and the text wrappers in ECB mode that protect stored
// passwords. Texts are byte strings (code page 936), counted and padded in bytes.

class DesBlockCipher
{
public:
    // Only the first 8 bytes of `key` count; a shorter key is filled with zero bytes.
    explicit DesBlockCipher(const QByteArray &key);

    [[nodiscard]] std::uint64_t encipher(std::uint64_t block) const;
    [[nodiscard]] std::uint64_t decipher(std::uint64_t block) const;

private:
    [[nodiscard]] std::uint64_t crypt(std::uint64_t block, bool decipher) const;

    std::array<std::uint64_t, 16> m_subkeys{};
};

// Enciphers `text`, zero-filled to a multiple of 8 bytes. Raises AppError with
// "Error: the last char is NULL char." for a text that ends with a zero byte.
[[nodiscard]] QByteArray DesEncipherText(const QByteArray &text, const QByteArray &key);

// Deciphers the whole 8-byte blocks of `bytes` and drops the zero bytes at the end.
[[nodiscard]] QByteArray DesDecipherText(const QByteArray &bytes, const QByteArray &key);
