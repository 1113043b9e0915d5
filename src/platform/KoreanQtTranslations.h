#pragma once

// Loads Qt's own Korean translations into the running application: the standard buttons
// (예 / 아니요 / 확인 / 취소), the file, colour and print dialogs and Qt's error texts. Needs only
// an application object, so the command line can use it as well as the windows. False when
// the catalogue is not installed (Debian: qt6-translations-l10n); Qt's English texts then stay.
bool installKoreanQtTranslations();
