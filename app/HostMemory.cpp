// The host program's memory policy (see HostMemory.h).
#include "app/HostMemory.h"

#include <malloc.h>

void KeepFreedMemoryForReuse() {
    // 32 MB is the largest threshold the C library accepts for mapping
    // blocks on their own; setting it also stops the library from moving the
    // threshold by itself.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}
