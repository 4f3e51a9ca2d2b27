// What every fuzz entry shares: a broken invariant aborts with a line saying which (libFuzzer
// and the corpus test both see the abort), and inputs that carry several texts are cut at line
// feeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzcheck {

[[noreturn]] inline void Broken(const char* target, const char* what, std::string_view detail) {
    std::fprintf(stderr, "%s fuzz: %s: %.*s\n", target, what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return size ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view();
}

// At most `limit` pieces; the last one may be empty.
inline std::vector<std::string_view> Lines(std::string_view text, size_t limit = 64) {
    std::vector<std::string_view> lines;
    while (lines.size() < limit) {
        const size_t lf = text.find('\n');
        lines.push_back(text.substr(0, lf));
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

// Whether `part` lies inside `whole` (a view taken from it) or equals some stretch of it.
inline bool Within(std::string_view whole, std::string_view part) {
    return part.empty() || whole.find(part) != std::string_view::npos;
}

}  // namespace fuzzcheck
