// frame_counter.cpp -- a preload library that counts the frames a program swaps and the system time
// its main thread spends, and prints both when it exits:
//   LD_PRELOAD=build/libframe_counter.so ./gravelwing ...
// Counting starts at the first swap after FRAME_COUNTER_SKIP seconds (default 5), so start-up and the
// map download are left out.
struct GLFWwindow; // only passed through

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <sys/resource.h>

namespace {

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double thread_system_seconds() {
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
}

double start_time = 0, counting_since = 0, system_at_start = 0, system_at_last = 0, last_swap = 0;
long frames = 0;

void report() {
    if (frames < 2) return;
    double seconds = last_swap - counting_since;
    fprintf(stderr,
            "frame_counter: %ld frames in %.2f s = %.1f fps, main thread system time %.3f ms per frame\n",
            frames - 1, seconds, double(frames - 1) / seconds,
            1000.0 * (system_at_last - system_at_start) / double(frames - 1));
}

} // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    using Swap = void (*)(GLFWwindow*);
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    real(window);
    double t = now();
    if (start_time == 0) start_time = t;
    const char* skip = getenv("FRAME_COUNTER_SKIP");
    if (t - start_time < (skip ? atof(skip) : 5.0)) return;
    if (frames == 0) {
        counting_since = t;
        system_at_start = thread_system_seconds();
    }
    frames++;
    last_swap = t;
    system_at_last = thread_system_seconds();
    const char* length = getenv("FRAME_COUNTER_SECONDS");
    if (frames > 0 && t - counting_since >= (length ? atof(length) : 5.0)) {
        report();
        frames = -1000000000; // once
    }
}
