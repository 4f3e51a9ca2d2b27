// A listener that never accepts and whose queue is already full: a connect to it neither
// completes nor fails until the client gives up. Plain C++ on the outside, so that test files
// which include the Windows API subset can use it.
#pragma once

#include <vector>

namespace nettest {

class StalledListener {
  public:
    StalledListener();
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;
    int Port() const { return port_; }

  private:
    int listenFd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace nettest
