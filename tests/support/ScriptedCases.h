// Cases files (tests/fixtures/<folder>/*.cases, described in tests/fixtures/FORMAT.md): each case
// holds the scripted peer's connections, read here the same way for every suite, and the
// client's lines, which the suite's own test reads.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ScriptedServer.h"

namespace scripted {

// One client line: its first word and the rest of it, still escaped.
struct CaseLine {
    int number = 0;
    std::string word;
    std::string rest;
};

struct Case {
    std::string file;  // the file's name without ".cases"
    int line = 0;
    std::string name;
    std::vector<CaseLine> client;
    std::vector<Script> connections;

    // "file.cases:LINE: name", for traces and failure messages.
    std::string Where() const;
    // Thrown for a client line the suite cannot read.
    [[noreturn]] void Bad(const CaseLine& line, const std::string& why) const;
};

// Every case of tests/fixtures/<folder>/*.cases, the files in name order. A line that cannot
// be read throws std::runtime_error naming its file and line.
std::vector<Case> LoadCases(const std::string& folder);

// A case with the suite's own reading of its client lines.
template <typename Steps>
struct ReadCase {
    Case lines;
    Steps steps;
};

// Every case of the folder, each with `read` applied to it once.
template <typename Steps>
std::vector<ReadCase<Steps>> LoadCases(const std::string& folder, Steps (*read)(const Case&)) {
    std::vector<ReadCase<Steps>> all;
    for (Case& c : LoadCases(folder)) {
        Steps steps = read(c);
        all.push_back({std::move(c), std::move(steps)});
    }
    return all;
}

// The escapes of the format: \r \n \t \s (space) \0 \xNN and \\.
std::string Unescape(const std::string& text);
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
// "@PORT@" in every byte the peer expects or sends becomes `port`.
std::vector<Script> WithPort(std::vector<Script> connections, int port);

// The case's name for GoogleTest: the file's name, "_", then the words run together.
std::string TestName(const Case& c);
// 0 .. count-1, to instantiate a parameterised test over the cases.
std::vector<std::size_t> Indexes(std::size_t count);

}  // namespace scripted
