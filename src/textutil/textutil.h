#pragma once

#include <QString>
#include <QStringList>

// The small text routines every page parser is built on. Matching is exact and case-sensitive.

// The text between the first `startMarker` and the first `endMarker` after it. An empty start
// marker stands for the start of the text, an empty end marker for its end. Empty when either
// marker is missing or when the end marker follows the start marker directly.
[[nodiscard]] QString CutBetween(const QString &text, const QString &startMarker,
                                 const QString &endMarker);

// The text without the characters of code 0 to 32 at both ends; full-width blanks stay.
[[nodiscard]] QString TrimText(const QString &text);

// Splits at each `delimiter`, at most `maxSplits` times, keeping empty pieces. Lets pending
// events run between two splits, as a long page text may hold thousands of pieces.
[[nodiscard]] QStringList SplitText(const QString &text, const QString &delimiter, int maxSplits);

// True for a non-empty text of digits with at most one inner '.', such as "12" or "10.00".
[[nodiscard]] bool IsDecimalText(const QString &text);

// The text a person reads where markup shows `text`: the character references the page writer
// uses (&amp; &lt; &gt; &quot; &apos; &nbsp;) and numeric ones (&#39; &#x4E2D;) become their
// characters, in one pass ("&amp;lt;" reads "&lt;"). Anything else stays as it is.
[[nodiscard]] QString DecodeHtmlEntities(const QString &text);

// Keeps the event loop running for `milliseconds`; 0 gives one turn of the event loop. A pause
// ends early when the program starts to close, and is skipped once it is closing
// (programclosing.h).
void DelayWithMessages(int milliseconds);
