/*
 * Two start-up steps shared by the commands: creating the engine control, with a printed reason
 * when that fails, and a case-insensitive test of a file's first four bytes.
 */
#include "framzel/cli/EngineControl.h"

#include "framzel/cli/CliConsole.h"
#include "platform/text/AsciiCase.h"

#include <cstdio>

namespace fz::cli {

bool CreateEngineControl(CFramzel& control) {
    if (control.Create(0, 0))
        return true;
    PrintError("cannot create the engine control: " + com::FormatResult(control.LastError()) +
               " (the library libfzctrl must be registered, see fzregsvr)");
    return false;
}

bool FileStartsWithMagic(const std::string& path, std::string_view magic) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char head[4] = {};
    const std::size_t read = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // A missing file, a file shorter than four bytes, or a magic of any other length never
    // matches.
    return read == sizeof head && magic.size() == sizeof head &&
           EqualsIgnoringAsciiCase(std::string_view(head, sizeof head), magic);
}

} // namespace fz::cli
