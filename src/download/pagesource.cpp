#include "download/pagesource.h"

#include "textutil/outsidetext.h"

using namespace Qt::StringLiterals;

namespace {
// One name for each charset however it is labelled.
QString charsetKey(const QString &name)
{
    const QString key = name.trimmed().toLower().remove(u'-').remove(u'_');
    if (key == u"gbk"_s || key == u"gb2312"_s || key == u"gb18030"_s || key == u"xgbk"_s ||
        key == u"cp936"_s)
        return u"gbk"_s;
    return key;
}
} // namespace

SourceVerdict JudgePageSource(const QByteArray &bytes, const QByteArray &contentType,
                              const QString &characterSet)
{
    SourceVerdict verdict;
    if (bytes.trimmed().isEmpty()) {
        verdict.problem = u"页面是空的"_s;
        return verdict;
    }
    const OutsideText decoded = DecodeOutsideText(bytes, CharsetOfContentType(contentType));
    verdict.text = decoded.text;
    verdict.encoding = decoded.encoding;
    verdict.readAlike = charsetKey(decoded.encoding) == charsetKey(characterSet);
    if (!decoded.text.contains(u"</html>"_s, Qt::CaseInsensitive))
        verdict.problem = u"页面不完整: 没有结尾的“</html>”"_s;
    return verdict;
}
