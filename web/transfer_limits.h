#pragma once
// What every transfer keeps to, whoever starts it: the caps on one send and the user agent it
// names. The transfer layer (hop_handle.h) owns them; the client's settings start from them.

#include <cstddef>
#include <cstdint>
#include <string_view>

// A reply is read to at most this many bytes; what was read is kept. An endless body must not
// exhaust memory, and the check only needs the probe page, which is far smaller.
inline constexpr std::size_t MAX_REPLY_BYTES = std::size_t{2} * 1024 * 1024;
// A reply's status line and header lines together, a hop at a time. Below libcurl's own cap
// (300 KB, which it tells only as a receive error) so that the cap is told as what it is.
inline constexpr std::size_t MAX_REPLY_HEAD_BYTES = std::size_t{256} * 1024;
// One send, all redirect hops together, ends after this long. A proxy that trickles a byte every
// few seconds would otherwise hold its worker for ever under the per-wait receive timeout.
inline constexpr int32_t MAX_SEND_MILLISECONDS = 60'000;

// What libcurl reads a reply into, a buffer per transfer for its whole life. Most transfers of a
// run wait on a proxy that sends nothing, so it is libcurl's smallest: a buffer under a memory
// page shares its page with other small allocations, where a larger one holds pages of its own
// (about 3 KB more per transfer waiting). A large reply costs a few more reads (about 4% more
// CPU for a 300 KB page).
inline constexpr long RECEIVE_BUFFER_BYTES = 1024;

inline constexpr std::string_view HTTP_USER_AGENT =
    "Mozilla/5.0 (Windows; U; Windows NT 6.1; en-US) AppleWebKit/534.10 (KHTML, like Gecko) "
    "Chrome/7.0.536.2 Safari/534.10";
