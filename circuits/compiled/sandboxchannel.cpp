/*
 * Sends or receives an exact byte count by waiting in poll and then moving whatever the socket
 * takes, with a record's head and payload sharing one deadline.
 */
#include "circuits/compiled/sandboxchannel.h"
#include "circuits/compiled/monotonicclock.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace tubeforge
{
bool channelTransfer (int fd, bool sending, void* data, size_t length, double deadline)
{
    char* p = static_cast<char*> (data);
    while (length > 0)
    {
        const double left = deadline - monotonicSeconds();
        if (left <= 0.0)
            return false;
        pollfd f { fd, (short) (sending ? POLLOUT : POLLIN), 0 };
        // The cast cuts to whole milliseconds: 0.0004 s left would become 0 and poll would not
        // wait at all. The floor of 1 avoids that.
        const int ready = poll (&f, 1, std::max (1, (int) (left * 1000.0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE, which by default
        // ends the host.
        const ssize_t n = sending ? send (fd, p, length, MSG_NOSIGNAL) : recv (fd, p, length, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= (size_t) n;
    }
    return true;
}

bool sendChannelRecord (int fd, uint32_t kind, const void* data, size_t length, double deadline)
{
    uint32_t head[2] = { kind, (uint32_t) length };
    return channelTransfer (fd, true, head, sizeof head, deadline)
           && (length == 0 || channelTransfer (fd, true, const_cast<void*> (data), length, deadline));
}
} // namespace tubeforge
