#include "KoreanQtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

bool installKoreanQtTranslations()
{
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool base = false;
    // qtbase holds the standard buttons and dialogs; the other two name serial-port and
    // multimedia errors. A catalogue that is missing is left out.
    for (const char *catalogue : {"qtbase", "qtserialport", "qtmultimedia"}) {
        auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
        if (!translator->load(korean, QLatin1String(catalogue), QStringLiteral("_"), folder))
            continue;
        QCoreApplication::installTranslator(translator.release());
        base = base || qstrcmp(catalogue, "qtbase") == 0;
    }
    return base;
}
