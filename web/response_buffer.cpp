/*
 * Keeps reply bytes in one malloc block that `append` doubles as needed. `m_data` is never null
 * once construction succeeds, and `m_size` never exceeds `m_capacity`; the methods rely on both.
 */
#include "web/response_buffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

ResponseBuffer::ResponseBuffer(std::size_t capacity)
    : m_capacity(capacity == 0 ? INITIAL_CAPACITY : capacity)
{
    m_data = static_cast<char*>(std::malloc(m_capacity));
    if (!m_data)
        throw std::bad_alloc();
}

ResponseBuffer::~ResponseBuffer()
{
    std::free(m_data);
}

bool ResponseBuffer::append(std::string_view bytes)
{
    if (bytes.empty())
        return true;
    std::size_t capacity = m_capacity;
    // With 100 bytes held in 128 and 300 to add, the capacity goes to 256 and then 512, where 412
    // are free. The check before doubling keeps the size from wrapping round.
    while (capacity - m_size < bytes.size()) {
        if (capacity > std::numeric_limits<std::size_t>::max() / 2)
            return false;
        capacity *= 2;
    }
    if (capacity != m_capacity) {
        // A failed `realloc` leaves the old block valid, so the members change only after success.
        char* grown = static_cast<char*>(std::realloc(m_data, capacity));
        if (!grown)
            return false;
        m_data = grown;
        m_capacity = capacity;
    }
    std::memcpy(m_data + m_size, bytes.data(), bytes.size());
    m_size += bytes.size();
    return true;
}

void ResponseBuffer::clear()
{
    m_size = 0;
}

void ResponseBuffer::reset()
{
    // The new block is obtained before the old one is freed, so a failure still leaves a usable
    // buffer.
    char* fresh = static_cast<char*>(std::malloc(INITIAL_CAPACITY));
    if (!fresh) {
        // Keeping the old block is the only sound choice left; it is emptied all the same.
        m_size = 0;
        return;
    }
    std::free(m_data);
    m_data = fresh;
    m_size = 0;
    m_capacity = INITIAL_CAPACITY;
}

void ResponseBuffer::truncate(std::size_t size)
{
    if (size < m_size)
        m_size = size;
}
