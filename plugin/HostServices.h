// What the plug-in asks of its host, in ordinary C++ terms. The entry points wire it to the
// callbacks the host registered; tests wire it to a fake.
#pragma once

#include <string>

namespace plugin {

class HostServices {
  public:
    virtual ~HostServices() = default;

    // Writes host variable `name` ("[QuorvError]"); a null value is an empty value.
    virtual void SetVariable(const std::string& name, const char* value) = 0;
    void SetVariable(const std::string& name, const std::string& value) {
        SetVariable(name, value.c_str());
    }

    // Whether the host gives the plug-in access to its objects.
    virtual bool HasObjectAccess() = 0;

    // The window handle of the named object, as the decimal text the host answers with.
    virtual std::string WindowHandleText(const std::string& objectName) = 0;
};

}  // namespace plugin
