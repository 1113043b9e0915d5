/*
 * Receives datagrams on one UDP socket bound by listen and turns them into signals. On each
 * readyRead, readPending drains every queued datagram. It emits datagramReceived for each
 * non-empty one, and additionally mealNoticeReceived when the bytes equal MealNotice's payload. A
 * failed bind stores a Korean message in m_error and emits bindFailed; a later successful bind
 * clears the message.
 */
#include "MealNoticeListener.h"

#include "MealNotice.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

// Qt's own socket texts are English; the console's users read these.
QString bindFailure(QAbstractSocket::SocketError error, quint16 port)
{
    // The three errors a bind usually gives get their own cause; any other error falls back to the
    // generic text, always naming the port.
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("배식 알림을 받을 수 없습니다. 다른 프로그램이 UDP %1 포트를 사용 중입니다.").arg(port);
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("배식 알림을 받을 수 없습니다. UDP %1 포트를 열 권한이 없습니다.").arg(port);
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QStringLiteral("배식 알림을 받을 수 없습니다. 이 컴퓨터에 없는 주소입니다 (UDP %1 포트).").arg(port);
    default:
        return QStringLiteral("배식 알림을 받을 수 없습니다. UDP %1 포트를 열지 못했습니다.").arg(port);
    }
}

} // namespace

MealNoticeListener::MealNoticeListener(QObject *parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
{
    // Connected at construction, so datagrams arriving once listen has bound are read.
    connect(m_socket, &QUdpSocket::readyRead, this, &MealNoticeListener::readPending);
}

bool MealNoticeListener::listen(quint16 port, const QHostAddress &address)
{
    if (m_socket->bind(address, port)) {
        m_error.clear();
        return true;
    }
    // The socket's error is read straight after the failed bind, while it still describes that
    // failure.
    m_error = bindFailure(m_socket->error(), port);
    emit bindFailed(m_error);
    return false;
}

quint16 MealNoticeListener::port() const
{
    return m_socket->localPort();
}

bool MealNoticeListener::isMealNotice(const QByteArray &datagram)
{
    // Exact comparison: a datagram that merely starts with the payload is not a notice.
    return datagram == MealNotice::Payload;
}

void MealNoticeListener::readPending()
{
    // All queued datagrams are read in one call, since readyRead is not raised again for ones
    // already waiting.
    while (m_socket->hasPendingDatagrams()) {
        const QByteArray data = m_socket->receiveDatagram().data();
        // An empty datagram produces neither signal.
        if (data.isEmpty())
            continue;
        // The stations send ASCII; anything else is shown as well as it decodes.
        emit datagramReceived(QString::fromLocal8Bit(data));
        if (isMealNotice(data))
            emit mealNoticeReceived();
    }
}
