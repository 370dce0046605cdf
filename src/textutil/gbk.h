#pragma once

#include <QByteArray>
#include <QString>

// Code page 936 (GBK): the byte form of the ciphers' texts and of the CSV files the seller's
// spreadsheet programs read and write.
[[nodiscard]] QByteArray ToGbk(const QString &text);
[[nodiscard]] QString FromGbk(const QByteArray &bytes);
