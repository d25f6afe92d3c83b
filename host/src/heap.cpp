// The process's heap kept as it grows: the solver frees its work arrays after
// every solve, and glibc would hand the top of the heap back to the system
// each time (a brk call apiece) only to ask for it again on the next solve.
#include <malloc.h>

#include "world.h"

namespace host {

void KeepFreedHeap() {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);  // [bytes] free at the top before any is returned
    mallopt(M_TOP_PAD, 4 << 20);          // [bytes] asked for beyond each need
    mallopt(M_MMAP_THRESHOLD, 16 << 20);  // [bytes] smaller blocks come from the heap, not mmap
}

}  // namespace host
