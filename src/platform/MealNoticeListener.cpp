#include "MealNoticeListener.h"

#include "MealNotice.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

MealNoticeListener::MealNoticeListener(QObject *parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, &MealNoticeListener::readPending);
}

bool MealNoticeListener::listen(quint16 port, const QHostAddress &address)
{
    if (m_socket->bind(address, port))
        return true;
    emit bindFailed(m_socket->errorString());
    return false;
}

quint16 MealNoticeListener::port() const
{
    return m_socket->localPort();
}

bool MealNoticeListener::isMealNotice(const QByteArray &datagram)
{
    return datagram == MealNotice::Payload;
}

void MealNoticeListener::readPending()
{
    while (m_socket->hasPendingDatagrams()) {
        const QByteArray data = m_socket->receiveDatagram().data();
        if (data.isEmpty())
            continue;
        // The stations send ASCII; anything else is shown as well as it decodes.
        emit datagramReceived(QString::fromLocal8Bit(data));
        if (isMealNotice(data))
            emit mealNoticeReceived();
    }
}
