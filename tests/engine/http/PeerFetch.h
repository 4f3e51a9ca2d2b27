// What the tests against real servers share: the feed they serve and one GET as the feed
// engine makes it.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "RecordingClient.h"

namespace httptest {

inline std::string PeerFeedText() {
    std::ifstream in(std::string(QUORV_FIXTURES_DIR) + "/http/peers/feed.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// SetAddress, then the GET; the first code that is not 0.
inline int Get(RecordingClient& client, const std::string& address) {
    const int set = client.SetAddress(address);
    if (set != 0) return set;
    return client.SendRequest(engine::HttpMethod::kGet);
}

}  // namespace httptest
