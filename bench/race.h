// Several ways of looking up the same keys, timed in turns within one
// process: each repetition times every contender once, in the same order,
// so that a slow moment of the machine falls on all of them alike. A sample
// is the time of enough passes over the keys to last the sample time,
// divided by the lookups made.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/stats.h"

namespace bench {

struct Contender {
    std::string name;
    std::function<void()> pass;  // one lookup of every key
    long passes = 1;
    std::vector<double> samples;
};

inline std::vector<Figure> race(std::vector<Contender>& contenders, size_t keys, const Settings& s) {
    for (Contender& c : contenders) {
        c.pass();  // warm
        double t0 = now_ns();
        c.pass();
        double one = std::max(1.0, now_ns() - t0);
        c.passes = std::max(1L, static_cast<long>(s.sample_ms * 1e6 / one));
    }
    for (int r = 0; r < s.repetitions; ++r)
        for (Contender& c : contenders) {
            double t0 = now_ns();
            for (long p = 0; p < c.passes; ++p) c.pass();
            c.samples.push_back((now_ns() - t0) / (static_cast<double>(c.passes) * static_cast<double>(keys)));
        }
    std::vector<Figure> out;
    for (Contender& c : contenders) out.push_back(figure(c.samples));
    return out;
}

}  // namespace bench
