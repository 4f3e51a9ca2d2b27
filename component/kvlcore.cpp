#include "component/kvlcore.h"

namespace component {

EKavelnet::EKavelnet(int32_t Code, const std::string& Message)
    : std::runtime_error(std::to_string(Code) + ": " + Message), ErrorCode(Code) {}

TkvlCore::TkvlCore(ui::TComponent* AOwner) : ui::TComponent(AOwner) {}

std::exception_ptr TkvlCore::MakeException(int32_t ErrorCode, const std::string& Message) {
    return std::make_exception_ptr(EKavelnet(ErrorCode, Message));
}

}  // namespace component
