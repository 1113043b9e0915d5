/*
 * Builds the dialog that edits where the database server is, fills it from section DBMS of the
 * settings file, and on save writes it back through TDbInfo::SaveDatabaseInfo. The constructor
 * lays out the widgets, wires the buttons and calls FormCreate last. btnSaveClick checks the boxes
 * in a fixed order, may launch the alias utility, and closes the dialog only after a successful
 * save. Three replaceable std::function members stand in for the local address lookup, the process
 * start and the message box. An empty m_localAddress or m_message falls back to the real network
 * lookup or QMessageBox, and an empty m_startUtility starts nothing.
 */
#include "TFrmServerInfo.h"

#include "DbInfo.h"
#include "FirebirdAliases.h"
#include "IniFile.h"
#include "NetworkLookup.h"
#include "SiteSettings.h"
#include "ThisComputer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// The database alias the utility registers with this computer's Firebird server.
const QString DatabaseAlias = QStringLiteral("zelvobrivo");

// Creates a line edit owned by parent and gives it an object name, so it can be found with
// findChild by that name.
QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// setAutoDefault(false) keeps the button from becoming the dialog's default when it takes focus,
// so Return in a box does not press it.
QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    auto *push = new QPushButton(text, parent);
    push->setObjectName(QLatin1String(name));
    push->setAutoDefault(false);
    return push;
}

} // namespace

TFrmServerInfo::TFrmServerInfo(const QString &confFileName, QWidget *parent)
    : QDialog(parent)
    , m_confFileName(confFileName)
{
    // The settings folder is captured by value, because the starter runs later from btnSaveClick,
    // after the constructor's argument is gone.
    const QString folder = QFileInfo(confFileName).absolutePath();
    m_startUtility = [folder] {
        // The utility beside the settings, else the one installed beside this program; nothing
        // visible happens when there is none.
        QString utility = QDir(folder).filePath(QStringLiteral("ZelvoUtil"));
        if (!QFileInfo(utility).isFile())
            utility = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ZelvoUtil"));
        // The one argument is a colon followed by the alias, and the settings folder becomes the
        // started process's working directory; the result of startDetached is not looked at.
        QProcess::startDetached(utility, {QLatin1Char(':') + DatabaseAlias}, folder);
    };

    setObjectName(QStringLiteral("FrmServerInfo"));
    setWindowTitle(QStringLiteral("데이터가 있는 서버 컴퓨터 설정하기"));
    setFixedSize(543, 237);
    QFont dialogFont(QStringLiteral("굴림"));
    dialogFont.setPixelSize(13);
    setFont(dialogFont);

    edtComname = lineEdit(this, "edtComname");
    btnFind = button(this, "btnFind", QStringLiteral("IP 구하기"));
    edtIp = lineEdit(this, "edtIp");
    btnFindComputerName = button(this, "btnFindComputerName", QStringLiteral("컴퓨터명 구하기"));
    checkServer = new QCheckBox(QStringLiteral("서버PC"), this);
    checkServer->setObjectName(QStringLiteral("checkServer"));
    edtID = lineEdit(this, "edtID");
    // A placeholder is only a hint: with no settings file the box stays empty, and saving then
    // asks for an ID.
    edtID->setPlaceholderText(QStringLiteral("SYSDBA"));
    edtPassword = lineEdit(this, "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPortNo = lineEdit(this, "edtPortNo");
    edtPortNo->setPlaceholderText(QStringLiteral("3050"));
    // Only digits can be typed, but an empty text also passes the validator, so btnSaveClick still
    // checks for empty; no upper bound is set here.
    edtPortNo->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtPortNo));
    btnSave = button(this, "btnSave", QStringLiteral("저장"));
    btnCancel = button(this, "btnCancel", QStringLiteral("취소"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("컴퓨터명"), this), 0, 0);
    grid->addWidget(edtComname, 0, 1);
    grid->addWidget(btnFind, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("서버 IP주소"), this), 1, 0);
    grid->addWidget(edtIp, 1, 1);
    grid->addWidget(btnFindComputerName, 1, 2);
    grid->addWidget(checkServer, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("DB 아이디"), this), 2, 0);
    grid->addWidget(edtID, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("DB 비밀번호"), this), 3, 0);
    grid->addWidget(edtPassword, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("DB 포트번호"), this), 4, 0);
    grid->addWidget(edtPortNo, 4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, &TFrmServerInfo::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnFind, &QPushButton::clicked, this, &TFrmServerInfo::btnFindClick);
    connect(btnFindComputerName, &QPushButton::clicked, this, &TFrmServerInfo::btnFindComputerNameClick);

    // Loading comes after every edit has been created, because FormCreate writes into them.
    FormCreate();
}

void TFrmServerInfo::setLocalAddressProvider(std::function<QString()> provider)
{
    m_localAddress = std::move(provider);
}

void TFrmServerInfo::setUtilityStarter(std::function<void()> starter)
{
    m_startUtility = std::move(starter);
}

// The stored password is never loaded: the box starts with the default database password.
void TFrmServerInfo::FormCreate()
{
    // The address box is cleared first, so it ends empty when there is no settings file.
    edtIp->clear();
    edtPassword->setText(SiteSettings::read(m_confFileName).creationPassword);
    // With no settings file only the password is filled, so ID and port keep their placeholders
    // and stay empty.
    if (!QFileInfo::exists(m_confFileName))
        return;
    const IniFile ini(m_confFileName);
    const QString section = QStringLiteral("DBMS");
    edtComname->setText(ini.readString(section, QStringLiteral("COMNAME")));
    edtIp->setText(ini.readString(section, QStringLiteral("IP")));
    // Missing keys fall back to SYSDBA and 3050, so an existing file without them still passes the
    // empty checks on save.
    edtID->setText(ini.readString(section, QStringLiteral("ID"), QStringLiteral("SYSDBA")));
    edtPortNo->setText(ini.readString(section, QStringLiteral("PORT"), QStringLiteral("3050")));
}

void TFrmServerInfo::setMessageHandler(std::function<void(const QString &)> handler)
{
    m_message = std::move(handler);
}

void TFrmServerInfo::inform(const QString &text)
{
    // A set handler takes every message, so no modal box blocks a test.
    if (m_message)
        m_message(text);
    else
        QMessageBox::information(this, QApplication::applicationDisplayName(), text);
}

void TFrmServerInfo::btnSaveClick()
{
    // The checks run in box order and stop at the first empty box; with both address and ID empty,
    // only the address message appears.
    if (edtIp->text().isEmpty())
        return inform(QStringLiteral("서버 IP 주소를 입력하세요"));
    if (edtID->text().isEmpty())
        return inform(QStringLiteral("DB 아이디를 입력하세요"));
    if (edtPassword->text().isEmpty())
        return inform(QStringLiteral("DB 비밀번호를 입력하세요"));
    if (edtPortNo->text().isEmpty())
        return inform(QStringLiteral("DB 포트번호를 입력하세요"));

    // This computer's own address (any of its interfaces', or a name for one) hands over to
    // the utility; a replaced provider (tests) names the one address this computer has. The
    // tick is looked at first: then no name needs looking up. A server whose alias file already
    // names the alias (the server package registers it) needs no utility.
    const auto thisComputer = [this] {
        return m_localAddress ? isThisComputer(edtIp->text(), {QHostAddress(m_localAddress())})
                              : isThisComputer(edtIp->text());
    };
    // The utility is started before the save, so it runs even if SaveDatabaseInfo then fails.
    if ((checkServer->isChecked() || thisComputer()) && !aliasRegistered())
        StartUtilityForAlias();

    QString error;
    // The texts go in as typed, without trimming; on failure the function fills error, which is
    // shown as it is.
    if (!TDbInfo::SaveDatabaseInfo(m_confFileName, edtComname->text(), edtIp->text(), edtID->text(),
                                   edtPassword->text(), edtPortNo->text(), &error)) {
        // Not saved is not success: say so and keep the dialog open.
        inform(error);
        return;
    }
    // accept ends exec with Accepted, and it is reached only after a successful save.
    accept();
}

// Read as the database creation reads it: the alias file of [SITE] FBCONFDIR.
bool TFrmServerInfo::aliasRegistered() const
{
    // The Firebird configuration folder comes from [SITE] of the same settings file, read again on
    // every call.
    return FirebirdAliases(SiteSettings::read(m_confFileName).firebirdConfigDir).contains(DatabaseAlias);
}

void TFrmServerInfo::StartUtilityForAlias()
{
    // An empty starter, set through setUtilityStarter, makes this do nothing.
    if (m_startUtility)
        m_startUtility();
}

void TFrmServerInfo::btnFindClick()
{
    if (edtComname->text().isEmpty())
        return inform(QStringLiteral("컴퓨터 이름을 입력하세요."));
    // Whatever GetIPByHostName returns replaces the address box.
    edtIp->setText(GetIPByHostName(edtComname->text()));
}

void TFrmServerInfo::btnFindComputerNameClick()
{
    if (edtIp->text().isEmpty())
        return inform(QStringLiteral("컴퓨터 IP를 입력하세요."));
    // Whatever GetHostNameByIP returns replaces the computer name box.
    edtComname->setText(GetHostNameByIP(edtIp->text()));
}
