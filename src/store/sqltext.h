#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Building values into statement text. Every text value from a page, a file, the clipboard or the
// operator goes into a statement through SqlQuote, between single quotes; date-times are stored
// as the text "yyyy-mm-dd hh:nn:ss" so that between and order by compare them correctly.

// The text with every single quote doubled.
[[nodiscard]] QString SqlQuote(const QString &text);

// The values, each quoted between single quotes, joined with commas, `perList` values to a list:
// the insides of "in (...)" conditions that stay short however many values there are.
[[nodiscard]] QStringList SqlValueLists(const QStringList &values, qsizetype perList);

// The value of "like ? escape '\'" that finds `keyword` anywhere in a text, its "%" and "_" acting
// as wildcards and a backslash as itself on both engines (the server takes one as its escape
// character by default).
[[nodiscard]] QString LikeContaining(const QString &keyword);

// "?,?,...,?": `count` placeholders for the inside of an "in (...)" condition.
[[nodiscard]] QString Placeholders(qsizetype count);

// "yyyy-mm-dd hh:nn:ss"; the empty text for an invalid (null) date-time.
[[nodiscard]] QString DateTimeText(const QDateTime &value);

// The stored form "yyyy-mm-dd hh:nn:ss" of a date text from a page; none for an empty (or blank)
// text. Accepted forms, after trimming:
//   yyyy-m-d h:nn:ss    yyyy-m-d h:nn    yyyy-m-d
// where "/" may stand for "-" (the same separator both times), month, day and hour have one or
// two digits, minutes and seconds two, and the date and the time are separated by blanks. A text
// in no accepted form, or naming no real date or time, raises AppError whose message is the text,
// ";" and the reason.
[[nodiscard]] std::optional<QString> StoredDateTime(const QString &text);

// StoredDateTime as a statement value: between single quotes, or "null".
[[nodiscard]] QString SqlDateTime(const QString &text);
