// Paired, interleaved timing of our code against a peer: in every round ours runs, then the
// peer, each for the same number of iterations, and the round's figure is the ratio of the two.
// Pairing inside a round lets both sides meet the same load on a shared machine; the median of
// the rounds' ratios, with their minimum and maximum, is what a table shows.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace compare {

// One iteration of one side; false when it produced a wrong result (the figure is void then).
using Step = std::function<bool()>;

struct Outcome {
    bool ok = true;
    std::string failure;
    int rounds = 0;
    int iterations = 0;  // per side per round
    std::vector<double> ratios;
    std::vector<double> oursSeconds;  // one iteration, per round
    std::vector<double> peerSeconds;
};

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

inline double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The time of `iterations` runs of `step`, per run; a negative value when a run failed.
inline double TimeOf(const Step& step, int iterations) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i)
        if (!step()) return -1;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / iterations;
}

// `rounds` rounds of ours then peer. Each side first runs once untimed beyond the calibration
// (so neither pays for the first touch of the input), and the iteration count is chosen so
// that the faster side takes at least `roundSeconds` per round.
inline Outcome Interleave(const Step& ours, const Step& peer, int rounds, double roundSeconds) {
    Outcome out;
    const double oursOnce = TimeOf(ours, 1);
    const double peerOnce = TimeOf(peer, 1);
    if (oursOnce < 0 || peerOnce < 0) {
        out.ok = false;
        out.failure = oursOnce < 0 ? "ours failed" : "peer failed";
        return out;
    }
    const double fastest = std::max(1e-7, std::min(oursOnce, peerOnce));
    out.iterations = std::max(1, static_cast<int>(std::ceil(roundSeconds / fastest)));
    out.rounds = rounds;
    for (int r = 0; r < rounds; ++r) {
        const double o = TimeOf(ours, out.iterations);
        const double p = TimeOf(peer, out.iterations);
        if (o < 0 || p < 0) {
            out.ok = false;
            out.failure = o < 0 ? "ours failed" : "peer failed";
            return out;
        }
        out.oursSeconds.push_back(o);
        out.peerSeconds.push_back(p);
        out.ratios.push_back(o / p);
    }
    return out;
}

// Our side alone, where no peer can be had: `rounds` timed rounds after one untimed run.
inline Outcome Repeat(const Step& ours, int rounds, double roundSeconds) {
    Outcome out;
    const double once = TimeOf(ours, 1);
    if (once < 0) {
        out.ok = false;
        out.failure = "ours failed";
        return out;
    }
    out.iterations = std::max(1, static_cast<int>(std::ceil(roundSeconds / std::max(1e-7, once))));
    out.rounds = rounds;
    for (int r = 0; r < rounds; ++r) {
        const double o = TimeOf(ours, out.iterations);
        if (o < 0) {
            out.ok = false;
            out.failure = "ours failed";
            return out;
        }
        out.oursSeconds.push_back(o);
    }
    return out;
}

// The rows of the ratio table, printed as Markdown as they are measured.
struct Row {
    std::string figure;  // "parse vs pugixml DOM+walk"
    std::string shape;   // "plain"
    std::string size;    // "5 MB"
    std::string state;   // "cold" or "warm"
    double bar = 0;      // the ratio the median must not exceed; 0 for information only
    std::string peer;    // the peer's short name, for the time column
};

inline void PrintHeader() {
    std::printf(
        "| figure | shape | size | state | rounds x iter | median | min | max | bar | verdict | "
        "ours (median) | peer (median) |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
}

inline std::string Duration(double seconds) {
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    return text;
}

// Prints the row; returns false when the bar was missed or the figure could not be measured.
inline bool PrintRow(const Row& row, const Outcome& out) {
    if (!out.ok) {
        std::printf("| %s | %s | %s | %s | - | - | - | - | %s | FAIL (%s) | - | - |\n",
                    row.figure.c_str(), row.shape.c_str(), row.size.c_str(), row.state.c_str(),
                    row.bar > 0 ? ("<= " + std::to_string(row.bar).substr(0, 4)).c_str() : "info",
                    out.failure.c_str());
        std::fflush(stdout);
        return false;
    }
    const double median = Median(out.ratios);
    const bool pass = row.bar <= 0 || median <= row.bar;
    char bar[16] = "info";
    if (row.bar > 0) std::snprintf(bar, sizeof bar, "<= %.2f", row.bar);
    std::printf("| %s | %s | %s | %s | %d x %d | %.2f | %.2f | %.2f | %s | %s | %s | %s %s |\n",
                row.figure.c_str(), row.shape.c_str(), row.size.c_str(), row.state.c_str(),
                out.rounds, out.iterations, median, Min(out.ratios), Max(out.ratios), bar,
                row.bar > 0 ? (pass ? "PASS" : "MISS") : "-",
                Duration(Median(out.oursSeconds)).c_str(), row.peer.c_str(),
                Duration(Median(out.peerSeconds)).c_str());
    std::fflush(stdout);
    return pass;
}

inline void PrintTimeHeader() {
    std::printf(
        "| figure | shape | size | state | rounds x iter | median | min | max | MB/s (median) |\n"
        "|---|---|---|---|---|---|---|---|---|\n");
}

// A row of absolute times of one iteration, with the throughput over `bytes`.
inline void PrintTimeRow(const Row& row, const Outcome& out, size_t bytes) {
    if (!out.ok) {
        std::printf("| %s | %s | %s | %s | - | FAIL (%s) | - | - | - |\n", row.figure.c_str(),
                    row.shape.c_str(), row.size.c_str(), row.state.c_str(), out.failure.c_str());
    } else {
        const double median = Median(out.oursSeconds);
        std::printf("| %s | %s | %s | %s | %d x %d | %s | %s | %s | %.0f |\n", row.figure.c_str(),
                    row.shape.c_str(), row.size.c_str(), row.state.c_str(), out.rounds,
                    out.iterations, Duration(median).c_str(),
                    Duration(Min(out.oursSeconds)).c_str(), Duration(Max(out.oursSeconds)).c_str(),
                    static_cast<double>(bytes) / 1e6 / median);
    }
    std::fflush(stdout);
}

}  // namespace compare
