#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text that comes into the program from outside (a file to import, a fetched page) in whatever
// encoding its author chose. One rule for all of it: a byte order mark decides (UTF-8, UTF-16 or
// UTF-32); else the charset the sender names, when it is one we know and it reads the bytes
// cleanly; else UTF-8 when the bytes are valid UTF-8; else GBK, the code page of a Chinese
// Windows. Senders mislabel their text: a GBK label on valid UTF-8 beyond ASCII is not believed.
struct OutsideText
{
    QString text;      // without the byte order mark
    QString encoding;  // the encoding the bytes were read in: "UTF-8", "UTF-16LE", "GBK", ...
    bool valid = true; // false when some bytes are not valid in it (they read as U+FFFD)
};

// `charset` is the name a sender gave (an HTTP charset parameter, say); empty for none.
[[nodiscard]] OutsideText DecodeOutsideText(const QByteArray &bytes, QByteArrayView charset = {});

// The charset parameter of a content type ("text/html; charset=GBK"); empty for none.
[[nodiscard]] QByteArray CharsetOfContentType(QByteArrayView contentType);
