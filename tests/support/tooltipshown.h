#pragma once

#include <QTextDocument>
#include <QVariant>

// The text a tooltip shows for the value of Qt::ToolTipRole: what looks like markup is rendered,
// anything else is shown as it is.
inline QString ShownToolTip(const QVariant &tip)
{
    const QString text = tip.toString();
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}
