// How the host program keeps the memory it frees. The particle engine and
// the data operators make and drop whole particle channels every
// integration step, arrays of up to tens of megabytes. With the C library's
// defaults such an array is mapped fresh from the system and unmapped (or
// the heap top trimmed) when it is freed, so every step pays the page faults
// of touching new memory, far more than the arithmetic done on it. The host
// keeps freed blocks of up to 32 MB in its heap and leaves up to 512 MB of
// free heap with the process, so the next step reuses the same memory.
#pragma once

// Sets the policy for the whole process; call it once at start-up, before
// the first large allocation. Harmless under the sanitizers, whose
// allocators ignore it.
void KeepFreedMemoryForReuse();
