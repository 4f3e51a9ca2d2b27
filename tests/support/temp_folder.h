// A fresh folder that stands in as the temporary-files folder (TMPDIR) while it lives, so that
// a test sees only the temporary files it made itself. The former setting comes back, and the
// folder goes with what is in it.
#pragma once

#include <string>

namespace testing_support {

class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return path_; }
    // How many files in it have a name that starts with `prefix`.
    std::size_t CountFiles(const std::string& prefix) const;

  private:
    std::string path_;
    std::string oldTmpdir_;
    bool hadTmpdir_ = false;
};

}  // namespace testing_support
