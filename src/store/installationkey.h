#pragma once

#include "textutil/keymaterial.h"

#include <QString>

class Store;

// The key that protects the stored account passwords of one installation. The key parts of
// dorrik.ini are the same in every installation, so at the first start each installation draws a
// key of its own from the system's random source and keeps it in dorrik.key in its data folder,
// readable by its user only; the passwords already stored are re-enciphered to it once. The
// shipped key parts then only read stores written before. A database is useless without its key
// file: a backup needs both.
namespace InstallationKey {

inline constexpr char fileName[] = "dorrik.key";

// The key material for `store`: `shipped` with the installation's key, kept in `dataFolder` and
// made at the first start, when the stored passwords are re-enciphered from the shipped key in one
// transaction. Raises AppError, and changes nothing, when the store's passwords were enciphered
// with a key file that is missing or is another one, or the key file is unreadable.
[[nodiscard]] KeyMaterial prepare(Store &store, const QString &dataFolder,
                                  const KeyMaterial &shipped);

} // namespace InstallationKey
