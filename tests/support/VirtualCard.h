#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>

// A contactless card on a vpcd reader (PrivatePcscd), played over vpcd's own protocol on a thread of
// its own, so it answers whatever the test's thread is doing. Connecting to the slot's port puts the
// card on the reader; closing the connection takes it away. Every frame is a 2-byte big-endian
// length and a payload: one-byte payloads 0x00, 0x01, 0x02 (power off, on, reset) have no answer,
// 0x04 asks for the ATR (at every presence poll of pcscd); any other payload is an APDU, and
// FF CA 00 00 00 is answered with the UID and 90 00.
class VirtualCard
{
public:
    explicit VirtualCard(const QByteArray &uid);
    ~VirtualCard();
    VirtualCard(const VirtualCard &) = delete;
    VirtualCard &operator=(const VirtualCard &) = delete;

    // Puts the card on the reader listening at 127.0.0.1:port (connecting again until it is there).
    // Left on the reader, a card whose connection the reader drops (the reader unplugged, pcscd
    // restarted) connects again as soon as it can: it is still lying there.
    void present(quint16 port, bool leftOnReader = false);
    void takeAway();

    // How often the card was asked for its UID.
    int uidRequests() const { return m_uidRequests; }

private:
    void play(quint16 port, bool leftOnReader);
    bool serve(int socket);

    const QByteArray m_uid;
    std::thread m_thread;
    std::atomic_bool m_stop{false};
    std::atomic_int m_socket{-1};
    std::atomic_int m_uidRequests{0};
};
