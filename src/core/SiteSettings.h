#pragma once

#include <QString>

// Installation settings, section [SITE] of zelvobrivo.conf. Every program of one
// installation reads the same values; a missing file or key gives the default.
struct SiteSettings
{
    QString keyText; // KEYTEXT: key text of the stored-password cipher
    QString creationPassword; // CREATEPW: database creation password, proposed database password
    QString masterPassword; // MASTERPW: initial password of the master operator
    QString updateServer; // UPDATESERVER: base address of program file downloads
    QString upgradeServer; // UPGRADESERVER: base address of automatic upgrades
    QString remoteServer; // REMOTESERVER: base address of the remote-support client
    QString homepage; // HOMEPAGE: the reseller's home page
    QString blog; // BLOG: the supplier's blog
    QString updatePublicKey; // UPDATEPUBKEY: Ed25519 key (Base64) of download signatures; empty refuses downloads
    QString firebirdConfigDir; // FBCONFDIR: Firebird's configuration folder

    static SiteSettings defaults();
    // An empty KEYTEXT, CREATEPW or MASTERPW also gives the default; other keys keep an
    // empty value (it means "none"). A file that exists but is not read (over 1 MiB, no
    // permission) gives the defaults and sets *error to a text naming the file.
    static SiteSettings read(const QString &confFileName, QString *error = nullptr);

    // /etc/firebird/3.0/ when present, else the first of /etc/firebird/*/ or
    // /opt/firebird/; empty when there is none.
    static QString findFirebirdConfigDir();
};
