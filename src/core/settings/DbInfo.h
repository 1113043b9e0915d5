#pragma once

#include <QString>

// Connection settings of the database, section [DBMS] of zelvobrivo.conf.
class TDbInfo
{
public:
    TDbInfo() = default;

    QString Ip() const { return m_ip; }
    QString Port() const { return m_port; }
    QString UserId() const { return m_userId; }
    QString UserPassword() const { return m_userPassword; } // in clear, never log or show it

    // Reads IP, ID, PW and PORT when the file exists; otherwise nothing changes. PW is
    // deciphered with the installation's key text; a PW that cannot be deciphered gives
    // an empty password.
    void GetDatabaseInfo(const QString &confFileName);

    // Writes COMNAME, IP, ID, PW (enciphered) and PORT in one save, leaving the file readable
    // by its owner only. A file that could not be read is never written over.
    static bool SaveDatabaseInfo(const QString &confFileName, const QString &comName,
                                 const QString &ip, const QString &id,
                                 const QString &clearPassword, const QString &port,
                                 QString *errorString = nullptr);

private:
    QString m_ip;
    QString m_port = QStringLiteral("3050");
    QString m_userId;
    QString m_userPassword;
};
