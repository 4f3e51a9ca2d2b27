// The engine module keeps a process-wide set of empty stand-in elements that it never frees;
// once the component unloads the module, nothing points at them any more and the leak checker
// reports them, with the module's own frames gone. Only the component's reads can reach them,
// so those are excused here; the engine's own tests keep their module loaded and still see
// every real leak of those paths.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:component::TkvlRSS::GetText\n"
           "leak:component::TkvlRSS::GetIndexedText\n";
}
