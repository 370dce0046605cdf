#pragma once

#include <QString>

// The texts the updater shows, kept in one place for the run and its window.
struct UpdateText
{
    static QString applicationTitle() { return QStringLiteral("Tellum淘宝批量发货助手"); }
    static QString windowCaption() { return QStringLiteral("Tellum软件升级"); }
    static QString headerLine() { return QStringLiteral("Tellum淘宝批量发货助手在线升级"); }
    static QString waiting() { return QStringLiteral("正在等待执行更新"); }
    static QString updating() { return QStringLiteral("正在更新"); }
    static QString itemColumn() { return QStringLiteral("下载内容"); }
    static QString stateColumn() { return QStringLiteral("状态"); }
    static QString stateGroup() { return QStringLiteral("状态"); }
    static QString cancel() { return QStringLiteral("取消"); }
    static QString done() { return QStringLiteral("完成"); }
    static QString fetchingTitle() { return QStringLiteral("正在获取服务器更新资料..."); }
    static QString fetchingMessage() { return QStringLiteral("正在获取服务器更新资料"); }
    static QString downloadingStatus() { return QStringLiteral("正在下载更新文件..."); }
    static QString downloadingState() { return QStringLiteral("下载中(HTTP)..."); }
    static QString downloadedState() { return QStringLiteral("下载完成,后续处理..."); }
    static QString failedState() { return QStringLiteral("失败-HTTP 网络出错或源文件不存在."); }
    // The download came whole, but its signature is missing, broken or made with another key.
    static QString signatureFailedState()
    {
        return QStringLiteral("失败-文件签名校验失败,未安装.");
    }
    // Fewer bytes came than the server announced.
    static QString incompleteState() { return QStringLiteral("失败-下载的文件不完整,未安装."); }
    // The new program was checked but could not be put in place: the program folder refused it.
    static QString folderFailedState() { return QStringLiteral("失败-程序文件夹不能写入,未安装."); }
    // The grid's line for the couriers' rules file that comes with a new version.
    static QString rulesItemText() { return QStringLiteral("快递单号规则文件 couriers.json"); }
    // After the new version was put in place.
    static QString finishedStatus() { return QStringLiteral("执行在线升级完毕."); }
    // After a download that was tried and refused or failed: the grid's line says why.
    static QString notInstalledTitle()
    {
        return QStringLiteral("在线升级失败,原来的程序保持不变.");
    }
    static QString notInstalledMessage()
    {
        return QStringLiteral(
            "在线升级失败: 新版本没有安装，原来的程序保持不变。原因见上面的列表。");
    }
    static QString serverUnreachableTitle() { return QStringLiteral("无法取得升级信息."); }
    // The update server could not be asked, or its answer could not be used; `reason` says how.
    static QString serverUnreachable(const QString &reason)
    {
        return QStringLiteral("无法从升级服务器取得新版本的信息: %1\n"
                              "没有安装任何文件，原来的程序保持不变。请检查网络连接后再试。")
            .arg(reason);
    }
    static QString serverSettingInvalid()
    {
        return QStringLiteral("配置文件 dorrik.ini 中的升级服务器地址 updateServerHost 无效, "
                              "应为 http://主机[:端口]");
    }
    static QString notAVersion(const QString &page)
    {
        return QStringLiteral("%1 的回答不是版本号").arg(page);
    }
    static QString upToDateTitle()
    {
        return QStringLiteral("感谢使用Tellum淘宝批量发货助手-在线升级．");
    }
    static QString upToDateMessage()
    {
        return QStringLiteral(
            "您的计算机的\"Tellum淘宝批量发货助手\"软件及组件都是最新的，没有可升级文件．");
    }
    static QString onlineUpgradeCaption() { return QStringLiteral("在线升级"); }
    static QString startProgramQuestion()
    {
        return QStringLiteral("在线升级完成，是否现在运行\"Tellum淘宝批量发货助手\"?");
    }
    // Asked instead after a run that installed nothing.
    static QString startUnchangedProgramQuestion()
    {
        return QStringLiteral("在线升级没有安装新版本，原来的程序保持不变。\n"
                              "是否现在运行原来的\"Tellum淘宝批量发货助手\"?");
    }
    static QString errorCaption() { return QStringLiteral("错误"); }
    static QString mainProgramMissing() { return QStringLiteral("未找到主程序,无法运行升级程序"); }

    // "(524.00KB)" for 536576 bytes; megabytes from 1048576 bytes on. A length the server did not
    // announce (-1) gives "(-0.00KB)".
    [[nodiscard]] static QString DownloadSizeText(qint64 length);

    // The grid's description of the download: the application title, the new version and its size.
    [[nodiscard]] static QString DownloadItemText(const QString &remoteVersion, qint64 length);
};
