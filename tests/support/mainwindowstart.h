#pragma once

#include <QString>

class KeyMaterial;
class Store;
class MainWindow;

// Stores a marketplace account of `kind` (Account::Buy or Account::Sell) with its password
// enciphered as the account window stores it.
void StoreAccount(Store &store, const KeyMaterial &keys, int kind, const QString &name,
                  const QString &password);

// Waits until the main window's start-up load has run (accounts and both lists loaded); false
// when it has not within `timeoutMs`.
[[nodiscard]] bool WaitForStartupLoad(MainWindow &window, int timeoutMs = 10000);
