// lp_solve's make_lp looks for an optional outside BLAS, libmyBLAS.so, each
// time it builds a program while its own BLAS is in use: a search of the
// whole library path for every program the RCS builds. The RCS always solves
// with lp_solve's own BLAS, so that its strings never depend on what a
// machine has installed. Links of lp_solve here route its dlopen through this
// function (-Wl,--wrap=dlopen, CMakeLists.txt beside), which answers for that
// library at once as a machine without it does; every other library is loaded
// as asked.
#include <cstring>

extern "C" void* __real_dlopen(const char* file, int mode);

// Hidden, so that a module exports nothing more; seen when the address
// sanitizer's runtime, a library of the link that calls dlopen itself, is in.
#if defined(__SANITIZE_ADDRESS__)
#define LP_BLAS_WRAP_VISIBILITY "default"
#else
#define LP_BLAS_WRAP_VISIBILITY "hidden"
#endif

extern "C" __attribute__((visibility(LP_BLAS_WRAP_VISIBILITY))) void* __wrap_dlopen(const char* file, int mode) {
    if (file != nullptr) {
        const char* name = std::strrchr(file, '/');
        if (std::strcmp(name != nullptr ? name + 1 : file, "libmyBLAS.so") == 0) return nullptr;
    }
    return __real_dlopen(file, mode);
}
