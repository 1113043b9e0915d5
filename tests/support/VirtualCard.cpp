/*
 * Plays a contactless card for a reader listening on loopback. present starts a thread that
 * connects to the reader's port, retrying every 50 ms, and answers length-prefixed frames until
 * the reader hangs up or takeAway stops it. One-byte frames are power commands, and only one of
 * them gets an answer, the ATR. A UID request is counted and answered with the card's UID;
 * anything else gets a not-supported status.
 */
#include "VirtualCard.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// PC/SC part 3 ATR of a MIFARE Classic 1K card, as a contactless reader reports it.
const QByteArray Atr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");

bool sendFrame(int socket, const QByteArray &payload)
{
    QByteArray frame;
    // The length is two bytes, big-endian, so a 20-byte payload is preceded by 00 14.
    frame.append(char(payload.size() >> 8)).append(char(payload.size() & 0xFF)).append(payload);
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(socket, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

bool receiveAll(int socket, char *buffer, size_t size)
{
    size_t received = 0;
    while (received < size) {
        const ssize_t n = ::recv(socket, buffer + received, size - received, 0);
        if (n <= 0)
            return false;
        received += size_t(n);
    }
    return true;
}

} // namespace

VirtualCard::VirtualCard(const QByteArray &uid)
    : m_uid(uid)
{
}

VirtualCard::~VirtualCard()
{
    takeAway();
}

void VirtualCard::present(quint16 port, bool leftOnReader)
{
    // Any card already presented is taken away first, so at most one play thread runs.
    takeAway();
    m_stop = false;
    m_thread = std::thread([this, port, leftOnReader] { play(port, leftOnReader); });
}

void VirtualCard::takeAway()
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    const int socket = m_socket.load();
    // Shutting the socket down wakes a blocked recv in serve. The play thread still closes the
    // descriptor itself.
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
    m_thread.join();
}

void VirtualCard::play(quint16 port, bool leftOnReader)
{
    sockaddr_in reader{};
    reader.sin_family = AF_INET;
    reader.sin_port = htons(port);
    reader.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool served = false;
    // With leftOnReader, the card reconnects after each dropped connection until it is taken away.
    // Otherwise it stops after the first connection it served.
    while (!m_stop && !(served && !leftOnReader)) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return;
        if (::connect(socket, reinterpret_cast<const sockaddr *>(&reader), sizeof reader) != 0) {
            ::close(socket);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // Storing the socket lets takeAway shut it down. The m_stop check covers a takeAway that
        // read the socket before it was stored.
        m_socket = socket;
        served = true;
        if (!m_stop)
            serve(socket);
        m_socket = -1;
        ::close(socket);
    }
}

// Answers the reader until it drops the connection or the card is taken away.
bool VirtualCard::serve(int socket)
{
    while (!m_stop) {
        pollfd wait{socket, POLLIN, 0};
        const int ready = ::poll(&wait, 1, 50);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        unsigned char length[2];
        if (!receiveAll(socket, reinterpret_cast<char *>(length), sizeof length))
            return false;
        // A zero-length frame reads no payload and is answered with the not-supported status.
        QByteArray payload(length[0] << 8 | length[1], '\0');
        if (!payload.isEmpty() && !receiveAll(socket, payload.data(), size_t(payload.size())))
            return false;
        if (payload.size() == 1) {
            if (payload.at(0) == 0x04 && !sendFrame(socket, Atr))
                return false;
            continue; // power off, on, reset: no answer
        }
        QByteArray answer;
        if (payload.startsWith(QByteArray::fromHex("FFCA0000"))) {
            ++m_uidRequests;
            answer = m_uid + QByteArray::fromHex("9000");
        } else {
            answer = QByteArray::fromHex("6D00"); // instruction not supported
        }
        if (!sendFrame(socket, answer))
            return false;
    }
    return true;
}
