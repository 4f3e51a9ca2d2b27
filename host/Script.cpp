#include "host/Script.h"

#include <array>

namespace host {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

struct CommandArity {
    std::string_view name;
    int minArgs;
    int maxArgs;
};

constexpr std::array kCommands = {
    CommandArity{"!init", 0, 0},
    CommandArity{"!register", 0, 0},
    CommandArity{"!register-access", 0, 0},
    CommandArity{"!register-script", 0, 0},
    CommandArity{"!plugin", 0, 0},
    CommandArity{"!catalogue", 0, 0},
    CommandArity{"!rect", 3, 5},
    CommandArity{"!resize", 3, 3},
    CommandArity{"!notify", 2, 2},
    CommandArity{"!geometry", 1, 1},
    CommandArity{"!handle", 2, 2},
    CommandArity{"!access", 0, 0},
    CommandArity{"!noaccess", 0, 0},
    CommandArity{"!message", 1, 1},
    CommandArity{"!edit", 1, -1},
    CommandArity{"!exec", 1, -1},
    CommandArity{"!set", 2, 2},
    CommandArity{"!print", 1, 1},
    CommandArity{"!vars", 0, 0},
    CommandArity{"!trace", 1, 1},
    CommandArity{"!echo", 1, 1},
    CommandArity{"!pump", 0, 1},
    CommandArity{"!show", 1, 1},
    CommandArity{"!click", 2, 2},
    CommandArity{"!press", 2, 2},
    CommandArity{"!type", 2, 2},
    CommandArity{"!cursor", 0, 0},
    CommandArity{"!later", 1, -1},
    CommandArity{"!serve", 1, 1},
    CommandArity{"!requests", 0, 0},
};

// A line's head and arguments, as far as they can be judged before anything runs. `words`
// starts at the line's head (for !later, at the line it runs).
void CheckLine(int number, const std::vector<Word>& words, std::size_t first) {
    const Word& head = words[first];
    if (head.quoted) throw ScriptError(number, "a line must start with an action or a command");
    if (head.text.front() == '!') {
        int minArgs = 0, maxArgs = 0;
        if (!HostCommandArity(head.text, minArgs, maxArgs))
            throw ScriptError(number, "unknown host command " + head.text);
        int args = static_cast<int>(words.size() - first) - 1;
        if (args < minArgs || (maxArgs >= 0 && args > maxArgs)) {
            std::string expected = minArgs == maxArgs ? std::to_string(minArgs)
                                   : maxArgs < 0
                                       ? "at least " + std::to_string(minArgs)
                                       : std::to_string(minArgs) + " to " + std::to_string(maxArgs);
            throw ScriptError(number, head.text + " takes " + expected + " argument" +
                                          (minArgs == 1 && maxArgs <= 1 ? "" : "s") + ", got " +
                                          std::to_string(args));
        }
        if (head.text == "!later") CheckLine(number, words, first + 1);
    } else {
        // Actions take texts, written in quotes as in the host's own scripts.
        for (std::size_t i = first + 1; i < words.size(); ++i)
            if (!words[i].quoted)
                throw ScriptError(number, "parameter " + std::to_string(i - first) + " of " +
                                              head.text + " is not in quotes: " + words[i].text);
    }
}

}  // namespace

std::vector<Word> SplitWords(std::string_view line, int lineNumber) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i == line.size()) break;
        Word word;
        if (line[i] == '"') {
            std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos)
                throw ScriptError(lineNumber, "missing closing quote");
            word.text = std::string(line.substr(i + 1, close - i - 1));
            word.quoted = true;
            i = close + 1;
            if (i < line.size() && !IsBlank(line[i]))
                throw ScriptError(lineNumber, "a blank must follow a closing quote");
        } else {
            std::size_t start = i;
            while (i < line.size() && !IsBlank(line[i])) {
                if (line[i] == '"')
                    throw ScriptError(lineNumber,
                                      "a quote inside a word: " + std::string(line.substr(start)));
                ++i;
            }
            word.text = std::string(line.substr(start, i - start));
        }
        words.push_back(std::move(word));
    }
    return words;
}

bool HostCommandArity(std::string_view name, int& minArgs, int& maxArgs) {
    for (const CommandArity& c : kCommands) {
        if (c.name == name) {
            minArgs = c.minArgs;
            maxArgs = c.maxArgs;
            return true;
        }
    }
    return false;
}

std::vector<ScriptLine> ReadScript(std::istream& in) {
    std::vector<ScriptLine> lines;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        std::size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos || text[first] == '#') continue;
        ScriptLine line{number, SplitWords(text, number)};
        CheckLine(number, line.words, 0);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace host
