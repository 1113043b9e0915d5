#pragma once

#include <QDialog>
#include <QElapsedTimer>

// A modal dialog that runs long steps on the user-interface thread. While it is busy it cannot be
// closed, and keepPainting() hands the event loop a moment every 50 ms with input left queued, so
// the window repaints and timers run but no second step can start.
class LongRunDialog : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;

    bool isBusy() const { return m_busy; }

protected:
    // Busy for the lifetime of the scope.
    class Busy
    {
    public:
        explicit Busy(LongRunDialog &dialog);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        LongRunDialog &m_dialog;
    };

    void setBusy(bool busy) { m_busy = busy; }
    // Lets the window repaint when 50 ms have passed since it last did, or at once with `now`.
    void keepPainting(bool now = false);

    void closeEvent(QCloseEvent *event) override;

private:
    QElapsedTimer m_repaint;
    bool m_busy = false;
};
