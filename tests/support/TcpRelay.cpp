/*
 * A listening loopback socket plus one thread running run(), which polls a wake pipe, the listener
 * and both ends of every relayed connection. cut(), pause() and resume() set atomic flags and then
 * write a byte to the pipe, so the blocked poll returns and rebuilds its descriptor list from the
 * new state. The destructor cuts, joins the thread, then closes the listener and the pipe.
 */
#include "TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

TcpRelay::TcpRelay(int targetPort, int listenPort)
    : m_targetPort(targetPort)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // SO_REUSEADDR lets a new relay bind the listenPort of a cut one while its old connections
    // linger in TIME_WAIT.
    const int reuse = 1;
    if (m_listener >= 0)
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address = loopback(listenPort);
    // On any failure this throws before the thread exists, so run() never sees a half-built relay.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 4) != 0 || ::pipe(m_wakePipe) != 0)
        throw std::runtime_error("TcpRelay: cannot listen on loopback");
    // Reads back the port the system assigned when listenPort is 0.
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, once every descriptor it uses is ready.
    m_thread = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
    cut();
    m_thread.join();
    ::close(m_listener);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
}

void TcpRelay::cut()
{
    // exchange() makes sure only the first cut() writes to the pipe.
    if (!m_stop.exchange(true))
        (void)!::write(m_wakePipe[1], "x", 1);
}

void TcpRelay::pause()
{
    // The flag is set before the wake byte, so the woken thread sees the new value.
    m_paused = true;
    (void)!::write(m_wakePipe[1], "p", 1);
}

void TcpRelay::resume()
{
    m_paused = false;
    (void)!::write(m_wakePipe[1], "r", 1);
}

void TcpRelay::run()
{
    struct Pair
    {
        int client;
        int server;
    };
    std::vector<Pair> pairs;
    char buffer[65536];

    while (!m_stop) {
        // Index 0 is the pipe, 1 the listener, then 2+2i and 3+2i are pair i's client and server.
        // While paused only the pipe is polled, so incoming data waits in kernel buffers.
        std::vector<pollfd> fds{{m_wakePipe[0], POLLIN, 0}};
        if (!m_paused) {
            fds.push_back({m_listener, POLLIN, 0});
            for (const Pair &pair : pairs) {
                fds.push_back({pair.client, POLLIN, 0});
                fds.push_back({pair.server, POLLIN, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            break;
        // Up to 16 wake bytes are drained at once. The loop then restarts to rebuild the list;
        // other readiness is picked up on the next poll.
        if (fds[0].revents) {
            char wake[16];
            (void)!::read(m_wakePipe[0], wake, sizeof wake);
            if (m_stop)
                break;
            continue;
        }
        // pairs has not changed since fds was built, because removal and accept happen after this
        // loop, so the indexes line up.
        for (size_t i = 0; i < pairs.size(); ++i) {
            const pollfd &fromClient = fds[2 + 2 * i];
            const pollfd &fromServer = fds[3 + 2 * i];
            bool closed = false;
            for (const auto &[from, to] : {std::pair{&fromClient, pairs[i].server}, std::pair{&fromServer, pairs[i].client}}) {
                // POLLHUP and POLLERR also lead to a read, which then returns 0 or an error and
                // closes the pair.
                if (!(from->revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(from->fd, buffer, sizeof buffer);
                // End of file, a read error or a short write closes both directions of the pair.
                if (n <= 0 || ::write(to, buffer, static_cast<size_t>(n)) != n)
                    closed = true;
            }
            if (closed) {
                ::close(pairs[i].client);
                ::close(pairs[i].server);
                // Marked rather than erased, so the fds indexes stay valid for the rest of the
                // loop.
                pairs[i].client = pairs[i].server = -1;
            }
        }
        std::erase_if(pairs, [](const Pair &pair) { return pair.client < 0; });
        if (fds[1].revents & POLLIN) {
            // The target is connected at once; if it refuses, the accepted client is closed, so it
            // sees the link as down.
            const int client = ::accept(m_listener, nullptr, nullptr);
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in target = loopback(m_targetPort);
            if (client >= 0 && server >= 0
                && ::connect(server, reinterpret_cast<sockaddr *>(&target), sizeof target) == 0) {
                pairs.push_back({client, server});
            } else {
                ::close(client);
                ::close(server);
            }
        }
    }
    // A cut link: both ends see the connection drop at once.
    for (const Pair &pair : pairs) {
        ::shutdown(pair.client, SHUT_RDWR);
        ::shutdown(pair.server, SHUT_RDWR);
        ::close(pair.client);
        ::close(pair.server);
    }
}
