#include "store/buildsettings.h"

#include "textutil/apperror.h"
#include "textutil/gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QUrl>

#include <libpq-fe.h>

namespace {

class SettingsReader
{
public:
    explicit SettingsReader(const QString &iniPath)
        : m_settings(iniPath, QSettings::IniFormat)
        , m_iniPath(iniPath)
    {}

    [[nodiscard]] QString text(const QString &key) const
    {
        const QString value = m_settings.value(key).toString().trimmed();
        if (value.isEmpty())
            fail(key, QStringLiteral("缺少此项"));
        return value;
    }

    [[nodiscard]] QString optional(const QString &key) const
    {
        return m_settings.value(key).toString().trimmed();
    }

    // The value as written on its line, for a value whose commas and backslashes belong to it
    // (QSettings would split "host=a,b" into a list). A value in double quotes, as QSettings
    // itself writes one, is read the QSettings way.
    [[nodiscard]] QString whole(const QString &key) const
    {
        QFile file(m_iniPath);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return text(key);
        bool general = true; // keys before the first section belong to [General]
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(u'[')) {
                general = line == u"[General]";
                continue;
            }
            const qsizetype equals = line.indexOf(u'=');
            if (!general || equals <= 0 || line.first(equals).trimmed() != key)
                continue;
            const QString value = line.sliced(equals + 1).trimmed();
            if (value.isEmpty() || value.startsWith(u'"'))
                break;
            return value;
        }
        return text(key);
    }

    [[nodiscard]] QString origin(const QString &key) const
    {
        const QString value = text(key);
        const QUrl url(value, QUrl::StrictMode);
        const bool wellFormed = url.isValid() && !url.host().isEmpty() &&
                                (url.scheme() == u"http" || url.scheme() == u"https") &&
                                (url.path().isEmpty() || url.path() == u"/") && !url.hasQuery() &&
                                !url.hasFragment() && url.userInfo().isEmpty();
        if (!wellFormed)
            fail(key, QStringLiteral("应为 http://主机[:端口] 或 https://主机[:端口]"));
        return url.adjusted(QUrl::StripTrailingSlash).toString();
    }

    [[nodiscard]] QString matching(const QString &key, const QRegularExpression &form,
                                   const QString &expected) const
    {
        const QString value = text(key);
        if (!form.match(value).hasMatch())
            fail(key, expected);
        return value;
    }

    [[noreturn]] void fail(const QString &key, const QString &why) const
    {
        throw AppError(QStringLiteral("配置文件 %1 中的设置 %2 无效: %3")
                           .arg(QFileInfo(m_iniPath).absoluteFilePath(), key, why));
    }

    [[nodiscard]] bool exists() const { return m_settings.status() == QSettings::NoError; }

private:
    QSettings m_settings;
    QString m_iniPath;
};

// A key's or section's name as QSettings reads it from a line: "%XX" and "%UXXXX" stand for the
// character of that code.
QString UnescapedName(QStringView written)
{
    QString name;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const bool wide = written.sliced(i).startsWith(u"%U");
        const qsizetype start = i + (wide ? 2 : 1);
        const qsizetype end = start + (wide ? 4 : 2);
        bool ok = false;
        const ushort code = written.at(i) == u'%' && end <= written.size()
                                ? written.sliced(start, end - start).toUShort(&ok, 16)
                                : 0;
        if (ok)
            i = end - 1;
        name += ok ? QChar(code) : written.at(i);
    }
    return name;
}

// Of two lines that name the same key only one is read (QSettings reads the last, the connection
// string is taken as written from the first), and the other is never looked at: a key given twice
// is refused, since the line not read may hold what the program refuses, a password say. Names are
// told apart as QSettings on Windows tells them, whatever their case; [General] holds the keys
// before the first section.
void RefuseRepeatedKeys(const SettingsReader &reader, const QString &iniPath)
{
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return; // the reader has said why it cannot read the file
    QString section;
    QHash<QString, int> firstLines; // section/key, case folded -> the line that named it first
    for (int lineNumber = 1; !file.atEnd(); ++lineNumber) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            section = UnescapedName(
                QStringView(line).sliced(1, (close > 0 ? close : line.size()) - 1).trimmed());
            if (section.compare(u"General", Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (line.startsWith(u';') || equals <= 0)
            continue;
        const QString key = UnescapedName(QStringView(line).first(equals).trimmed());
        const QString name = section.isEmpty() ? key : section + u'/' + key;
        const QString folded = name.toCaseFolded();
        if (const auto first = firstLines.constFind(folded); first != firstLines.cend())
            reader.fail(name, QStringLiteral("写了两次 (第 %1 行和第 %2 行). 每项设置只能写一次, "
                                             "请删去多余的一行")
                                  .arg(*first)
                                  .arg(lineNumber));
        firstLines.insert(folded, lineNumber);
    }
}

// The password stays out of the settings file: libpq reads it from PGPASSWORD or ~/.pgpass. The
// string is read by libpq's own parser, so that every spelling libpq accepts is caught (key=value
// with or without blanks and quotes, user:password@ and ?password= in an address). The refusal
// names the key only: the value is a secret.
void RefusePassword(const SettingsReader &reader, const QString &key, const QString &connection)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(connection.toUtf8().constData(), &error);
    const auto release = qScopeGuard([&] {
        PQconninfoFree(options);
        PQfreemem(error);
    });
    // libpq's own message may quote a piece of the string, which could be the password.
    if (options == nullptr)
        reader.fail(key,
                    QStringLiteral("不是 libpq 连接字符串 (应为 host=... dbname=... user=... 或 "
                                   "postgresql://用户@主机/数据库)"));
    for (const PQconninfoOption *option = options; option->keyword != nullptr; ++option) {
        const QString keyword = QString::fromLatin1(option->keyword);
        if (option->val != nullptr && keyword.contains(u"password"))
            reader.fail(key, QStringLiteral(
                                 "含有 %1. 不要在配置文件中保存密码, 请使用 PGPASSWORD 或 .pgpass")
                                 .arg(keyword));
    }
}

StoreLocation readStoreLocation(const SettingsReader &reader)
{
    StoreLocation location;
    const QString backend = reader.optional(QStringLiteral("storeBackend"));
    if (backend.isEmpty() || backend == u"sqlite") {
        location.backend = StoreBackend::Sqlite;
    } else if (backend == u"postgresql") {
        location.backend = StoreBackend::Postgresql;
        const QString key = QStringLiteral("storeConnection");
        location.connection = reader.whole(key);
        RefusePassword(reader, key, location.connection);
    } else {
        reader.fail(QStringLiteral("storeBackend"), QStringLiteral("应为 sqlite 或 postgresql"));
    }
    location.operatorName = reader.optional(QStringLiteral("storeOperator"));
    return location;
}

} // namespace

BuildSettings BuildSettings::load(const QString &iniPath)
{
    if (!QFileInfo::exists(iniPath))
        throw AppError(
            QStringLiteral("找不到配置文件 %1").arg(QFileInfo(iniPath).absoluteFilePath()));
    const SettingsReader reader(iniPath);
    if (!reader.exists())
        throw AppError(
            QStringLiteral("无法读取配置文件 %1").arg(QFileInfo(iniPath).absoluteFilePath()));

    RefuseRepeatedKeys(reader, iniPath);

    BuildSettings settings;
    settings.marketplaceLoginHost = reader.origin(QStringLiteral("marketplaceLoginHost"));
    settings.marketplaceMemberHost = reader.origin(QStringLiteral("marketplaceMemberHost"));
    settings.marketplaceTradeHost = reader.origin(QStringLiteral("marketplaceTradeHost"));
    settings.mallTradeHost = reader.origin(QStringLiteral("mallTradeHost"));
    settings.marketplaceArchiveHost = reader.origin(QStringLiteral("marketplaceArchiveHost"));
    settings.marketplaceBuyerUnitHost = reader.origin(QStringLiteral("marketplaceBuyerUnitHost"));
    settings.marketplaceLogisticsHost = reader.origin(QStringLiteral("marketplaceLogisticsHost"));
    settings.updateServerHost = reader.origin(QStringLiteral("updateServerHost"));

    settings.mallDomain = reader.matching(QStringLiteral("mallDomain"),
                                          QRegularExpression(QStringLiteral("^[A-Za-z0-9.-]+$")),
                                          QStringLiteral("应为域名, 例如 tmall.com"));
    settings.soldListSellerNumber = reader.matching(
        QStringLiteral("soldListSellerNumber"), QRegularExpression(QStringLiteral("^[0-9]{9}$")),
        QStringLiteral("应为九位数字"));
    settings.makerHomePage = reader.text(QStringLiteral("makerHomePage"));
    settings.onlineHelpPage = reader.text(QStringLiteral("onlineHelpPage"));
    settings.supportEmail = reader.text(QStringLiteral("supportEmail"));

    KeyMaterial::Parts &keys = settings.keyParts;
    keys.codecAlphabet = reader.text(QStringLiteral("codecAlphabet"));
    if (!Codec64::isValidAlphabet(keys.codecAlphabet))
        reader.fail(QStringLiteral("codecAlphabet"),
                    QStringLiteral("应为 64 个 Base64 字符的一种排列"));
    const Codec64 codec(keys.codecAlphabet);
    const auto codecText = [&](const QString &key, qsizetype length) {
        const QString value = reader.text(key);
        if (value.size() != length || !codec.isCodecText(value))
            reader.fail(key, QStringLiteral("应为 %1 个编码字符").arg(length));
        return value;
    };
    for (std::size_t part = 0; part < keys.baseKeyParts.size(); ++part) {
        keys.baseKeyParts[part] = codecText(QStringLiteral("baseKeyPart%1").arg(part + 1),
                                            KeyMaterial::baseKeyPartLengths[part]);
    }
    keys.sealText = codecText(QStringLiteral("sealText"), KeyMaterial::sealTextLength);

    // Stored encoded twice with the private codec.
    const QString encodedTips = reader.text(QStringLiteral("tipsServiceBase"));
    settings.storeLocation = readStoreLocation(reader);

    settings.tipsServiceBase =
        FromGbk(codec.Decode64(QString::fromLatin1(codec.Decode64(encodedTips))));
    const QUrl tipsUrl(settings.tipsServiceBase, QUrl::StrictMode);
    if (!tipsUrl.isValid() || tipsUrl.host().isEmpty() || !settings.tipsServiceBase.endsWith(u'/'))
        reader.fail(QStringLiteral("tipsServiceBase"), QStringLiteral("解码后应为以 / 结尾的网址"));
    return settings;
}
