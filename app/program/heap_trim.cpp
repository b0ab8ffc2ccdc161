#include "app/program/heap_trim.h"

#include <malloc.h>

void TrimWorkingSet()
{
    static_cast<void>(malloc_trim(0));
}
