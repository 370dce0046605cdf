#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The literal starts of a regular expression matched against a whole string: every string it
// matches begins with one of them. Empty when the start is not known (a dot, a negated class, an
// inline option, a look-around, an element that may be left out...). The analysis follows literal
// characters, escaped punctuation, \d, small character classes, groups and alternatives, and
// stops at anything else or when the starts grow too many: they may be shorter than they could
// be, never wrong.
[[nodiscard]] std::optional<QStringList> LiteralStarts(const QString &pattern);
