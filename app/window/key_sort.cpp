#include "app/window/key_sort.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <utility>

namespace {

constexpr uint64_t LARGEST_KEY = std::numeric_limits<uint64_t>::max();
constexpr int BYTES = 8;
constexpr int BYTE_BITS = 8;
constexpr std::size_t BYTE_VALUES = 256;

struct Keyed {
    uint64_t key;
    int row;
};

std::size_t byteAt(uint64_t key, int place)
{
    return static_cast<std::size_t>((key >> (place * BYTE_BITS)) & (BYTE_VALUES - 1));
}

// Sorts `keyed` by key, ascending and stable: a pass per byte in which the keys differ, lowest
// byte first, each pass keeping the order of the one before among equal bytes.
void radixSort(std::vector<Keyed>& keyed)
{
    if (keyed.empty())
        return;
    uint64_t differing = 0;
    for (const Keyed& k : keyed)
        differing |= k.key ^ keyed.front().key;
    std::array<std::array<std::size_t, BYTE_VALUES>, BYTES> counts{};
    for (const Keyed& k : keyed) {
        for (int place = 0; place < BYTES; ++place) {
            if (byteAt(differing, place) != 0)
                ++counts[static_cast<std::size_t>(place)][byteAt(k.key, place)];
        }
    }
    std::vector<Keyed> sorted(keyed.size());
    for (int place = 0; place < BYTES; ++place) {
        if (byteAt(differing, place) == 0)
            continue;
        // Where the rows of each byte value begin.
        std::array<std::size_t, BYTE_VALUES>& next = counts[static_cast<std::size_t>(place)];
        std::size_t start = 0;
        for (std::size_t& count : next)
            start += std::exchange(count, start);
        for (const Keyed& k : keyed)
            sorted[next[byteAt(k.key, place)]++] = k;
        keyed.swap(sorted);
    }
}

} // namespace

void StableSortByKey(std::vector<int>& rows, const std::vector<uint64_t>& keys, bool descending)
{
    // Rows with the largest key (the views' "unknown") are often a third of the list and alone
    // would make every byte differ: they stay together, in their order, and the rest is sorted
    // (turned round for a descending order, which keeps equal keys in their order too).
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    std::vector<int> largest;
    for (const int row : rows) {
        const uint64_t key = keys[static_cast<std::size_t>(row)];
        if (key == LARGEST_KEY)
            largest.push_back(row);
        else
            keyed.push_back({descending ? ~key : key, row});
    }
    radixSort(keyed);
    auto at = rows.begin();
    if (descending)
        at = std::copy(largest.begin(), largest.end(), at);
    for (const Keyed& k : keyed)
        *at++ = k.row;
    if (!descending)
        std::copy(largest.begin(), largest.end(), at);
}
