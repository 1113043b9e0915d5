/*
 * The student editor dialog, which lays out one form of line edits, tick boxes and a memo, loads a
 * Student into it and turns the boxes back into a Student on save. The two number boxes enable
 * their check buttons while they differ from the recorded numbers, and after appendStudent the
 * save button is switched on only once both check buttons are off again. A save checks the
 * required boxes, the class number and the weekday lists, then inserts through Roster or writes
 * through the edit lock, and accepts. Every close passes through done, which releases any held
 * lock, and all message and question boxes go through the two static hooks shared by every editor.
 */
#include "TFrmCustInfo.h"

#include "DiagnosticLog.h"
#include "FbError.h"
#include "StudentEdit.h"
#include "TDm.h"
#include "UniqueKeyRefusal.h"
#include "WeekdayList.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// A function-local static, so one hook serves every editor; setMessageHook replaces it, and an
// empty hook makes showMessage open a real box.
TFrmCustInfo::MessageHook &messageHook()
{
    static TFrmCustInfo::MessageHook hook;
    return hook;
}

TFrmCustInfo::QuestionHook &questionHook()
{
    static TFrmCustInfo::QuestionHook hook;
    return hook;
}

// The caption shared by the entry error boxes that btnSaveClick raises before anything is written.
const QString EntryError = QStringLiteral("데이터 입력 오류");

// The duplicate message, and who holds the number when that is known.
QString duplicateText(const QString &message, const NumberHolder &holder)
{
    // With no known holder the text is the message alone; otherwise the holder's text follows on a
    // new line.
    const QString who = NumberHolderText(holder);
    return who.isEmpty() ? message : message + QLatin1Char('\n') + who;
}

QLineEdit *lineEdit(QWidget *parent, const char *name, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength); // the column's width
    return edit;
}

QPushButton *pushButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false); // Enter in a box never saves or checks by accident
    return button;
}

QCheckBox *tickBox(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

bool isTicked(const QVariant &value)
{
    // NULL and 0 both read as unticked, and any other integer reads as ticked.
    return !value.isNull() && value.toInt() != 0;
}

// A tick box left alone keeps the value it was loaded with, NULL included.
QVariant tickValue(const QCheckBox *box, bool touched, const QVariant &loaded)
{
    // An untouched box returns the loaded value as it was (NULL, 0, 1 or anything else), so
    // opening and saving a row never rewrites its flags.
    return touched ? QVariant(box->isChecked() ? 1 : 0) : loaded;
}

// Spaces and control characters at both ends, as the required-field test sees them.
bool isBlank(const QString &text)
{
    // The text is blank when every code unit is at or below U+0020, so "" and " \t" are blank
    // while " a " is not.
    for (const QChar c : text)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

} // namespace

TFrmCustInfo::TFrmCustInfo(TDm &dm, const Student &current, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_student(current)
{
    setObjectName(QStringLiteral("FrmCustInfo"));
    setWindowTitle(QStringLiteral("학생 정보 추가/ 수정"));
    // The widgets must exist before loadBoxes writes into them.
    buildControls();
    loadBoxes(current);
    // FormCreate
    m_orgStdNo = current.STDNO;
    m_orgCardNo = current.CARDNO;
    btnStdCheck->setEnabled(false);
    btnCardNoCheck->setEnabled(false);

    adjustSize();
    // The dialog is centred on its owner's top-level window, or left where Qt places it when there
    // is no parent.
    if (parent) {
        const QRect owner = parent->window()->frameGeometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
}

TFrmCustInfo::~TFrmCustInfo() = default; // an edit lock still held is released with it

void TFrmCustInfo::setMessageHook(MessageHook hook)
{
    messageHook() = std::move(hook);
}

void TFrmCustInfo::setQuestionHook(QuestionHook hook)
{
    questionHook() = std::move(hook);
}

void TFrmCustInfo::buildControls()
{
    const auto label = [this](const QString &text) { return new QLabel(text, this); };
    DBEdit1 = lineEdit(this, "DBEdit1", 14);
    DBEdit2 = lineEdit(this, "DBEdit2", 20);
    DBEdit3 = lineEdit(this, "DBEdit3", 50);
    DBEdit7 = lineEdit(this, "DBEdit7", 10);
    DBEdit8 = lineEdit(this, "DBEdit8", 10);
    DBEdit9 = lineEdit(this, "DBEdit9", 11);
    // Accepts an optional minus and at most nine digits, so any number typed fits in an int; a
    // lone "-" gets through and is refused by btnSaveClick.
    DBEdit9->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,9}")), DBEdit9));
    DBEdit10 = lineEdit(this, "DBEdit10", 50);
    // Room for "월, 수, 금" and the like: blanks and commas are dropped before the list is stored.
    DBEdit11 = lineEdit(this, "DBEdit11", 30);
    DBEdit12 = lineEdit(this, "DBEdit12", 30);
    DBEdit13 = lineEdit(this, "DBEdit13", 30);
    DBCheckBox1 = tickBox(this, "DBCheckBox1", QStringLiteral("아침"));
    DBCheckBox2 = tickBox(this, "DBCheckBox2", QStringLiteral("점심"));
    DBCheckBox3 = tickBox(this, "DBCheckBox3", QStringLiteral("저녁"));
    DBCheckBox4 = tickBox(this, "DBCheckBox4", QStringLiteral("휴면"));
    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setTabChangesFocus(true);
    DBMemo1->setFixedHeight(90);
    btnStdCheck = pushButton(this, "btnStdCheck", QStringLiteral("중복확인"));
    btnCardNoCheck = pushButton(this, "btnCardNoCheck", QStringLiteral("중복확인"));
    btnSave = pushButton(this, "btnSave", QStringLiteral("저장"));
    btnCancel = pushButton(this, "btnCancel", QStringLiteral("취소"));

    auto *form = new QGridLayout;
    form->addWidget(label(QStringLiteral("학번")), 0, 0);
    form->addWidget(DBEdit1, 0, 1, 1, 3);
    form->addWidget(btnStdCheck, 0, 4);
    form->addWidget(label(QStringLiteral("카드번호")), 1, 0);
    form->addWidget(DBEdit2, 1, 1, 1, 3);
    form->addWidget(btnCardNoCheck, 1, 4);
    form->addWidget(label(QStringLiteral("이름")), 2, 0);
    form->addWidget(DBEdit3, 2, 1, 1, 3);
    auto *school = new QHBoxLayout;
    for (const auto &[caption, edit] : {std::pair{QStringLiteral("학년"), DBEdit7},
                                        std::pair{QStringLiteral("학급"), DBEdit8},
                                        std::pair{QStringLiteral("번호"), DBEdit9}}) {
        // The 학년 caption sits in the grid's first column (set a few lines below), so the loop adds
        // captions only for 학급 and 번호.
        if (edit != DBEdit7)
            school->addWidget(label(caption));
        edit->setMaximumWidth(90);
        school->addWidget(edit);
    }
    school->addStretch(1);
    form->addWidget(label(QStringLiteral("학년")), 3, 0);
    form->addLayout(school, 3, 1, 1, 3);
    form->addWidget(label(QStringLiteral("전공")), 4, 0);
    form->addWidget(DBEdit10, 4, 1, 1, 3);
    int row = 5;
    // The three meals take rows 5, 6 and 7; the memo then takes row 8 and the dormancy box row 9.
    for (const auto &[box, days] : {std::pair{DBCheckBox1, DBEdit11}, std::pair{DBCheckBox2, DBEdit12},
                                    std::pair{DBCheckBox3, DBEdit13}}) {
        form->addWidget(box, row, 1);
        form->addWidget(label(QStringLiteral("요일")), row, 2);
        form->addWidget(days, row, 3);
        ++row;
    }
    form->addWidget(label(QStringLiteral("메모")), row, 0, Qt::AlignTop);
    form->addWidget(DBMemo1, row, 1, 1, 4);
    form->addWidget(DBCheckBox4, row + 1, 1);
    form->setColumnStretch(3, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(440);

    connect(DBEdit1, &QLineEdit::textChanged, this, &TFrmCustInfo::DBEdit1Change);
    connect(DBEdit2, &QLineEdit::textChanged, this, &TFrmCustInfo::DBEdit2Change);
    connect(btnStdCheck, &QPushButton::clicked, this, &TFrmCustInfo::btnStdCheckClick);
    connect(btnCardNoCheck, &QPushButton::clicked, this, &TFrmCustInfo::btnCardNoCheckClick);
    connect(btnSave, &QPushButton::clicked, this, &TFrmCustInfo::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmCustInfo::btnCancelClick);
    // Index i matches m_touched and fromBoxes: 0 breakfast, 1 lunch, 2 dinner, 3 dormancy.
    const QCheckBox *boxes[4] = {DBCheckBox1, DBCheckBox2, DBCheckBox3, DBCheckBox4};
    for (int i = 0; i < 4; ++i)
        connect(boxes[i], &QCheckBox::toggled, this, [this, i] { m_touched[i] = true; });
}

void TFrmCustInfo::loadBoxes(const Student &s)
{
    for (QCheckBox *box : {DBCheckBox1, DBCheckBox2, DBCheckBox3, DBCheckBox4}) {
        // Blocking signals keeps the load from counting as a touch, and the flags are cleared just
        // below in any case.
        const QSignalBlocker quiet(box);
        box->setChecked(isTicked(box == DBCheckBox1   ? s.MONYN
                                 : box == DBCheckBox2 ? s.LUNYN
                                 : box == DBCheckBox3 ? s.DINYN
                                                      : s.DORMANCY));
    }
    std::fill(std::begin(m_touched), std::end(m_touched), false);
    // The two number boxes signal their change, so the check buttons follow the new row.
    DBEdit1->setText(s.STDNO);
    DBEdit2->setText(s.CARDNO);
    DBEdit3->setText(s.CUSTNAME);
    DBEdit7->setText(s.GRADE);
    DBEdit8->setText(s.CLASSROOM);
    // A NULL class number shows as an empty box, and any other value shows as its integer, e.g. 7
    // as "7".
    DBEdit9->setText(s.CLASSNO.isNull() ? QString() : QString::number(s.CLASSNO.toLongLong()));
    DBEdit10->setText(s.MAJOR);
    DBEdit11->setText(s.MONYOIL);
    DBEdit12->setText(s.LUNYOIL);
    DBEdit13->setText(s.DINYOIL);
    DBMemo1->setPlainText(s.MEMO1);
}

Student TFrmCustInfo::fromBoxes() const
{
    // TEL, HP, FM, PICINDX and the id as they were; a blank optional box keeps the row's NULL.
    const Student &was = m_student;
    Student s = was;
    s.STDNO = DBEdit1->text();
    s.CARDNO = DBEdit2->text();
    s.CUSTNAME = DBEdit3->text();
    s.GRADE = EditedText(was.GRADE, DBEdit7->text());
    s.CLASSROOM = EditedText(was.CLASSROOM, DBEdit8->text());
    bool number = false;
    // An empty or non-numeric box stores NULL, e.g. "" gives QVariant() and "12" gives 12;
    // btnSaveClick has already refused non-empty text that is not a number.
    const int classNo = DBEdit9->text().toInt(&number);
    s.CLASSNO = number ? QVariant(classNo) : QVariant();
    s.MAJOR = EditedText(was.MAJOR, DBEdit10->text());
    s.MONYN = tickValue(DBCheckBox1, m_touched[0], was.MONYN);
    s.MONYOIL = EditedText(was.MONYOIL, DBEdit11->text());
    s.LUNYN = tickValue(DBCheckBox2, m_touched[1], was.LUNYN);
    s.LUNYOIL = EditedText(was.LUNYOIL, DBEdit12->text());
    s.DINYN = tickValue(DBCheckBox3, m_touched[2], was.DINYN);
    s.DINYOIL = EditedText(was.DINYOIL, DBEdit13->text());
    s.DORMANCY = tickValue(DBCheckBox4, m_touched[3], was.DORMANCY);
    s.MEMO1 = EditedText(was.MEMO1, DBMemo1->toPlainText());
    return s;
}

void TFrmCustInfo::appendStudent(const Student &blank)
{
    // The blank row replaces the constructor's row, but the recorded numbers stay those of
    // `current`; if the blank's numbers differ from them (say "" against "2301"), loading turns
    // the check buttons on.
    m_student = blank;
    m_student.CUSTOMERIDNO = 0; // given by the generator when saved
    m_state = State::Insert;
    loadBoxes(m_student);
    // Save stays off until checkFinished sees both check buttons disabled.
    btnSave->setEnabled(false);
}

void TFrmCustInfo::editStudent(std::unique_ptr<StudentEditLock> lock)
{
    // The dialog owns the lock from here on; the boxes keep the row the constructor loaded.
    m_lock = std::move(lock);
    m_state = State::Edit;
}

// ---- checks ----

void TFrmCustInfo::DBEdit1Change()
{
    // Retyping the recorded number switches the button off again.
    btnStdCheck->setEnabled(DBEdit1->text() != m_orgStdNo);
}

void TFrmCustInfo::DBEdit2Change()
{
    btnCardNoCheck->setEnabled(DBEdit2->text() != m_orgCardNo);
}

void TFrmCustInfo::btnStdCheckClick()
{
    // A taken number leaves the check button enabled, so save does not come on.
    if (const NumberHolder holder = StdNoHolder(m_dm.Database(), DBEdit1->text(), m_student.CUSTOMERIDNO); holder.taken) {
        showMessage(QMessageBox::Critical, QStringLiteral("학번 중복"),
                    duplicateText(QStringLiteral("학번이 중복 입력 되었습니다."), holder));
        return;
    }
    checkFinished(btnStdCheck);
}

void TFrmCustInfo::btnCardNoCheckClick()
{
    if (const NumberHolder holder = CardNoHolder(m_dm.Database(), DBEdit2->text(), m_student.CUSTOMERIDNO); holder.taken) {
        showMessage(QMessageBox::Critical, QStringLiteral("카드번호 중복"),
                    duplicateText(QStringLiteral("카드번호가 중복 입력 되었습니다."), holder));
        return;
    }
    checkFinished(btnCardNoCheck);
}

void TFrmCustInfo::checkFinished(QPushButton *pressed)
{
    pressed->setEnabled(false);
    // Both buttons off means each number is either unchanged or has passed its check, in whichever
    // order they were pressed.
    btnSave->setEnabled(!btnStdCheck->isEnabled() && !btnCardNoCheck->isEnabled());
}

// ---- save and close ----

void TFrmCustInfo::btnSaveClick()
{
    // The required boxes are checked first, before takeWeekdayLists rewrites any box.
    if (isBlank(DBEdit1->text())) {
        showMessage(QMessageBox::Critical, EntryError, QStringLiteral("학번은 반드시 입력해야 합니다."));
        return;
    }
    if (isBlank(DBEdit2->text())) {
        showMessage(QMessageBox::Critical, EntryError, QStringLiteral("카드번호은 반드시 입력해야 합니다."));
        return;
    }
    const QString classNo = DBEdit9->text();
    bool number = false;
    // An empty box is allowed and is stored as NULL; any other text must parse as an int.
    classNo.toInt(&number);
    if (!classNo.isEmpty() && !number) {
        showMessage(QMessageBox::Critical, EntryError, QStringLiteral("번호는 숫자로 입력해야 합니다."));
        return;
    }
    // Must run before fromBoxes, which reads the weekday boxes as takeWeekdayLists rewrote them.
    if (!takeWeekdayLists())
        return;
    Student student = fromBoxes();
    if (!write(student))
        return; // the row stays editable, the dialog open
    // m_student takes the stored row only after a successful write; accept then reaches done and
    // releases the lock.
    m_student = student;
    m_saved = true;
    m_state = State::Browse;
    accept();
}

// The three weekday boxes take only weekday syllables; each box then shows its list as it will be
// stored. A ticked meal without a weekday is saved only when the operator says so.
bool TFrmCustInfo::takeWeekdayLists()
{
    struct Meal
    {
        QString name;
        QCheckBox *ticked;
        QLineEdit *days;
    };
    const Meal meals[] = {{QStringLiteral("아침"), DBCheckBox1, DBEdit11},
                          {QStringLiteral("점심"), DBCheckBox2, DBEdit12},
                          {QStringLiteral("저녁"), DBCheckBox3, DBEdit13}};
    QStringList withoutDays;
    for (const Meal &meal : meals) {
        // The first bad box stops the save with focus on it; boxes earlier in the list already
        // show their rewritten lists.
        const WeekdayListEntry entry = ReadWeekdayList(meal.days->text(), meal.name);
        if (!entry.ok()) {
            showMessage(QMessageBox::Critical, EntryError, entry.error);
            meal.days->setFocus();
            return false;
        }
        meal.days->setText(entry.list);
        // E.g. 아침 and 저녁 ticked with empty lists puts both names into the single question asked
        // below.
        if (meal.ticked->isChecked() && entry.list.isEmpty())
            withoutDays << meal.name;
    }
    // Answering No abandons the save, and the boxes keep showing the rewritten lists.
    return withoutDays.isEmpty() || ask(QStringLiteral("요일 확인"), EmptyWeekdayQuestion(withoutDays));
}

bool TFrmCustInfo::write(Student &student)
{
    try {
        // In any other state, including Edit without a lock, nothing is written and the save still
        // counts as done.
        if (m_state == State::Insert) {
            // One id per new row, kept when a refused save is tried again.
            if (m_student.CUSTOMERIDNO == 0)
                m_student.CUSTOMERIDNO = Roster::nextId(m_dm.Database());
            // fromBoxes copied m_student before an id was drawn, so the row to insert takes it
            // here.
            student.CUSTOMERIDNO = m_student.CUSTOMERIDNO;
            Roster::insert(m_dm.Database(), student);
        } else if (m_state == State::Edit && m_lock) {
            m_lock->save(student);
        }
        return true;
    } catch (const FbError &error) {
        if (!m_dm.pFibErrorHandlerFIBErrorEvent(error))
            return false; // a lost connection has its own box
        DiagnosticLog::write(error.message());
        // When the refusal can be explained, its own caption and text are shown; otherwise the raw
        // message appears under the application name.
        const std::optional<UniqueKeyRefusal> refusal =
            UniqueKeyRefusal::explain(m_dm.Database(), error, student.STDNO, student.CARDNO, student.CUSTOMERIDNO);
        if (refusal)
            showMessage(QMessageBox::Critical, refusal->caption(), refusal->text());
        else
            showMessage(QMessageBox::Critical, QApplication::applicationDisplayName(), error.message());
        // false keeps the dialog open with the boxes as typed.
        return false;
    }
}

void TFrmCustInfo::btnCancelClick()
{
    // reject, like accept and Esc, ends in done, which runs FormCloseQuery.
    reject();
}

void TFrmCustInfo::FormCloseQuery()
{
    // Whatever was not saved is discarded; an edit's row is freed for the other consoles.
    m_state = State::Browse;
    // Only an edit holds a lock; after an add there is nothing to release.
    if (m_lock)
        m_lock->release();
}

void TFrmCustInfo::done(int result)
{
    // Every way of closing passes through here, so the lock is released before the dialog returns
    // its result.
    FormCloseQuery();
    QDialog::done(result);
}

bool TFrmCustInfo::ask(const QString &caption, const QString &text)
{
    // A set hook answers in place of the box; the real box defaults to No.
    if (questionHook())
        return questionHook()(caption, text);
    return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void TFrmCustInfo::showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    if (messageHook()) {
        messageHook()(icon, caption, text);
        return;
    }
    // Modal to this dialog, with Ok as its only button.
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    box.exec();
}
