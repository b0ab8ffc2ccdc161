#pragma once
// Ordering a view's rows by a number each row has (its milliseconds, its status's rank, ...) on
// lists of a million rows: a stable radix sort over the bytes in which the keys differ takes a
// few passes over the rows, where a comparison sort of a million keys in no order takes a
// hundred milliseconds of the window's thread. Pure.

#include <cstdint>
#include <vector>

// Orders `rows` by keys[row], ascending or descending, rows of equal keys keeping their order.
// Every row must index `keys`.
void StableSortByKey(std::vector<int>& rows, const std::vector<uint64_t>& keys, bool descending);
