#include "browser/browserscripts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {
QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("browser resource %s is missing", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

QString scriptStringLiteral(const QString &text)
{
    // A JSON string is a script string literal; the array brackets are cut off.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}
} // namespace

namespace BrowserScripts {

const QString &bridgeSource()
{
    static const QString source = resourceText(u":/browser/bridge.js"_s);
    return source;
}

QString errorPage(const QUrl &url, const QString &errorText)
{
    static const QString page = resourceText(u":/browser/errorpage.html"_s);
    QString html = page;
    html.replace(u"{{url}}"_s, url.toString().toHtmlEscaped());
    html.replace(u"{{error}}"_s, errorText.toHtmlEscaped());
    return html;
}

QString documentWrite(const QByteArray &bytes)
{
    return u"(function (encoded) {"
           " const binary = atob(encoded);"
           " const bytes = new Uint8Array(binary.length);"
           " for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);"
           " const text = new TextDecoder(document.characterSet).decode(bytes);"
           " document.open(); document.write(text); document.close();"
           " })('"_s +
           QString::fromLatin1(bytes.toBase64()) + u"')"_s;
}

QString bridgeCall(const QString &function, const QStringList &arguments)
{
    QStringList literals;
    literals.reserve(arguments.size());
    for (const QString &argument : arguments)
        literals.append(scriptStringLiteral(argument));
    return u"dorrik."_s + function + u'(' + literals.join(u", "_s) + u')';
}

} // namespace BrowserScripts
