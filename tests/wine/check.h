// A small checking harness for the Windows test programs that run under
// Wine. Each failed check prints file:line and the values; the program ends
// with "N passed, N failed" and exits non-zero when anything failed.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace check {

struct Counts {
    long passed = 0, failed = 0;
};
inline Counts counts;

inline bool record(bool ok, const char* file, int line, const std::string& what) {
    if (ok) {
        ++counts.passed;
    } else {
        ++counts.failed;
        std::printf("%s:%d: FAILED: %s\n", file, line, what.c_str());
        std::fflush(stdout);
    }
    return ok;
}

inline std::string show(long long v) {
    return std::to_string(v);
}
inline std::string show(unsigned long long v) {
    return std::to_string(v);
}
inline std::string show(long v) {
    return std::to_string(v);
}
inline std::string show(unsigned long v) {
    return std::to_string(v);
}
inline std::string show(int v) {
    return std::to_string(v);
}
inline std::string show(unsigned v) {
    return std::to_string(v);
}
inline std::string show(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}
inline std::string show(const std::string& s) {
    return "\"" + s + "\"";
}
inline std::string show(const char* s) {
    return s ? show(std::string(s)) : "null";
}

// Prints the closing line and gives the exit code.
inline int report() {
    std::printf("%ld passed, %ld failed\n", counts.passed, counts.failed);
    return counts.failed ? 1 : 0;
}

}  // namespace check

#define CHECK(cond) ::check::record(static_cast<bool>(cond), __FILE__, __LINE__, #cond)
#define CHECK_EQ(a, b)                                                                                             \
    [&](const auto& va_, const auto& vb_) {                                                                        \
        return ::check::record(va_ == vb_, __FILE__, __LINE__,                                                     \
                               std::string(#a " == " #b ": ") + ::check::show(va_) + " vs " + ::check::show(vb_)); \
    }(a, b)
