#include "PcscCardWatch.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <winscard.h>

#include <atomic>
#include <utility>

namespace {

const char PnpNotification[] = "\\\\?PnP?\\Notification";
// Tries of one card's UID before the presentation is given up (until the card is taken away).
constexpr int UidReadTries = 3;
constexpr unsigned long UidRetryPauseMs = 100;

QString pcscError(LONG rv)
{
    return QStringLiteral("%1 (0x%2)").arg(QString::fromLatin1(pcsc_stringify_error(rv))).arg(quint32(rv), 8, 16, QLatin1Char('0'));
}

// The reader names of a multi-string ("A\0B\0\0").
QStringList splitNames(const char *names, DWORD length)
{
    QStringList list;
    const char *end = names + length;
    for (const char *name = names; name < end && *name; name += qstrlen(name) + 1)
        list << QString::fromUtf8(name);
    return list;
}

LONG listReaders(SCARDCONTEXT context, QStringList *readers)
{
    readers->clear();
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD length = 0;
        LONG rv = SCardListReaders(context, nullptr, nullptr, &length);
        if (rv == SCARD_E_NO_READERS_AVAILABLE)
            return SCARD_S_SUCCESS;
        if (rv != SCARD_S_SUCCESS)
            return rv;
        QByteArray names(int(length), '\0');
        rv = SCardListReaders(context, nullptr, names.data(), &length);
        if (rv == SCARD_E_INSUFFICIENT_BUFFER)
            continue; // a reader came between the two calls
        if (rv == SCARD_E_NO_READERS_AVAILABLE)
            return SCARD_S_SUCCESS;
        if (rv != SCARD_S_SUCCESS)
            return rv;
        *readers = splitNames(names.constData(), qMin<DWORD>(length, DWORD(names.size())));
        return SCARD_S_SUCCESS;
    }
    return SCARD_E_INSUFFICIENT_BUFFER;
}

// One presentation of a card, followed across the watch's calls. A card counts as presented anew
// when the reader was empty before, or when its event counter (the upper word of the state, one
// step for each insertion and each removal) moved by two or more since the last look: taken away
// and put back in between. After the reader or pcscd was out of sight, the card found on the reader
// is the same presentation when its UID is the one read before.
class Presentation
{
public:
    void sightLost()
    {
        m_sightLost = m_sightLost || m_cardOn;
        m_cardOn = false;
        m_counterKnown = false;
    }
    void cardGone(quint32 counter)
    {
        m_cardOn = false;
        m_sightLost = false;
        m_uid.clear();
        remember(counter);
    }
    // A card is on the reader: whether it is to be read.
    bool cardSeen(quint32 counter)
    {
        const bool fresh = !m_cardOn || (m_counterKnown && quint16(counter - m_counter) >= 2);
        remember(counter);
        return fresh;
    }
    // The UID of the card seen: whether it is a new presentation to deliver.
    bool uidRead(const QByteArray &uid)
    {
        const bool same = m_sightLost && uid == m_uid;
        m_cardOn = true;
        m_sightLost = false;
        m_uid = uid;
        return !same;
    }
    // A card that gave no UID is left alone until it is taken away.
    void unreadable()
    {
        m_cardOn = true;
        m_sightLost = false;
        m_uid.clear();
    }

private:
    void remember(quint32 counter)
    {
        m_counter = counter;
        m_counterKnown = true;
    }

    bool m_cardOn = false;
    bool m_sightLost = false;
    bool m_counterKnown = false;
    quint32 m_counter = 0;
    QByteArray m_uid;
};

} // namespace

struct PcscCardWatch::Private
{
    QString prefix;
    unsigned long retryMs = 1000;
    QThread *thread = nullptr;
    std::atomic_bool stopping{false};

    mutable QMutex mutex; // everything below
    QWaitCondition wake;
    bool hasContext = false;
    SCARDCONTEXT context = 0;
    QList<QByteArray> uids;
    State state = State::Starting;
    QString reader;
};

PcscCardWatch::PcscCardWatch(const QString &readerPrefix, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->prefix = readerPrefix;
}

PcscCardWatch::~PcscCardWatch()
{
    stop();
}

void PcscCardWatch::setRetryInterval(int milliseconds)
{
    d->retryMs = static_cast<unsigned long>(qMax(10, milliseconds));
}

void PcscCardWatch::start()
{
    if (d->thread)
        return;
    d->stopping = false;
    d->thread = QThread::create([this] { run(); });
    d->thread->setObjectName(QStringLiteral("PcscCardWatch"));
    d->thread->start();
}

// SCardCancel ends only a wait already under way, so it is repeated until the thread has ended: a
// wait the thread was about to begin when asked to stop is ended by the next one.
void PcscCardWatch::stop()
{
    if (!d->thread)
        return;
    d->stopping = true;
    do {
        QMutexLocker lock(&d->mutex);
        d->wake.wakeAll();
        if (d->hasContext)
            SCardCancel(d->context);
    } while (!d->thread->wait(50));
    delete d->thread;
    d->thread = nullptr;
}

QList<QByteArray> PcscCardWatch::takeUids()
{
    QMutexLocker lock(&d->mutex);
    return std::exchange(d->uids, {});
}

PcscCardWatch::State PcscCardWatch::state() const
{
    QMutexLocker lock(&d->mutex);
    return d->state;
}

QString PcscCardWatch::readerName() const
{
    QMutexLocker lock(&d->mutex);
    return d->reader;
}

QStringList PcscCardWatch::readerNames(QString *error)
{
    SCARDCONTEXT context = 0;
    LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    QStringList readers;
    if (rv == SCARD_S_SUCCESS) {
        rv = listReaders(context, &readers);
        SCardReleaseContext(context);
    }
    if (error)
        *error = rv == SCARD_S_SUCCESS ? QString() : pcscError(rv);
    return readers;
}

// The watch's thread: everything that talks to pcscd runs here.
void PcscCardWatch::run()
{
    Presentation presentation;
    const auto setState = [this](State state, const QString &reader = QString()) {
        {
            QMutexLocker lock(&d->mutex);
            if (d->state == state && d->reader == reader)
                return;
            d->state = state;
            d->reader = reader;
        }
        emit stateChanged();
    };
    const auto pause = [this](unsigned long milliseconds) {
        QMutexLocker lock(&d->mutex);
        if (!d->stopping)
            d->wake.wait(&d->mutex, milliseconds);
    };
    const auto dropContext = [this] {
        QMutexLocker lock(&d->mutex);
        if (d->hasContext)
            SCardReleaseContext(d->context);
        d->hasContext = false;
    };
    // pcscd went away (or never answered): try again after a pause.
    const auto serviceLost = [&](LONG rv) {
        dropContext();
        presentation.sightLost();
        if (state() != State::NoService)
            emit diagnostic(QStringLiteral("PC/SC 서비스 응답 없음 : ") + pcscError(rv));
        setState(State::NoService);
        pause(d->retryMs);
    };

    SCARD_READERSTATE pnp{};
    pnp.szReader = PnpNotification;
    pnp.dwCurrentState = SCARD_STATE_UNAWARE;

    while (!d->stopping) {
        SCARDCONTEXT context = 0;
        {
            QMutexLocker lock(&d->mutex);
            context = d->context;
            if (!d->hasContext) {
                lock.unlock(); // stop() may cancel meanwhile: it takes the lock
                const LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
                if (rv != SCARD_S_SUCCESS) {
                    serviceLost(rv);
                    continue;
                }
                lock.relock();
                d->context = context;
                d->hasContext = true;
                pnp.dwCurrentState = SCARD_STATE_UNAWARE;
            }
        }

        QStringList readers;
        LONG rv = listReaders(context, &readers);
        if (rv != SCARD_S_SUCCESS) {
            serviceLost(rv);
            continue;
        }
        QString chosen;
        for (const QString &reader : std::as_const(readers)) {
            if (reader.startsWith(d->prefix)) {
                chosen = reader;
                break;
            }
        }

        if (chosen.isEmpty()) {
            presentation.sightLost();
            setState(readers.isEmpty() ? State::NoReader : State::ReaderNotFound);
            // Woken by a reader plugged in or out; the time limit covers one that came between
            // the list above and the start of this wait.
            rv = SCardGetStatusChange(context, DWORD(d->retryMs), &pnp, 1);
            if (rv == SCARD_S_SUCCESS)
                pnp.dwCurrentState = pnp.dwEventState & ~DWORD(SCARD_STATE_CHANGED);
            else if (rv != SCARD_E_TIMEOUT && rv != SCARD_E_CANCELLED)
                serviceLost(rv);
            continue;
        }

        if (state() != State::Ready || readerName() != chosen)
            emit diagnostic(QStringLiteral("PC/SC 리더 : ") + chosen);
        setState(State::Ready, chosen);
        const QByteArray readerName = chosen.toUtf8();
        SCARD_READERSTATE reader{};
        reader.szReader = readerName.constData();
        reader.dwCurrentState = SCARD_STATE_UNAWARE;
        while (!d->stopping) {
            rv = SCardGetStatusChange(context, INFINITE, &reader, 1);
            if (d->stopping || rv == SCARD_E_TIMEOUT)
                continue;
            if (rv == SCARD_E_UNKNOWN_READER) { // gone before the wait began
                presentation.sightLost();
                break;
            }
            if (rv != SCARD_S_SUCCESS) {
                serviceLost(rv);
                break;
            }
            const DWORD event = reader.dwEventState;
            reader.dwCurrentState = event & ~DWORD(SCARD_STATE_CHANGED);
            if (event & (SCARD_STATE_UNKNOWN | SCARD_STATE_IGNORE)) { // unplugged
                presentation.sightLost();
                break;
            }
            const auto counter = quint32((event >> 16) & 0xFFFF);
            if (!(event & SCARD_STATE_PRESENT)) {
                presentation.cardGone(counter);
                continue;
            }
            if (!presentation.cardSeen(counter))
                continue;
            if (event & SCARD_STATE_MUTE) {
                presentation.unreadable();
                emit diagnostic(QStringLiteral("응답하지 않는 카드입니다"));
                continue;
            }
            QByteArray uid;
            QString why;
            for (int attempt = 0; attempt < UidReadTries && !d->stopping; ++attempt) {
                if (attempt > 0)
                    pause(UidRetryPauseMs);
                SCARDHANDLE card = 0;
                DWORD protocol = 0;
                rv = SCardConnect(context, readerName.constData(), SCARD_SHARE_SHARED,
                                  SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
                if (rv == SCARD_S_SUCCESS) {
                    static const BYTE getUid[] = {0xFF, 0xCA, 0x00, 0x00, 0x00};
                    BYTE answer[258];
                    DWORD length = sizeof answer;
                    rv = SCardTransmit(card, protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1,
                                       getUid, sizeof getUid, nullptr, answer, &length);
                    SCardDisconnect(card, SCARD_LEAVE_CARD);
                    if (rv == SCARD_S_SUCCESS && length >= 3 && answer[length - 2] == 0x90 && answer[length - 1] == 0x00) {
                        uid = QByteArray(reinterpret_cast<const char *>(answer), int(length - 2));
                        break;
                    }
                    why = rv == SCARD_S_SUCCESS
                        ? QStringLiteral("응답 %1").arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(answer), int(length)).toHex(' ')))
                        : pcscError(rv);
                } else {
                    why = pcscError(rv);
                }
                if (rv == SCARD_W_REMOVED_CARD || rv == SCARD_E_NO_SMARTCARD)
                    break; // taken away already: the next look sees it gone
            }
            if (uid.isEmpty()) {
                presentation.unreadable();
                emit diagnostic(QStringLiteral("카드 UID를 읽지 못했습니다 : ") + why);
                continue;
            }
            if (!presentation.uidRead(uid)) {
                emit diagnostic(QStringLiteral("리더 위에 그대로 있던 카드 : ") + QString::fromLatin1(uid.toHex()).toUpper());
                continue;
            }
            {
                QMutexLocker lock(&d->mutex);
                d->uids << uid;
            }
            emit uidsRead();
        }
    }
    dropContext();
}
