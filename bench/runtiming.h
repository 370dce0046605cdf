#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

// Milliseconds of wall-clock time and of processor time (user and system) of one run. On a
// machine shared with other work the processor time is the steadier figure.
struct RunTiming
{
    double wall = 0;
    double cpu = 0;
};

// The median wall-clock time and the median processor time of `runs` (not empty).
[[nodiscard]] inline RunTiming MedianOf(const std::vector<RunTiming> &runs)
{
    const auto median = [&runs](double RunTiming::*figure) {
        std::vector<double> values;
        for (const RunTiming &run : runs)
            values.push_back(run.*figure);
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    };
    return {median(&RunTiming::wall), median(&RunTiming::cpu)};
}

// The wall-clock milliseconds of the fastest of `repeats` runs of `work`.
[[nodiscard]] inline double FastestMilliseconds(int repeats, const std::function<void()> &work)
{
    double fastest = std::numeric_limits<double>::max();
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e6);
    }
    return fastest;
}
