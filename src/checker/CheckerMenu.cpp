/*
 * Builds the kiosk's pop-up menu and carries out its items. Each action is created in the
 * constructor and wired either to the window's close or to a private slot. The slots use the data
 * module to find the settings file and program folder at the moment they run.
 */
#include "CheckerMenu.h"

#include "ProgramUpdate.h"
#include "SiteSettings.h"
#include "TDm.h"
#include "TFrmReaderSet.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

CheckerMenu::CheckerMenu(TDm &dm, QWidget *window)
    : QMenu(window)
    , m_dm(dm)
    , m_window(window)
{
    setObjectName(QStringLiteral("PopupMenu"));
    addAction(QStringLiteral("종료"), window, &QWidget::close)->setObjectName(QStringLiteral("MenuQuit"));
    addAction(QStringLiteral("설정"), this, &CheckerMenu::openSettings)->setObjectName(QStringLiteral("MeuSetup"));
    addAction(QStringLiteral("프로그램 업데이트"), this, &CheckerMenu::updateProgram)
        ->setObjectName(QStringLiteral("MenuUpdate"));
    addAction(QStringLiteral("Horvik 홈페이지"), this, &CheckerMenu::openHomepage)
        ->setObjectName(QStringLiteral("MenuHorvikHome"));
}

void CheckerMenu::openSettings()
{
    // exec blocks until the settings dialog closes, and the stack-allocated dialog is destroyed on
    // return.
    TFrmReaderSet dialog(m_dm.ConfFileName(), m_dm.ProgramFolder(), m_window);
    dialog.exec();
}

void CheckerMenu::updateProgram()
{
    // The running program's file name, in the data module's program folder.
    const QString programPath =
        m_dm.ProgramFolder() + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    UpdateProgram(m_window, programPath, SiteSettings::read(m_dm.ConfFileName()));
}

void CheckerMenu::openHomepage()
{
    // The home page address is read fresh from the settings file on each click.
    QDesktopServices::openUrl(QUrl(SiteSettings::read(m_dm.ConfFileName()).homepage));
}
