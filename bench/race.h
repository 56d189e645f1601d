// Several ways of doing the same work, timed in interleaved rounds within
// one process. A round takes the clock (stats.h, clock_ghz) and then times
// every contender once, in the same order, so that a slow moment of the
// machine falls on all of them alike; a ratio between two contenders is
// taken within each round, and its median, lowest and highest over the
// rounds are reported. A sample is the time of enough passes to last the
// sample time, divided by the operations a pass makes.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/stats.h"

namespace bench {

struct Contender {
    Contender(std::string n, std::function<void()> p) : name(std::move(n)), pass(std::move(p)) {}
    std::string name;
    std::function<void()> pass;  // one pass: `ops` operations
    long passes = 1;
    std::vector<double> samples;  // ns an operation, one a round
};

struct Rounds {
    std::vector<Contender> contenders;
    std::vector<double> clock;  // GHz before each round, and once after the last
};

inline Rounds race(std::vector<Contender> contenders, size_t ops, const Settings& s) {
    Rounds out;
    for (Contender& c : contenders) {
        c.pass();  // warm
        double t0 = now_ns();
        c.pass();
        double one = std::max(1.0, now_ns() - t0);
        c.passes = std::max(1L, static_cast<long>(s.sample_ms * 1e6 / one));
    }
    for (int r = 0; r < s.repetitions; ++r) {
        out.clock.push_back(clock_ghz());
        for (Contender& c : contenders) {
            double t0 = now_ns();
            for (long p = 0; p < c.passes; ++p) c.pass();
            c.samples.push_back((now_ns() - t0) / (static_cast<double>(c.passes) * static_cast<double>(ops)));
        }
    }
    out.clock.push_back(clock_ghz());
    out.contenders = std::move(contenders);
    return out;
}

inline const Contender* find(const Rounds& rounds, const std::string& name) {
    for (const Contender& c : rounds.contenders)
        if (c.name == name) return &c;
    return nullptr;
}

// A contender's figure as `name`, in ns and in cycles at each round's clock.
inline void print_contender(const std::string& section, const std::string& set, const Rounds& rounds,
                            const Contender& c, const std::string& name) {
    print_result(section, set, name, figure(c.samples), "ns");
    std::vector<double> cycles;
    for (size_t r = 0; r < c.samples.size(); ++r) cycles.push_back(c.samples[r] * rounds.clock[r]);
    print_result(section + ".cycles", set, name, figure(cycles), "cycles");
}

// The ratio of two contenders' times, round by round, as `label`.
inline void print_ratio(const std::string& section, const std::string& set, const Rounds& rounds,
                        const std::string& num, const std::string& den, const std::string& label) {
    const Contender* a = find(rounds, num);
    const Contender* b = find(rounds, den);
    if (!a || !b) return;
    std::vector<double> ratios;
    for (size_t r = 0; r < a->samples.size(); ++r) ratios.push_back(a->samples[r] / b->samples[r]);
    print_result(section, set, label, figure(ratios), "x");
}

// The clock over the rounds: before the first, after the last, and all
// the readings.
inline void print_clock(const std::string& set, const Rounds& rounds) {
    if (rounds.clock.empty()) return;
    print_result("clock", set, "before", figure({rounds.clock.front()}), "GHz");
    print_result("clock", set, "after", figure({rounds.clock.back()}), "GHz");
    print_result("clock", set, "rounds", figure(rounds.clock), "GHz");
}

}  // namespace bench
