// A socket connection that records what the layer raises, for the socket and firewall tests.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/SocketConnection.h"

namespace nettest {

class TestConnection : public engine::SocketConnection {
  public:
    // A broken exchange must not hang the suite: every connect gets a deadline unless a test
    // sets Timeout 0 on purpose.
    TestConnection() {
        started = Start(true);
        SetTimeoutMilliseconds(5000);
    }

    bool started = false;
    // "Connected 0 OK", "Status Firewall connection complete. 0 OK", "Error 118 <text>",
    // "Disconnected 0 OK", in the order raised.
    std::vector<std::string> events;
    // Every delivered piece with its line-ended flag.
    std::vector<std::pair<std::string, bool>> pieces;
    std::string data;
    std::function<int(const char*, int, bool)> onData;
    std::function<void()> onConnected;
    std::function<int(int)> onProgress;
    // Called with every event as it is recorded.
    std::function<void(const std::string&)> onEvent;

    int ConnectTo(int port, const std::string& host = "127.0.0.1") {
        int code = SetRemoteHost(host);
        if (code == 0) code = SetRemotePort(port);
        StartDeadline();
        if (code == 0) code = ConnectAndWait();
        return code;
    }

    // Pumps messages until `done` or the time is up; the wait's own verdict is ignored.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Wait(5);
        }
        return true;
    }
    void PumpFor(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) Wait(5);
    }

    bool Has(const std::string& prefix) const {
        for (const auto& e : events) {
            if (e.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& e : events) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    std::string Events() const {
        std::string all;
        for (const auto& e : events) all += e + "\n";
        return all;
    }

  protected:
    int OnDataReceived(const char* bytes, int length, bool lineEnded) override {
        pieces.emplace_back(std::string(bytes, static_cast<std::size_t>(length)), lineEnded);
        data.append(bytes, static_cast<std::size_t>(length));
        return onData ? onData(bytes, length, lineEnded) : 0;
    }
    int OnSendProgress(int bytesSent) override { return onProgress ? onProgress(bytesSent) : 0; }
    void RaiseConnected(int code, const std::string& description) override {
        Record("Connected " + std::to_string(code) + " " + description);
        if (onConnected) onConnected();
    }
    void RaiseDisconnected(int code, const std::string& description) override {
        Record("Disconnected " + std::to_string(code) + " " + description);
    }
    void RaiseError(int code, const std::string& description) override {
        Record("Error " + std::to_string(code) + " " + description);
    }
    void RaiseConnectionStatus(std::string_view event, int code,
                               const std::string& description) override {
        Record("Status " + std::string(event) + " " + std::to_string(code) + " " + description);
    }

  private:
    void Record(const std::string& event) {
        events.push_back(event);
        if (onEvent) onEvent(event);
    }
};

// Two bytes of a port, high first, as SOCKS writes it.
inline std::string PortBytes(int port) {
    return {static_cast<char>((port >> 8) & 0xFF), static_cast<char>(port & 0xFF)};
}
inline const std::string kLoopbackBytes("\x7f\x00\x00\x01", 4);

}  // namespace nettest
