// The view's sort by number: the same order as a stable comparison sort, ascending and
// descending, whichever bytes of the keys differ and however many rows have the largest key.
#include "app/window/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Checks StableSortByKey against std::stable_sort, used as the reference. Each case generates a
// key per row, the test shuffles the row numbers and drops some, and both sorts then order the
// same rows by looking up their keys. Equal keys must keep the shuffled order, so a sort that is
// correct but not stable fails too.
constexpr uint64_t LARGEST = std::numeric_limits<uint64_t>::max();

std::vector<int> byComparison(std::vector<int> rows, const std::vector<uint64_t>& keys,
                              bool descending)
{
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const uint64_t left = keys[static_cast<std::size_t>(a)];
        const uint64_t right = keys[static_cast<std::size_t>(b)];
        // Descending swaps the operands instead of reversing the result, so ties keep their given
        // order both ways: rows {2, 0, 1} with keys {7, 7, 9} give 1, 2, 0.
        return descending ? right < left : left < right;
    });
    return rows;
}

TEST(KeySortTest, OrdersAsAStableComparisonSortDoes)
{
    struct Case {
        const char* name;
        std::vector<uint64_t> (*keys)(std::mt19937_64& random, int count);
    };
    const Case cases[] = {
        {"few values, many equal",
         [](std::mt19937_64& random, int count) {
             std::vector<uint64_t> keys(static_cast<std::size_t>(count));
             for (uint64_t& key : keys)
                 key = random() % 4;
             return keys;
         }},
        {"milliseconds and unknowns",
         [](std::mt19937_64& random, int count) {
             std::vector<uint64_t> keys(static_cast<std::size_t>(count));
             // Known keys stay below 2^24, so only their three low bytes vary, while LARGEST has
             // every byte set.
             for (uint64_t& key : keys)
                 key = random() % 3 == 0 ? LARGEST : 40 + random() % 600'000;
             return keys;
         }},
        {"every byte differs",
         [](std::mt19937_64& random, int count) {
             std::vector<uint64_t> keys(static_cast<std::size_t>(count));
             for (uint64_t& key : keys)
                 key = random() % 50 == 0 ? LARGEST - random() % 2 : random();
             return keys;
         }},
        {"only high bytes differ",
         [](std::mt19937_64& random, int count) {
             std::vector<uint64_t> keys(static_cast<std::size_t>(count));
             // Only the top byte varies, from 0 to 4: a draw of 3 gives 0x0300000000001234.
             for (uint64_t& key : keys)
                 key = (random() % 5) << 56U | 0x1234U;
             return keys;
         }},
        {"all the same",
         [](std::mt19937_64&, int count) {
             return std::vector<uint64_t>(static_cast<std::size_t>(count), 7);
         }},
        {"all largest",
         [](std::mt19937_64&, int count) {
             return std::vector<uint64_t>(static_cast<std::size_t>(count), LARGEST);
         }},
    };
    // The fixed seed makes failures repeatable; all cases draw from this one engine in turn, so
    // adding or reordering cases changes the later data.
    std::mt19937_64 random(11);
    for (const Case& c : cases) {
        for (const int count : {0, 1, 2, 1000}) {
            const std::vector<uint64_t> keys = c.keys(random, count);
            // Some rows only, in an order of their own, as a filtered view holds them.
            std::vector<int> rows(static_cast<std::size_t>(count));
            std::iota(rows.begin(), rows.end(), 0);
            std::shuffle(rows.begin(), rows.end(), random);
            // Drops a quarter, rounded down: 1000 rows become 750, while 0, 1 and 2 stay whole.
            // The keys keep their full length, so the remaining row numbers stay valid indices.
            rows.resize(rows.size() - rows.size() / 4);
            for (const bool descending : {false, true}) {
                std::vector<int> sorted = rows;
                StableSortByKey(sorted, keys, descending);
                EXPECT_EQ(sorted, byComparison(rows, keys, descending))
                    << c.name << ", " << count << (descending ? " descending" : " ascending");
            }
        }
    }
}

} // namespace
