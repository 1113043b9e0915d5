#include "TFrmLogIn.h"

#include "AutoUpgrader.h"
#include "FbError.h"
#include "OperatorAccounts.h"
#include "SiteSettings.h"
#include "TDm.h"
#include "WidgetUserInterface.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QScreen>
#include <QSvgRenderer>

namespace {

constexpr int HeaderHeight = 64;
constexpr int FooterHeight = 8;

TFrmLogIn::MessageHook &messageHook()
{
    static TFrmLogIn::MessageHook hook;
    return hook;
}

TFrmLogIn::AutoUpgradeHook &autoUpgradeHook()
{
    static TFrmLogIn::AutoUpgradeHook hook;
    return hook;
}

} // namespace

// The splash picture lives in the widgets library; a static library's resources are registered
// by hand, once.
static void registerSplashPicture()
{
    if (!QFile::exists(QStringLiteral(":/images/splash.svg")))
        Q_INIT_RESOURCE(shared);
}

TFrmLogIn::TFrmLogIn(TDm &dm, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_dm(dm)
{
    registerSplashPicture();
    setObjectName(QStringLiteral("FrmLogIn"));
    setFixedSize(352, 249);
    buildControls();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    FormCreate();
}

void TFrmLogIn::setMessageHook(MessageHook hook)
{
    messageHook() = std::move(hook);
}

void TFrmLogIn::setAutoUpgradeHook(AutoUpgradeHook hook)
{
    autoUpgradeHook() = std::move(hook);
}

void TFrmLogIn::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // the window system showing it again, not a new showing of the login
    // The check runs on its own; the login does not wait for it. It belongs to the main window,
    // which outlives this dialog, so that logging in never waits for a check still under way.
    QWidget *owner = parentWidget() ? parentWidget() : this;
    if (autoUpgradeHook())
        autoUpgradeHook()(owner);
    else
        SetupAutoUpgrader(owner, QCoreApplication::applicationFilePath(), SiteSettings::read(m_dm.ConfFileName()));
}

void TFrmLogIn::buildControls()
{
    const auto caption = [this](const QString &text, int top) {
        auto *label = new QLabel(text, this);
        label->setGeometry(20, top, 76, 26);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };

    caption(QStringLiteral("관리자"), 89);
    edtUser = new QComboBox(this);
    edtUser->setObjectName(QStringLiteral("edtUser"));
    edtUser->setEditable(true);
    edtUser->setInsertPolicy(QComboBox::NoInsert); // a typed name is tried, never added to the list
    edtUser->completer()->setCaseSensitivity(Qt::CaseSensitive);
    edtUser->lineEdit()->setPlaceholderText(QStringLiteral("관리자선택"));
    edtUser->setGeometry(104, 89, 214, 26);

    caption(QStringLiteral("비밀번호"), 123);
    edtPasswd = new QLineEdit(this);
    edtPasswd->setObjectName(QStringLiteral("edtPasswd"));
    edtPasswd->setEchoMode(QLineEdit::Password);
    edtPasswd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // '*'
    edtPasswd->setGeometry(104, 123, 214, 26);

    dspLogin = new QLabel(this);
    dspLogin->setObjectName(QStringLiteral("dspLogin"));
    dspLogin->setStyleSheet(QStringLiteral("color: #d01010; font-weight: bold;"));
    dspLogin->setGeometry(104, 153, 214, 22);

    btnOk = new QPushButton(QStringLiteral("로그인"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(104, 183, 103, 32);
    btnCancel = new QPushButton(QStringLiteral("종료"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(215, 183, 103, 32);

    connect(btnOk, &QPushButton::clicked, this, &TFrmLogIn::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmLogIn::btnCancelClick);

    // Enter and the arrow keys are taken before the box or the dialog's default button sees them.
    edtUser->installEventFilter(this);
    edtUser->lineEdit()->installEventFilter(this);
    edtPasswd->installEventFilter(this);
}

void TFrmLogIn::FormCreate()
{
    edtUser->clear();
    try {
        QStringList names = OperatorAccounts::names(m_dm.Database());
        if (names.isEmpty()) {
            OperatorAccounts::ensureMaster(m_dm.Database(), SiteSettings::read(m_dm.ConfFileName()).masterPassword);
            names = OperatorAccounts::names(m_dm.Database()); // another console may have made it
        }
        edtUser->addItems(names);
        if (edtUser->count() > 0)
            edtUser->setCurrentIndex(0);
    } catch (const std::exception &error) {
        if (connectionLost(error))
            m_quitRequested = true; // the data module has told the user and ends the program
        else
            showMessage(QString::fromUtf8(error.what()));
    }
}

void TFrmLogIn::btnOkClick()
{
    try {
        const std::optional<OperatorAccounts::Operator> account =
            OperatorAccounts::find(m_dm.Database(), edtUser->currentText());
        switch (OperatorAccounts::decideLogin(account, edtPasswd->text())) {
        case LoginOutcome::UnknownOperator:
            dspLogin->setText(QStringLiteral("등록되지 않은 관리자"));
            break;
        case LoginOutcome::WrongPassword:
            dspLogin->setText(QStringLiteral("비밀번호가 틀립니다."));
            edtPasswd->clear();
            edtPasswd->setFocus();
            break;
        case LoginOutcome::Ok: {
            TLogInInfo &info = m_dm.LogInInfo();
            info.FLogined = true;
            info.FUserName = account->name;
            info.FLevel = account->grade;
            accept();
            break;
        }
        }
    } catch (const std::exception &error) {
        // Any other failure leaves the dialog as it was, for another try.
        if (connectionLost(error)) {
            m_quitRequested = true;
            QDialog::reject();
        }
    }
}

void TFrmLogIn::btnCancelClick()
{
    reject();
}

// Every way out other than a login ends the program.
void TFrmLogIn::reject()
{
    m_quitRequested = true;
    QDialog::reject();
}

bool TFrmLogIn::connectionLost(const std::exception &error)
{
    const auto *dbError = dynamic_cast<const FbError *>(&error);
    return dbError && !m_dm.pFibErrorHandlerFIBErrorEvent(*dbError);
}

void TFrmLogIn::showMessage(const QString &text)
{
    if (messageHook()) {
        messageHook()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), displayText(text),
                    QMessageBox::Ok, this);
    box.exec();
}

bool TFrmLogIn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == edtPasswd) {
        if (enter) {
            btnOkClick();
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            focusNextPrevChild(key == Qt::Key_Down);
            return true;
        }
    } else if (enter) { // the operator box or its editor
        focusNextPrevChild(true);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmLogIn::keyPressEvent(QKeyEvent *event)
{
    // No Escape: the dialog is left by a login or by "종료".
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmLogIn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect();

    // Body, then the header in the splash picture's colours.
    painter.fillRect(area, QColor(0xf3, 0xf6, 0xfa));
    const QRect header(0, 0, area.width(), HeaderHeight);
    QLinearGradient sky(header.topLeft(), header.bottomLeft());
    sky.setColorAt(0, QColor(0x2b, 0x78, 0xbf));
    sky.setColorAt(1, QColor(0x17, 0x46, 0x7a));
    painter.fillRect(header, sky);

    // The splash picture's mark (a bowl on a white disc), cut out of it.
    const QRectF mark(16, 10, 44, 44);
    painter.save();
    QPainterPath disc;
    disc.addEllipse(mark);
    painter.setClipPath(disc);
    QSvgRenderer splash(QStringLiteral(":/images/splash.svg"));
    splash.setViewBox(QRectF(121, 24, 100, 100));
    splash.render(&painter, mark);
    painter.restore();

    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 1.35);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    const QString program = QApplication::applicationDisplayName();
    const QRect titleArea(72, program.isEmpty() ? 0 : 8, area.width() - 84, program.isEmpty() ? HeaderHeight : 28);
    painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("관리자 로그인"));
    if (!program.isEmpty()) {
        painter.setFont(font());
        painter.setPen(QColor(0xd8, 0xe8, 0xf8));
        painter.drawText(QRect(72, 34, area.width() - 84, 20), Qt::AlignLeft | Qt::AlignVCenter, program);
    }

    // Footer as in the splash picture: grey with a light green edge.
    const QRect footer(0, area.height() - FooterHeight, area.width(), FooterHeight);
    painter.fillRect(footer, QColor(0x67, 0x67, 0x67));
    painter.fillRect(QRect(footer.topLeft(), QSize(footer.width(), 2)), QColor(0xbd, 0xf0, 0xa8));

    // A frame, since the window has none of its own.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(0x17, 0x46, 0x7a));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}
