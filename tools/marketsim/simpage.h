#pragma once

#include <QString>

// The opening of a simulator page: doctype, language, encoding, title and the page's own style
// sheet, if any. The caller closes the head, so that a page can add its scripts there.
[[nodiscard]] inline QString PageHead(const QString &title, const QString &style = QString())
{
    QString head = QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n"
                                  "<meta charset=\"utf-8\">\n<title>") +
                   title + QStringLiteral("</title>\n");
    if (!style.isEmpty())
        head += QStringLiteral("<style>\n") + style + QStringLiteral("</style>\n");
    return head;
}
