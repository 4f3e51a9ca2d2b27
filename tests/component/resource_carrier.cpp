// A module that carries nothing but a resource, for the engine loading tests.
extern "C" __attribute__((visibility("default"))) int component_test_carrier_marker() {
    return 1;
}
