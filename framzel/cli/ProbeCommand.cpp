// framzel-cli probe FILE: the format query of the engine (as the program asks it before it
// plays a movie): picture size, sample rate and channels, or why the file gives none.
#include "framzel/cli/CliCommand.h"
#include "framzel/cli/CliConsole.h"
#include "framzel/cli/EngineControl.h"
#include "platform/avifile/AviFile.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace fz::cli {
namespace {

// Why the query gave nothing, in words.
std::string Reason(const std::string& path) {
    // Runs only after GetFormat has said no, and finds the most specific cause it can: a missing
    // path or anything that is not a regular file stops first, then the two movie magics are
    // tried, then the AVI reader.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "cannot read the file";
    if (FileStartsWithMagic(path, "KQFF"))
        return "not a readable KQFF movie (its header is damaged, its magic is not \"KQFF\" "
               "in upper case, or its sound is of another kind)";
    if (FileStartsWithMagic(path, "YHAV"))
        return "not a readable YHAV movie (a header check failed or its first picture cannot "
               "be read)";
    avifile::AviFile avi;
    if (avi.Open(path) != avifile::AviError::None)
        return "neither a KQFF or YHAV movie nor an AVI file";
    if (avi.GetStream(avifile::kStreamTypeVideo, 0) == nullptr)
        return "an AVI file without a video stream";
    // Reached only when the file opened as an AVI and has video stream 0, so the failure is put
    // down to the sound.
    return "an AVI file without an audio stream";
}

class ProbeCommand final : public CliCommand {
public:
    void Configure(CLI::App& command) override {
        // FILE is positional and required, so CLI11 rejects a call without it before Run is
        // reached.
        command.add_option("FILE", m_file, "The movie or AVI file to ask")->required();
        command.add_flag("--json", m_json, "Print the answer as JSON");
    }

    ExitStatus Run(const GlobalOptions&) override {
        CFramzel control;
        if (!CreateEngineControl(control))
            return kExitFailed;
        // ok starts false, so a control that writes no answer reads as a failure and gets a
        // reason; the sizes start at 0.
        long width = 0, height = 0, rate = 0, channels = 0;
        Bool ok = kFalse;
        control.GetFormat(m_file.c_str(), &width, &height, &rate, &channels, &ok);
        if (ok == kFalse) {
            const std::string why = Reason(m_file);
            // With --json the JSON object goes to standard output, and the error line is still
            // printed as well.
            if (m_json)
                std::printf("{\"ok\": false, \"reason\": \"%s\"}\n", JsonText(why).c_str());
            PrintError("probe: " + m_file + ": " + why);
            return kExitFailed;
        }
        if (m_json) {
            std::printf("{\"ok\": true, \"width\": %ld, \"height\": %ld, \"samplerate\": %ld, "
                        "\"channels\": %ld}\n",
                        width, height, rate, channels);
        } else {
            // The plural is dropped only for exactly one channel, so 0 and 2 channels both read
            // "channels".
            std::printf("picture: %ld x %ld\nsound: %ld Hz, %ld channel%s\n", width, height, rate,
                        channels, channels == 1 ? "" : "s");
        }
        return kExitDone;
    }

private:
    // Puts a backslash before each '"' and each '\', so a"b becomes a\"b; every other character is
    // copied as it is.
    static std::string JsonText(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out;
    }

    std::string m_file;
    bool m_json = false;
};

} // namespace

FRAMZEL_CLI_COMMAND(ProbeCommand, "probe",
                    "Show a file's picture size and sound format, or why it has none");

} // namespace fz::cli
