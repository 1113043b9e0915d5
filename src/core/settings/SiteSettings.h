#pragma once

#include <QString>

// Installation settings, section [SITE] of zelvobrivo.conf. Every program of one
// installation reads the same values; a missing file or key gives the default.
struct SiteSettings
{
    static constexpr int DefaultMaxDownloadMb = 256;
    static constexpr int MinMaxDownloadMb = 1;
    static constexpr int MaxMaxDownloadMb = 4096;

    QString keyText; // KEYTEXT: key text of the stored-password cipher
    QString creationPassword; // CREATEPW: database creation password, proposed database password
    QString masterPassword; // MASTERPW: initial password of the master operator
    // The three server base addresses are empty unless a school sets them: with an empty address
    // nothing is checked or downloaded, so no outside name is ever looked up by default.
    QString updateServer; // UPDATESERVER: base address of program file downloads
    QString upgradeServer; // UPGRADESERVER: base address of automatic upgrades
    QString remoteServer; // REMOTESERVER: base address of the remote-support client
    QString homepage; // HOMEPAGE: the reseller's home page
    QString blog; // BLOG: the supplier's blog
    QString updatePublicKey; // UPDATEPUBKEY: Ed25519 key (Base64) of download signatures; empty refuses downloads
    // MAXDOWNLOADMB: the most a download may bring (MiB, 1 to 4096, default 256), counted on the bytes
    // received, whatever the server announces.
    int maxDownloadMb = DefaultMaxDownloadMb;
    QString firebirdConfigDir; // FBCONFDIR: Firebird's configuration folder
    QString winVer; // WINVER: the Windows version the utility reports ("major.minor[.build]", "6.1")
    // REGISTRYFILE: the file standing in for the account-control registry values; empty means
    // "registry.ini" in the program folder (see uacRegistryFile). A relative name is relative to
    // the program folder.
    QString registryFile;
    QString rebootCommand; // REBOOTCMD: restarts the computer ("systemctl reboot"); empty: none
    QString taskManagerCommand; // TASKMGRCMD: opens a task manager ("gnome-system-monitor"); empty: none

    // maxDownloadMb in bytes.
    qint64 maxDownloadBytes() const;

    static SiteSettings defaults();
    // An empty KEYTEXT, CREATEPW or MASTERPW also gives the default; other keys keep an
    // empty value (it means "none"). A file that exists but is not read (over 1 MiB, no
    // permission) gives the defaults and sets *error to a text naming the file.
    static SiteSettings read(const QString &confFileName, QString *error = nullptr);

    // /etc/firebird/3.0/ when present, else the first of /etc/firebird/*/ or
    // /opt/firebird/; empty when there is none.
    static QString findFirebirdConfigDir();

    // The full path of the account-control values' file for a program folder (registryFile, or
    // "registry.ini" there when it is empty).
    QString uacRegistryFile(const QString &programFolder) const;
};
