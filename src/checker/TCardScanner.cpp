#include "TCardScanner.h"

#include "CheckerSettings.h"
#include "KeyboardCardNumber.h"
#include "LogPane.h"
#include "PcscCardWatch.h"
#include "ReaderModels.h"

#include <QPlainTextEdit>
#include <QSerialPort>

TCardScanner::TCardScanner(const QString &confFileName, QPlainTextEdit *log, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_settings(ReaderSettings::readForStation(confFileName))
{
    if (m_log)
        LogPane::limit(m_log);
    m_framing.setValidDigits(m_settings.dataCheck, m_settings.left, m_settings.length);
}

TCardScanner::~TCardScanner()
{
    if (m_pcsc)
        m_pcsc->stop();
    if (m_port && m_port->isOpen())
        m_port->close();
}

void TCardScanner::open()
{
    if (isPcscModel(m_settings.model)) {
        openPcsc();
        return;
    }
    if (!readerOpensPort(m_settings.model)) {
        m_portReady = true; // no reader, or one that types into the card-number box
        return;
    }
    if (m_settings.comPort == ReaderPortNone)
        return;

    m_port = new QSerialPort(this);
    m_port->setPortName(m_settings.comPort);
    m_port->setBaudRate(QSerialPort::Baud9600);
    // The serial models use 8N1; any other model keeps the port's default framing, which is also 8N1.
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadOnly)) {
        const QString message = m_port->errorString();
        delete m_port;
        m_port = nullptr;
        emit portOpenFailed(QStringLiteral("리더기 포트 열기 오류 "), message);
        return;
    }
    // RTS held on; a port that cannot drive it (a pseudo-terminal) reads all the same.
    m_port->setRequestToSend(true);
    m_port->clearError();
    connect(m_port, &QSerialPort::readyRead, this, &TCardScanner::HandleRxChar);
    connect(m_port, &QSerialPort::errorOccurred, this, &TCardScanner::handleError);
    m_portReady = true;
}

// Bytes that arrive while a card is being handled are read here too, so none wait for the next
// signal (the port does not signal again for data that came in during its own handler).
void TCardScanner::HandleRxChar()
{
    while (m_port && m_port->isOpen() && m_port->bytesAvailable() > 0)
        ProcessChunk(m_port->readAll());
}

void TCardScanner::drain()
{
    deliverUids();
    if (!m_port || !m_port->isOpen())
        return;
    m_port->waitForReadyRead(0); // takes in what the device holds without waiting
    HandleRxChar();
}

bool TCardScanner::diagnosticsVisible() const
{
    return m_log && m_log->isVisible();
}

void TCardScanner::ProcessChunk(const QByteArray &chunk)
{
    const CardFraming::Result result = m_framing.processChunk(chunk, diagnosticsVisible());
    if (m_log)
        for (const QString &line : result.diagnostics)
            LogPane::append(m_log, line);
    for (const QString &cardNo : result.cardNumbers)
        emit OnReadDataEvent(this, cardNo);
}

void TCardScanner::handleError()
{
    // Clearing an error reports NoError again, so only a device that stopped answering is acted on.
    if (!m_port || (m_port->error() != QSerialPort::ResourceError && m_port->error() != QSerialPort::ReadError))
        return;
    // The device is gone: stop reading it; the other inputs keep working.
    const QString message = m_port->errorString();
    m_port->close();
    m_portReady = false;
    if (!m_lostReported) {
        m_lostReported = true;
        emit portLost(message);
    }
}

void TCardScanner::close()
{
    if (m_pcsc)
        m_pcsc->stop();
    drain();
    if (m_port && m_port->isOpen())
        m_port->close();
}

// No port to fail: a reader that cannot read is shown by notice(), and comes back by itself.
void TCardScanner::openPcsc()
{
    m_portReady = true;
    if (!parseUidFormat(m_settings.uidFormat, &m_uidFormat)) {
        setNotice(UidFormatUnknownNotice(m_settings.uidFormat));
        return;
    }
    m_pcsc = new PcscCardWatch(m_settings.pcscReader, this);
    connect(m_pcsc, &PcscCardWatch::uidsRead, this, &TCardScanner::deliverUids);
    connect(m_pcsc, &PcscCardWatch::stateChanged, this, &TCardScanner::showPcscState);
    connect(m_pcsc, &PcscCardWatch::diagnostic, this, [this](const QString &line) {
        if (m_log)
            LogPane::append(m_log, line);
    });
    m_pcsc->start();
}

void TCardScanner::showPcscState()
{
    switch (m_pcsc->state()) {
    case PcscCardWatch::State::NoService:
        setNotice(PcscNoServiceNotice);
        break;
    case PcscCardWatch::State::NoReader:
        setNotice(PcscNoReaderNotice);
        break;
    case PcscCardWatch::State::ReaderNotFound:
        setNotice(PcscReaderNotFoundNotice(m_settings.pcscReader));
        break;
    case PcscCardWatch::State::Starting:
    case PcscCardWatch::State::Ready:
        setNotice(QString());
        break;
    }
}

void TCardScanner::setNotice(const QString &notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

// Each UID in every form, so that the right UIDFORMAT can be read off the pane; then the card
// number, cut and padded to the valid digits when that option is on, as a typed number is.
void TCardScanner::deliverUids()
{
    if (!m_pcsc)
        return;
    const QList<QByteArray> uids = m_pcsc->takeUids();
    for (const QByteArray &uid : uids) {
        QString cardNo = CardNumberFromUid(uid, m_uidFormat);
        if (m_settings.dataCheck)
            cardNo = KeyboardCardNumber(cardNo, true, m_settings.left, m_settings.length);
        if (diagnosticsVisible()) {
            QStringList forms;
            for (const UidFormatInfo &format : UidFormatList())
                forms << format.code + QLatin1Char(' ') + CardNumberFromUid(uid, format.format);
            LogPane::append(m_log, QStringLiteral("읽은 UID : ") + forms.join(QStringLiteral(" · ")));
            LogPane::append(m_log, QStringLiteral("REV : ") + cardNo);
        }
        emit OnReadDataEvent(this, cardNo);
    }
}
