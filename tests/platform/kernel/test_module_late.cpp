// Linked after test_module.cpp: a static object that is initialised after the one DllMain's
// notification is tied to, and that DllMain still must see initialised.
#include <cstdlib>

int TestModuleLateValue();

namespace {
int lateValue = std::atoi("7");  // not a constant: initialised when the module initialises
}  // namespace

int TestModuleLateValue() {
    return lateValue;
}
