// Action scripts for the test host: one action or host command a line.
//
//   # a comment
//   !rect Rectangle1 400 300
//   QuorvCreate "Rectangle1" "http://127.0.0.1:8080/feed.xml"
//   !print [QuorvError]
//
// A word is either a run of non-blank characters or a text in double quotes, which may hold
// blanks and ends at the next double quote (there is no escape, as in the host's own scripts).
#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct Word {
    std::string text;
    bool quoted = false;
};

struct ScriptLine {
    int number = 0;  // 1-based line number in the script
    std::vector<Word> words;
};

class ScriptError : public std::runtime_error {
  public:
    ScriptError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
    int Line() const { return line_; }

  private:
    int line_;
};

// Splits one line into words. Throws ScriptError for a quote that is not closed, or a quote
// that is glued to other characters.
std::vector<Word> SplitWords(std::string_view line, int lineNumber);

// Reads a whole script: blank lines and lines whose first non-blank character is # are
// skipped. Every line is split, and every host command checked for its argument count, before
// anything runs.
std::vector<ScriptLine> ReadScript(std::istream& in);

// The host command a line starting with '!' names, with the number of arguments it takes
// (min..max; max -1: any number). Returns false for an unknown command.
bool HostCommandArity(std::string_view name, int& minArgs, int& maxArgs);

}  // namespace host
