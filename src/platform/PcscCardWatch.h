#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The contactless readers of the smart-card stack (pcscd, through libpcsclite), watched on a
// thread of its own so that the window never waits on pcscd or a card.
//
// The watch picks the first reader whose name starts with the given prefix (any reader for an empty
// one), waits for cards with SCardGetStatusChange and asks each card presented for its UID
// (FF CA 00 00 00), once per presentation: a card left on the reader is not read again until it is
// taken away, also when the reader or pcscd was gone meanwhile (the same UID found on the reader
// again is the same presentation). Readers plugged in or out are noticed through the
// "\\?PnP?\Notification" pseudo-reader; a context lost with pcscd is established again once
// pcscd answers. stop() ends the wait with SCardCancel.
class PcscCardWatch : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Starting,       // not asked pcscd yet
        NoService,      // pcscd does not answer
        NoReader,       // pcscd has no reader
        ReaderNotFound, // no reader's name starts with the prefix
        Ready,          // watching readerName()
    };
    Q_ENUM(State)

    explicit PcscCardWatch(const QString &readerPrefix, QObject *parent = nullptr);
    // Stops the watch.
    ~PcscCardWatch() override;

    // Milliseconds between two attempts to reach pcscd, and between two looks at the reader list
    // while no reader is watched (default 1000). Before start().
    void setRetryInterval(int milliseconds);

    void start();
    // Ends the wait (SCardCancel) and the thread; the UIDs read before stay for takeUids().
    void stop();

    // The UIDs read since the last call, in the order read.
    QList<QByteArray> takeUids();
    State state() const;
    // The reader watched (state Ready).
    QString readerName() const;

    // The readers pcscd has now; empty with *error set when pcscd does not answer.
    static QStringList readerNames(QString *error = nullptr);

signals:
    // takeUids() has something. Emitted on the watch's thread; receivers elsewhere get it queued.
    void uidsRead();
    void stateChanged();
    // A line for the station's diagnostics pane (reader chosen, card unreadable ...).
    void diagnostic(const QString &line);

private:
    struct Private;
    void run();

    std::unique_ptr<Private> d;
};
