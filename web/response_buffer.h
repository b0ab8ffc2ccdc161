#pragma once
// The client's growable byte buffer for reply bodies.
//
// Starts with room for 128 bytes and doubles its capacity as bytes are appended, so the number of
// reallocations grows with the logarithm of the size. Never zero-terminated: its bytes always go
// together with size(). Not thread-safe.

#include <cstddef>
#include <string_view>

class ResponseBuffer {
  public:
    static constexpr std::size_t INITIAL_CAPACITY = 128;

    explicit ResponseBuffer(std::size_t capacity = INITIAL_CAPACITY); // 0 gives 128
    ~ResponseBuffer();
    ResponseBuffer(const ResponseBuffer&) = delete;
    ResponseBuffer& operator=(const ResponseBuffer&) = delete;

    // Appends `bytes`; false when the block cannot grow, and then nothing is appended.
    [[nodiscard]] bool append(std::string_view bytes);
    void clear(); // size 0, block kept
    void reset(); // block freed, then back to capacity 128
    // Drops the bytes behind the first `size` ones (no effect when it holds fewer).
    void truncate(std::size_t size);

    std::string_view view() const { return {m_data, m_size}; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }

  private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};
