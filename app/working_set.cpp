#include "app/working_set.h"

#include <malloc.h>

void TrimWorkingSet()
{
    static_cast<void>(malloc_trim(0));
}
