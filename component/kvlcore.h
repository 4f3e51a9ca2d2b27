// The base of the engine-backed components and their exception family.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "ui/TComponent.h"

namespace component {

// A failure reported by an engine: its code, and the message "code: text".
class EKavelnet : public std::runtime_error {
  public:
    EKavelnet(int32_t ErrorCode, const std::string& Message);

    int32_t ErrorCode;
    const char* Message() const { return what(); }
};

class TkvlCore : public ui::TComponent {
  public:
    explicit TkvlCore(ui::TComponent* AOwner);

    // A new exception of the component's family for an engine failure, ready for
    // std::rethrow_exception; derived components give their own class.
    virtual std::exception_ptr MakeException(int32_t ErrorCode, const std::string& Message);
};

}  // namespace component
