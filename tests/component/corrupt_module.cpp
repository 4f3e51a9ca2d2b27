// A module whose engine resource holds a text instead of a module: the component must find
// the engine unavailable when it extracts this.
extern "C" __attribute__((visibility("default"))) int component_test_corrupt_marker() {
    return 1;
}
