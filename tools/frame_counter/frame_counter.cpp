// SPDX-License-Identifier: GPL-3.0-or-later
// frame_counter.cpp -- a preload library that counts the frames a program swaps, the system time its
// main thread spends, the frame times' spread and what reaches the GL driver, and prints it when done:
//   LD_PRELOAD=build/libframe_counter.so ./gravelwing ...
// Counting starts at the first swap after FRAME_COUNTER_SKIP seconds (default 5), so start-up and the
// map download are left out, and lasts FRAME_COUNTER_SECONDS (default 5).
// Quads are the GL_QUADS vertices / 4 plus the GL_TRIANGLES vertices / 6 of every draw, display lists
// excepted (their contents are not seen here); draw calls are the glDraw* and glCallList calls.
struct GLFWwindow; // only passed through

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <sys/resource.h>
#include <vector>

using GLenum = unsigned int;
using GLint = int;
using GLsizei = int;
using GLuint = unsigned int;
constexpr GLenum GL_TRIANGLES_ = 0x0004, GL_QUADS_ = 0x0007;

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
bool counting = false;
double quads = 0, draws = 0; // while counting
std::vector<float>& frame_ms = *new std::vector<float>();

void count_draw(GLenum mode, long vertices) {
    if (!counting) return;
    draws++;
    if (mode == GL_QUADS_) quads += double(vertices) / 4;
    if (mode == GL_TRIANGLES_) quads += double(vertices) / 6;
}

double percentile(std::vector<float> sorted, double p) {
    return sorted.empty() ? 0 : sorted[size_t(p * double(sorted.size() - 1) + 0.5)];
}

void report() {
    if (frames < 2) return;
    double seconds = last_swap - counting_since;
    long n = frames - 1;
    std::vector<float> sorted = frame_ms;
    std::sort(sorted.begin(), sorted.end());
    fprintf(stderr,
            "frame_counter: %ld frames in %.2f s = %.1f fps, main thread system time %.3f ms per frame\n"
            "frame_counter: frame ms p50 %.2f p95 %.2f p99 %.2f max %.2f; per frame %.0f quads in %.1f "
            "draw calls\n",
            n, seconds, double(n) / seconds, 1000.0 * (system_at_last - system_at_start) / double(n),
            percentile(sorted, 0.5), percentile(sorted, 0.95), percentile(sorted, 0.99),
            sorted.empty() ? 0.0 : double(sorted.back()), quads / double(n), draws / double(n));
}

template <typename F>
F real_function(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using MultiDraw = void (*)(GLenum, const GLint*, const GLsizei*, GLsizei);
MultiDraw real_multi_draw = nullptr;

void counted_multi_draw(GLenum mode, const GLint* first, const GLsizei* count, GLsizei primcount) {
    if (counting) {
        long vertices = 0;
        for (GLsizei i = 0; i < primcount; i++) vertices += count[i];
        count_draw(mode, vertices);
    }
    real_multi_draw(mode, first, count, primcount);
}

} // namespace

extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static auto real = real_function<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    count_draw(mode, count);
    real(mode, first, count);
}

extern "C" void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    static auto real = real_function<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    count_draw(mode, count);
    real(mode, count, type, indices);
}

extern "C" void glCallList(GLuint list) {
    static auto real = real_function<void (*)(GLuint)>("glCallList");
    if (counting) draws++;
    real(list);
}

// Entry points beyond GL 1.1 are looked up by name (GLEW does it at start-up): multi-draws are counted.
extern "C" void* glXGetProcAddressARB(const unsigned char* name) {
    static auto real = real_function<void* (*)(const unsigned char*)>("glXGetProcAddressARB");
    void* function = real(name);
    const char* text = reinterpret_cast<const char*>(name);
    if (function && (strcmp(text, "glMultiDrawArrays") == 0 || strcmp(text, "glMultiDrawArraysEXT") == 0)) {
        real_multi_draw = reinterpret_cast<MultiDraw>(function);
        return reinterpret_cast<void*>(counted_multi_draw);
    }
    return function;
}

extern "C" void* glXGetProcAddress(const unsigned char* name) {
    return glXGetProcAddressARB(name);
}

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    static auto real = real_function<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    real(window);
    double t = now();
    if (start_time == 0) start_time = t;
    const char* skip = getenv("FRAME_COUNTER_SKIP");
    if (t - start_time < (skip ? atof(skip) : 5.0)) return;
    if (frames < 0) return; // reported already
    if (frames == 0) {
        counting_since = t;
        system_at_start = thread_system_seconds();
        counting = true;
        frame_ms.reserve(1 << 16);
    } else {
        frame_ms.push_back(float(1000.0 * (t - last_swap)));
    }
    frames++;
    last_swap = t;
    system_at_last = thread_system_seconds();
    const char* length = getenv("FRAME_COUNTER_SECONDS");
    if (t - counting_since >= (length ? atof(length) : 5.0)) {
        // The draws counted fell between the first counted swap and this one: exactly n frames.
        report();
        counting = false;
        frames = -1; // once
    }
}
