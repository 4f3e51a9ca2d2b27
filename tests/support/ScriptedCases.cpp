#include "ScriptedCases.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace scripted {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A connection being read: its steps, and the ending that goes after them.
struct Connection {
    Script steps;
    Step ending = Close();
};

// The peer's lines of one case.
class PeerLines {
  public:
    // False when `word` is not one of the peer's.
    bool Read(const std::string& word, const std::string& rest) {
        if (word == "connection") {
            connections_.push_back({{}, Ending(rest)});
        } else if (word == "copies") {
            std::istringstream words(rest);
            std::size_t count = 0, last = 0;
            words >> count >> last;
            if (last == 0 || last > connections_.size())
                throw std::runtime_error("copies of what?");
            const std::vector<Connection> block(connections_.end() - long(last),
                                                connections_.end());
            for (std::size_t i = 0; i < count; ++i) {
                connections_.insert(connections_.end(), block.begin(), block.end());
            }
        } else if (word == "expect") {
            Append(Step::kExpectRequest, Unescape(rest));
        } else if (word == "receive") {
            Append(Step::kExpect, Unescape(rest));
        } else if (word == "send") {
            Append(Step::kSend, Unescape(rest));
        } else if (word == "repeat") {
            const auto gap = rest.find(' ');
            const int count = Number(rest.substr(0, gap));
            const std::string bytes =
                gap == std::string::npos ? "" : Unescape(rest.substr(gap + 1));
            std::string all;
            for (int i = 0; i < count; ++i) all += bytes;
            Append(Step::kSend, all);
        } else if (word == "trickle") {
            const auto gap = rest.find(' ');
            const std::string bytes =
                gap == std::string::npos ? "" : Unescape(rest.substr(gap + 1));
            Current().steps.push_back(SendBytewise(bytes, Number(rest.substr(0, gap))));
        } else if (word == "pause") {
            Current().steps.push_back(Pause(Number(rest)));
        } else {
            return false;
        }
        return true;
    }

    std::vector<Script> Scripts() const {
        std::vector<Script> scripts;
        for (const Connection& c : connections_) {
            scripts.push_back(c.steps);
            scripts.back().push_back(c.ending);
        }
        return scripts;
    }

  private:
    static int Number(const std::string& text) {
        std::size_t used = 0;
        int n = -1;
        try {
            n = std::stoi(text, &used);
        } catch (const std::logic_error&) {
        }
        if (n < 0 || used != text.size()) throw std::runtime_error("not a number: " + text);
        return n;
    }

    static Step Ending(const std::string& rest) {
        std::istringstream words(rest);
        std::string ending;
        words >> ending;
        std::string ms;
        words >> ms;
        if (ending.empty() || ending == "close") return Close();
        if (ending == "reset") return Reset();
        if (ending == "silence") return Hold(Number(ms));
        if (ending == "client-closes") return ExpectClose(ms.empty() ? kStepWaitMs : Number(ms));
        throw std::runtime_error("unknown ending " + ending);
    }

    Connection& Current() {
        if (connections_.empty()) connections_.emplace_back();
        return connections_.back();
    }

    // Bytes join the expectation or the piece before them when it is of the same kind.
    void Append(Step::Kind kind, const std::string& bytes) {
        Script& steps = Current().steps;
        if (!steps.empty() && steps.back().kind == kind && steps.back().ms == 0 &&
            steps.back().count == 1) {
            steps.back().bytes += bytes;
        } else {
            steps.push_back({kind, bytes});
        }
    }

    std::vector<Connection> connections_;
};

}  // namespace

std::string Case::Where() const {
    return file + ".cases:" + std::to_string(line) + ": " + name;
}

void Case::Bad(const CaseLine& l, const std::string& why) const {
    throw std::runtime_error(file + ".cases:" + std::to_string(l.number) + ": " + why);
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 's':
                out += ' ';
                break;
            case '0':
                out += '\0';
                break;
            case 'x': {
                const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
                if (high < 0 || low < 0) throw std::runtime_error("\\x needs two hex digits");
                out += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<Script> WithPort(std::vector<Script> connections, int port) {
    const std::string number = std::to_string(port);
    for (Script& script : connections) {
        for (Step& step : script) step.bytes = ReplaceAll(step.bytes, "@PORT@", number);
    }
    return connections;
}

std::vector<Case> LoadCases(const std::string& folder) {
    std::vector<Case> cases;
    const std::filesystem::path dir = std::filesystem::path(QUORV_FIXTURES_DIR) / folder;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".cases") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path);
        std::string line;
        int number = 0;
        PeerLines peer;
        auto finish = [&] {
            if (!cases.empty() && cases.back().file == path.stem().string()) {
                cases.back().connections = peer.Scripts();
            }
            peer = PeerLines();
        };
        while (std::getline(in, line)) {
            ++number;
            if (line.empty() || line[0] == '#') continue;
            const auto space = line.find(' ');
            const std::string word = line.substr(0, space);
            const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
            if (word == "case") {
                finish();
                Case added;
                added.file = path.stem().string();
                added.line = number;
                added.name = rest;
                cases.push_back(added);
                continue;
            }
            const auto where = path.filename().string() + ":" + std::to_string(number) + ": ";
            if (cases.empty() || cases.back().file != path.stem().string()) {
                throw std::runtime_error(where + "outside a case");
            }
            try {
                if (!peer.Read(word, rest)) cases.back().client.push_back({number, word, rest});
            } catch (const std::runtime_error& e) {
                throw std::runtime_error(where + e.what());
            }
        }
        finish();
    }
    return cases;
}

std::string TestName(const Case& c) {
    std::string name = c.file + "_";
    bool upper = true;
    for (char ch : c.name) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

std::vector<std::size_t> Indexes(std::size_t count) {
    std::vector<std::size_t> indexes(count);
    for (std::size_t i = 0; i < count; ++i) indexes[i] = i;
    return indexes;
}

}  // namespace scripted
