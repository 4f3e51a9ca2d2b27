// The events a firewall negotiation raises on a TestConnection, as the firewall tests expect
// them.
#pragma once

#include <string>
#include <vector>

namespace nettest {

inline const std::vector<std::string> kGrantedEvents = {
    "Status Firewall connection complete. 0 OK", "Status Remote host connection complete. 0 OK",
    "Connected 0 OK"};

// A failed negotiation: the Error event with its text, Connected 118, then the close.
inline std::vector<std::string> FailedEvents(const std::string& text) {
    return {
        "Status Firewall connection complete. 0 OK",      "Error 118 " + text,
        "Connected 118 [118] (no description available)", "Status Firewall host disconnected. 0 OK",
        "Status Remote host disconnected. 0 OK",          "Disconnected 0 OK"};
}

}  // namespace nettest
