#include "verify/list/free_heap.h"

#include <malloc.h>

void ReturnFreeHeap()
{
    static_cast<void>(malloc_trim(0));
}
