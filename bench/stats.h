// Timing and figures for the benchmark programs, the same under Wine and
// natively: a monotonic clock in nanoseconds, the processor's effective
// clock, and the median of repeated samples with their spread (lowest and
// highest), printed as one tab-separated result line that bench/run.sh
// collects:
//
//   RESULT <section> <set> <subject> <median> <min> <max> <samples> <unit>
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace bench {

inline double now_ns() {
#ifdef _WIN32
    static const double ns_per_tick = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1e9 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * ns_per_tick;
#else
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
#endif
}

// The processor's effective clock in GHz: a chain of dependent 32-bit
// additions, one a cycle on every x86 processor of the last twenty years,
// run for about `ms`. Taken before, between and after the timed rounds, it
// shows what the clock did while they ran; a figure in nanoseconds times
// it gives one in cycles, comparable between processes.
inline double clock_ghz(double ms = 1) {
    constexpr long chunk = 4096, adds_per_step = 16;
    uint32_t x = 0;
    long steps = 0;
    const double t0 = now_ns();
    double t = t0;
    do {
        for (long i = 0; i < chunk; ++i) asm volatile(".rept 16\n\taddl %1, %0\n\t.endr" : "+r"(x) : "r"(1u));
        steps += chunk;
        t = now_ns();
    } while (t - t0 < ms * 1e6);
    return static_cast<double>(steps) * adds_per_step / (t - t0);
}

struct Figure {
    double median = 0, min = 0, max = 0;
    size_t samples = 0;
};

inline Figure figure(std::vector<double> v) {
    Figure f;
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    f.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    f.min = v.front();
    f.max = v.back();
    f.samples = n;
    return f;
}

inline void print_result(const std::string& section, const std::string& set, const std::string& subject,
                         const Figure& f, const char* unit) {
    std::printf("RESULT\t%s\t%s\t%s\t%.3f\t%.3f\t%.3f\t%zu\t%s\n", section.c_str(), set.c_str(), subject.c_str(),
                f.median, f.min, f.max, f.samples, unit);
    std::fflush(stdout);
}

// The settings that every program takes: repetitions and the time one
// sample should last.
struct Settings {
    int repetitions = 15;
    double sample_ms = 20;
};

inline bool parse_setting(const std::string& arg, Settings& s) {
    if (arg.rfind("--repetitions=", 0) == 0) return (s.repetitions = std::max(1, std::stoi(arg.substr(14)))), true;
    if (arg.rfind("--sample-ms=", 0) == 0) return (s.sample_ms = std::max(0.01, std::stod(arg.substr(12)))), true;
    return false;
}

// The command line of a lookup benchmark: the timing settings, --group=G
// (one group only), --keys=N, and the positional words.
struct Args {
    Settings settings;
    int only_group = -1;
    size_t keys = 8192;
    std::vector<std::string> words;
};

inline Args parse_args(int argc, char** argv) {
    Args args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (parse_setting(a, args.settings)) continue;
        if (a.rfind("--group=", 0) == 0) args.only_group = std::atoi(a.c_str() + 8);
        else if (a.rfind("--keys=", 0) == 0) args.keys = std::strtoul(a.c_str() + 7, nullptr, 10);
        else args.words.push_back(a);
    }
    return args;
}

}  // namespace bench
