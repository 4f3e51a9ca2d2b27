// An HTTP client that writes its notifications down as text lines, for the tests to compare.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The platform's Winsock declares gethostname with Winsock's signature, which clashes with the
// C library's declaration that the test framework brings in; the client does not use it.
#define gethostname quorv_http_test_gethostname
#include "engine/http/HttpClient.h"
#undef gethostname

namespace httptest {

class RecordingClient : public engine::HttpClient {
  public:
    std::vector<std::string> events;
    // ConnectionStatus texts, apart from the events the cases compare.
    std::vector<std::string> statuses;
    std::optional<bool> answer;

  protected:
    void Add(std::string line) { events.push_back(std::move(line)); }
    void RaiseStatus(const std::string& v, std::int32_t code, const std::string& r) override {
        Add("Status " + v + " " + std::to_string(code) + " " + r);
    }
    void RaiseHeader(const std::string& f, const std::string& v) override {
        Add("Header " + f + ": " + v);
    }
    void RaiseStartTransfer(int d) override { Add("StartTransfer " + std::to_string(d)); }
    void RaiseTransfer(int d, std::int32_t count, const char*, std::size_t) override {
        // How a body is cut into pieces depends on timing; a run of them is one line.
        const std::string prefix = "Transfer " + std::to_string(d) + " ";
        if (!events.empty() && events.back().starts_with(prefix)) events.pop_back();
        Add(prefix + std::to_string(count));
    }
    void RaiseEndTransfer(int d) override { Add("EndTransfer " + std::to_string(d)); }
    void RaiseRedirect(const std::string& location, bool& accept) override {
        Add("Redirect " + location + " " + (accept ? "1" : "0"));
        if (answer) accept = *answer;
    }
    void RaiseSetCookie(const std::string& n, const std::string& v, const std::string& e,
                        const std::string& d, const std::string& p, bool s) override {
        Add("SetCookie " + n + "=" + v + " expires=" + e + " domain=" + d + " path=" + p +
            " secure=" + (s ? "1" : "0"));
    }
    void RaiseConnectionStatus(std::string_view event, int, const std::string&) override {
        statuses.emplace_back(event);
    }
    void RaiseError(int code, const std::string& text) override {
        Add("Error " + std::to_string(code) + " " + text);
    }
};

}  // namespace httptest
