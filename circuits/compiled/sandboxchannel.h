#pragma once
// The channel socket between the host and a circuit program's process: records of a kind and a length, then the
// bytes, sent and received whole before a deadline (monotonicSeconds), never longer.

#include <cstddef>
#include <cstdint>

namespace tubeforge
{
// The longest record either side accepts.
constexpr uint32_t maxChannelRecord = 16u << 20;

// Sends (`sending`) or receives exactly `length` bytes before the deadline; false when the deadline passed or the
// other side went away.
bool channelTransfer (int fd, bool sending, void* data, size_t length, double deadline);

// One record: its kind and length, then its bytes.
bool sendChannelRecord (int fd, uint32_t kind, const void* data, size_t length, double deadline);
} // namespace tubeforge
