// quorv-host: runs action scripts against a plug-in the way the authoring tool would.
//
//   quorv-host [--plugin PATH] [--bare] [--output FILE] [--catalogue] [SCRIPT | -]
//
// Without --bare the host calls nbInitPlugIn and the three registrations first. With
// --catalogue and no script it prints the catalogue and stops. SCRIPT "-" or none reads the
// script from standard input. Exit status: 0 done, 1 script error, 2 usage or load error.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "host/PluginHost.h"
#include "host/Script.h"

namespace {

int Usage() {
    std::cerr << "usage: quorv-host [--plugin PATH] [--bare] [--output FILE] [--catalogue] "
                 "[SCRIPT | -]\n";
    return 2;
}

std::string DefaultPlugin(const char* argv0) {
    // Beside the host itself, as the authoring tool keeps its plug-ins beside it.
    std::filesystem::path self(argv0 != nullptr ? argv0 : "");
    if (!self.has_parent_path()) return "Quorv.nbp";
    return (self.parent_path() / "Quorv.nbp").string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string pluginPath = DefaultPlugin(argc > 0 ? argv[0] : nullptr);
    std::string outputPath;
    std::string scriptPath;
    bool bare = false;
    bool catalogue = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--plugin" && i + 1 < argc) {
            pluginPath = argv[++i];
        } else if (arg == "--output" && i + 1 < argc) {
            outputPath = argv[++i];
        } else if (arg == "--bare") {
            bare = true;
        } else if (arg == "--catalogue") {
            catalogue = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if ((arg == "-" || arg.rfind("--", 0) != 0) && scriptPath.empty()) {
            scriptPath = arg;
        } else {
            return Usage();
        }
    }

    // Written in binary so that the output is the same bytes on every target.
    std::ofstream file;
    if (!outputPath.empty()) {
        file.open(outputPath, std::ios::binary | std::ios::trunc);
        if (!file) {
            std::cerr << "quorv-host: cannot write " << outputPath << "\n";
            return 2;
        }
    }
    std::ostream& out = outputPath.empty() ? std::cout : file;

    std::vector<host::ScriptLine> script;
    std::string scriptName = scriptPath.empty() || scriptPath == "-" ? "<stdin>" : scriptPath;
    if (!catalogue || !scriptPath.empty()) {
        try {
            if (scriptName == "<stdin>") {
                script = host::ReadScript(std::cin);
            } else {
                std::ifstream in(scriptPath, std::ios::binary);
                if (!in) {
                    std::cerr << "quorv-host: cannot read " << scriptPath << "\n";
                    return 2;
                }
                script = host::ReadScript(in);
            }
        } catch (const host::ScriptError& e) {
            std::cerr << "quorv-host: " << scriptName << " line " << e.Line() << ": " << e.what()
                      << "\n";
            return 1;
        }
    }

    host::PluginHost host(out);
    std::string error;
    if (!host.Load(pluginPath, error)) {
        std::cerr << "quorv-host: " << error << "\n";
        return 2;
    }
    if (!bare) {
        host.Init();
        host.RegisterPlugIn();
        host.RegisterInterfaceAccess();
        host.RegisterScriptProcessor();
    }
    if (catalogue) host.PrintCatalogue();
    try {
        host.Run(script);
    } catch (const host::ScriptError& e) {
        out.flush();
        std::cerr << "quorv-host: " << scriptName << " line " << e.Line() << ": " << e.what()
                  << "\n";
        return 1;
    }
    host.Close();
    out.flush();
    return 0;
}
