#pragma once

#include <QByteArray>

class QHttpServer;

// The maker's update server: the version page, the new executable (HEAD for its size, GET for the
// file) and its detached signature, and the couriers' rules file with its own signature. Tests set
// what it serves and which fault it shows.
class UpdateService
{
public:
    enum class Fault {
        None,
        WrongSignature,    // the signature with one bit turned over
        SignatureMissing,  // 404 for the signature
        ExecutableMissing, // 404 for the executable, for HEAD and GET alike
        DownloadMissing,   // the size is announced, but the download itself answers 404
        Truncated,         // the download's connection closes after half of the file
    };

    void install(QHttpServer &server);

    void setVersionText(const QByteArray &text) { m_versionText = text; }
    void setExecutable(const QByteArray &bytes) { m_executable = bytes; }
    void setSignature(const QByteArray &signature) { m_signature = signature; }
    void setFault(Fault fault) { m_fault = fault; }
    // Empty rules: the server has none and answers 404 for them and their signature.
    void setRules(const QByteArray &rules, const QByteArray &signature)
    {
        m_rules = rules;
        m_rulesSignature = signature;
    }

private:
    QByteArray m_versionText = QByteArrayLiteral("4.0.1.0");
    QByteArray m_executable;
    QByteArray m_signature;
    Fault m_fault = Fault::None;
    QByteArray m_rules;
    QByteArray m_rulesSignature;
};
