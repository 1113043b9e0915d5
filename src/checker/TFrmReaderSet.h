#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class TNumIntEdit;

// The checker's reader and display settings: sections READER, SOUND, COLOR and MARGINES of the
// settings file, plus the background picture image/bgimg.jpg in the program folder. New values
// take effect when the station is started again.
class TFrmReaderSet : public QDialog
{
    Q_OBJECT

public:
    TFrmReaderSet(const QString &confFileName, const QString &programFolder,
                  QWidget *parent = nullptr);

    // The picture to copy as background; an empty path means cancelled (a file dialog unless
    // replaced, e.g. by tests).
    void setPictureChooser(std::function<QString()> chooser);
    // The new panel colour, starting from the current one; an invalid colour means cancelled
    // (a colour dialog unless replaced).
    void setColorChooser(std::function<QColor(const QColor &current)> chooser);
    // Shows error messages (a warning box unless replaced).
    void setMessageHandler(std::function<void(const QString &message)> handler);

    // Replaces the port list with "NONE" and the given names (natural order); an empty list
    // keeps the list as it is.
    void FillPortList(const QStringList &portNames);
    // Lists the PC/SC readers pcscd has now by the part of their names that stays from one USB
    // port to another (asked only once the model is "PCSC"); the text in the box stays.
    void FillPcscReaderList();

    // Colours are stored as Windows colour values: red in the low byte, then green, then blue.
    static quint32 colorToWindowsValue(const QColor &color);
    static QColor colorFromWindowsValue(quint32 value);

    QGroupBox *GroupBox3 = nullptr;
    QComboBox *ReaderModel = nullptr;
    QLabel *lbModelDescription = nullptr; // what the model in the box is, in Korean
    QComboBox *ReaderComPort = nullptr;
    TNumIntEdit *ReaderLeft = nullptr;
    TNumIntEdit *ReaderLength = nullptr;
    QCheckBox *chDataLength = nullptr;
    // The PC/SC reader's name prefix and the card number's form (model "PCSC" only).
    QComboBox *ReaderPcscName = nullptr;
    QComboBox *ReaderUidFormat = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QCheckBox *chSound = nullptr;
    TNumIntEdit *edtVisitTime = nullptr;
    QPushButton *btnPic = nullptr;
    QPushButton *btnSelectedColor = nullptr;
    QFrame *pnColor = nullptr;
    TNumIntEdit *edtTopMargine = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private slots:
    void btnOkClick();
    void btnCancelClick();
    void btnPicClick();
    void btnSelectedColorClick();

private:
    void FormCreate();
    void FormActivate();
    void setPanelColor(quint32 value);
    void modelChanged(const QString &model);
    void report(const QString &message);

    QString m_confFileName;
    QString m_programFolder;
    quint32 m_rgb = 0; // COLOR RGB as stored; kept as is unless a colour is chosen
    bool m_pcscListed = false;
    std::function<QString()> m_choosePicture;
    std::function<QColor(const QColor &)> m_chooseColor;
    std::function<void(const QString &)> m_report;
};
