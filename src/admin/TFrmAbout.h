#pragma once

#include "SalerInfo.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TmUrlLabel;

// The about window: what the product is for, who supplies it and how to reach the supplier (links
// to the home page, the e-mail address and the blog), and on a second tab the change history from
// "brivoadmin.txt" in the program folder, or else the installed one.
class TFrmAbout : public QDialog
{
    Q_OBJECT

public:
    // `blogUrl` is the supplier's blog ([SITE] BLOG of the settings file).
    TFrmAbout(const TSalerInfo &info, const QString &programFolder, const QString &blogUrl, QWidget *parent = nullptr);

    static const QString ProductName;
    // The changes tab's text when the history cannot be read.
    static const QString NoChangesText;
    // The change history's file name in the program folder.
    static const QString ChangesFileName;

    // The installed change history, beside the packaged programs.
    static QString installedChangesFile();
    // Where the installed history is looked for (empty: nowhere); for a folder other than the package's.
    void setInstalledChangesFile(const QString &path) { m_installedChanges = path; }

    // Fills the supplier block from the seller information.
    void FormCreate();
    // Loads the change history (every time the window is shown).
    void FormShow();

    QTabWidget *PageControl = nullptr;
    QWidget *tabInfo = nullptr;
    QWidget *tabChanges = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblSubTitle = nullptr;
    QLabel *dspSangho = nullptr;
    TmUrlLabel *lblHomepage = nullptr;
    QLabel *dspTel = nullptr;
    TmUrlLabel *lblEmail = nullptr;
    TmUrlLabel *lblBlog = nullptr;
    QPlainTextEdit *memChanges = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    QWidget *buildInfoTab();
    QWidget *buildBottomBand();

    TSalerInfo m_info;
    QString m_programFolder;
    QString m_blogUrl;
    QString m_installedChanges;
};
