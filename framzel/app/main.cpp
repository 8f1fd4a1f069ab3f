// framzel: the converter program. Its window is the main dialog, run modally; the program
// ends when it closes. --help and --version answer on standard output without a window.
#include "framzel/app/CConverterApp.h"

#include <QCommandLineParser>

int main(int argc, char** argv) {
    fz::app::CConverterApp app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Converts videos into movies for small portable media players, and plays them.");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
    return app.Run();
}
