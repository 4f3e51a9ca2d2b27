// quorv-host: runs action scripts against a plug-in the way the authoring tool would.
//
//   quorv-host [--plugin PATH] [--bare] [--output FILE] [--catalogue] [SCRIPT | -]
//   quorv-host [--plugin PATH] [--output FILE] [--linger MS] --show [ADDRESS]
//
// Without --bare the host calls nbInitPlugIn and the three registrations first. With
// --catalogue and no script it prints the catalogue and stops. SCRIPT "-" or none reads the
// script from standard input. --show attaches a viewer to a rectangle, fetches ADDRESS (by
// default the bundled sample feed, from a loopback server inside the host), reads item 1,
// draws the viewer and prints the variables; --linger keeps the windows up and painting for MS
// milliseconds before the host ends. Exit status: 0 done, 1 script error, 2 usage or load error.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "host/PluginHost.h"
#include "host/Script.h"

namespace host {
extern const std::string_view kSampleFeed;
}

namespace {

int Usage() {
    std::cerr << "usage: quorv-host [--plugin PATH] [--bare] [--output FILE] [--catalogue] "
                 "[SCRIPT | -]\n"
                 "       quorv-host [--plugin PATH] [--output FILE] [--linger MS] --show "
                 "[ADDRESS]\n";
    return 2;
}

// The lines --show runs: a rectangle of the viewer's own design size, a viewer, the feed, its
// first item, the drawing and every variable.
std::vector<host::ScriptLine> ShowScript(const std::string& address) {
    std::istringstream text(
        "!rect Feed 517 328\n"
        "QuorvCreate \"Feed\" \"" +
        address +
        "\"\n"
        "QuorvGetFeed \"Feed\" \"" +
        address +
        "\"\n"
        "!print [QuorvError]\n"
        "QuorvReadFeedProperties \"Feed\" \"1\"\n"
        "!show Feed\n"
        "!vars\n");
    return host::ReadScript(text);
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
    bool show = false;
    std::string showAddress;
    int lingerMs = 0;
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
        } else if (arg == "--show") {
            show = true;
            if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
                showAddress = argv[++i];
        } else if (arg == "--linger" && i + 1 < argc) {
            lingerMs = std::atoi(argv[++i]);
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
    if (show && (!scriptPath.empty() || bare || catalogue)) return Usage();
    if (show) {
        // An address with a double quote cannot be written into an action line.
        if (showAddress.find('"') != std::string::npos) return Usage();
        scriptName = "--show";
        script = ShowScript(showAddress.empty() ? "http://@SERVER@/sample-feed.xml" : showAddress);
    } else if (!catalogue || !scriptPath.empty()) {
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
    if (!scriptPath.empty() && scriptPath != "-")
        host.SetScriptFolder(std::filesystem::path(scriptPath).parent_path().string());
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
        if (show && showAddress.empty()) host.Serve(std::string(host::kSampleFeed));
        host.Run(script);
        if (lingerMs > 0) host.PumpFor(lingerMs);
    } catch (const host::ScriptError& e) {
        out.flush();
        std::cerr << "quorv-host: " << scriptName << " line " << e.Line() << ": " << e.what()
                  << "\n";
        return 1;
    } catch (const std::exception& e) {
        out.flush();
        std::cerr << "quorv-host: " << e.what() << "\n";
        return 1;
    }
    host.Close();
    out.flush();
    return 0;
}
