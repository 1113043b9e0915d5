#pragma once

#include "TDm.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// Maps the font names the windows ask for (굴림, 굴림체, 맑은고딕) to installed Korean fonts.
void installKoreanFontSubstitutes();

// What every window program sets up right after the application object: the application title,
// Qt's Korean translations and the font substitutes. The title becomes the application's name,
// so that boxes may take it as their caption; it is deliberately not made the display name,
// which Qt would append to every window's caption.
void prepareApplication(const QString &applicationTitle);

// The start of a database program: title, splash, data module, main window, message loop. The
// program folder is --dir FOLDER, ZELVOBRIVO_HOME or the executable's folder (ProgramFolder.h).
// `createMainWindow` builds the main window once the data module has loaded; it is created even
// when the data module asked the program to end, which then ends before the loop runs.
// `adjustOptions`, when given, completes the data module's options before it loads.
int RunDatabaseProgram(int &argc, char **argv, const QString &applicationTitle,
                       const std::function<std::unique_ptr<QWidget>(TDm &)> &createMainWindow,
                       const std::function<void(TDm::Options &)> &adjustOptions = {});
