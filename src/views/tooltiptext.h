#pragma once

#include <QString>

// The tooltip that shows `text` exactly as it is. A tooltip reads a text that looks like markup
// as markup; a text from outside (an address with "<b>", a courier's name) is shown as written,
// whatever it looks like. Empty for an empty text, which shows no tooltip.
[[nodiscard]] QString PlainToolTip(const QString &text);
