#pragma once

#include "UpdateSignature.h"

#include <QByteArray>
#include <QString>

class TestHttpServer;

// Signed files and releases as `brivoctl sign` and `brivoctl release` publish them, for the tests
// of everything that downloads.

// The signature of `bytes` published under `name`; aborts the test program when signing fails.
QByteArray signFor(const QString &name, const QByteArray &bytes, const UpdateKeyPair &key);

// The raw Ed25519 signature of the bytes alone, the form no server may use.
QByteArray signBytesAlone(const QByteArray &bytes, const UpdateKeyPair &key);

// Serves `body` at `path` and its signature (for the path's last segment) at `path` + ".sig".
void serveSigned(TestHttpServer &server, const QString &path, const QByteArray &body, const UpdateKeyPair &key);

// The information file naming `program`, `number` and the size and SHA-256 of `body`.
QByteArray informationFileFor(const QString &program, int number, const QByteArray &body);

// Serves a release of `program` under `folder` ("" or "/something"): the information file of
// `number` and `body` in "/update/" and the program in "/upfile/", both signed by `key`.
void serveRelease(TestHttpServer &server, const QString &program, int number, const QByteArray &body,
                  const UpdateKeyPair &key, const QString &folder = QString());

// A program file as a build makes it: some bytes with the marker of `number` among them.
QByteArray programWithMarker(int number, const QByteArray &filler = QByteArray());
