// framzel: the converter program. Its window is the main dialog, run modally; the program
// ends when it closes.
#include "framzel/app/CConverterApp.h"

int main(int argc, char** argv) {
    fz::app::CConverterApp app(argc, argv);
    return app.Run();
}
