#pragma once

#include <QByteArray>
#include <QString>

// What the bytes a server sent for a page say about the document the browser built from them: a
// page cut short or empty cannot be believed, and a page whose bytes are not in the charset it
// names was read by the browser in the wrong one.
struct SourceVerdict
{
    QString problem; // why the page cannot be believed; empty when it can
    QString text;    // the bytes decoded by their own rule (DecodeOutsideText)
    QString encoding;
    // The browser read the document in the same charset: its own document can be believed.
    bool readAlike = true;
};

// `contentType` as the server named it, `characterSet` the charset the browser read the
// document in. A page is whole when its markup closes the document ("</html>").
[[nodiscard]] SourceVerdict JudgePageSource(const QByteArray &bytes, const QByteArray &contentType,
                                            const QString &characterSet);
