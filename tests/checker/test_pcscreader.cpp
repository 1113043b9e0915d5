// The PC/SC reader (model "PCSC") through the real smart-card stack: the station's card reader
// watches a pcscd of the test's own with a vpcd reader, and the test plays the cards over vpcd's
// protocol. One presentation gives one card, however long the card stays; the UID becomes the card
// number as [READER] UIDFORMAT says; a reader taken out and put back, and pcscd stopped and
// started, are noticed (in Korean) and then read again, without reading again a card that was
// left on the reader meanwhile. (Debian 12's pcscd keeps its configured readers while it runs, so
// a reader taken out is pcscd started again without it.)
#include "IniFile.h"
#include "PrivatePcscd.h"
#include "ReaderModels.h"
#include "TCardScanner.h"
#include "TFrmReaderSet.h"
#include "VirtualCard.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QByteArray UidA = QByteArray::fromHex("04A22B1A");
const QByteArray UidB = QByteArray::fromHex("045A3B12C46E80");
// Time enough for pcscd's presence poll (400 ms) to see a card that is not there to be read.
constexpr int SettleMs = 1500;
} // namespace

class TestPcscReader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivatePcscd> m_pcscd;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TCardScanner> m_scanner;
    std::unique_ptr<QSignalSpy> m_cards;

    QString conf() const { return m_folder->filePath(QStringLiteral("zelvobrivo.conf")); }

    void setReader(const QString &key, const QString &value)
    {
        QVERIFY(IniFile::writeValue(conf(), QStringLiteral("READER"), key, value));
    }

    // The station's reader as it starts: MODEL=PCSC and whatever the case set before.
    void openScanner()
    {
        setReader(QStringLiteral("MODEL"), ReaderModelPcsc);
        m_scanner = std::make_unique<TCardScanner>(conf(), nullptr);
        m_cards = std::make_unique<QSignalSpy>(m_scanner.get(), &TCardScanner::OnReadDataEvent);
        m_scanner->open();
        QVERIFY(m_scanner->PortReady()); // no box at start: the notice says what is missing
    }

    void waitUntilReading()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_scanner->notice(), QString(), 10000);
    }

    QStringList cardNumbers() const
    {
        QStringList numbers;
        for (const QList<QVariant> &arguments : std::as_const(*m_cards))
            numbers << arguments.at(1).toString();
        return numbers;
    }

    void waitForCards(const QStringList &expected)
    {
        QTRY_COMPARE_WITH_TIMEOUT(cardNumbers(), expected, 10000);
    }

    // Nothing more comes while the card lies there or after it is gone.
    void staysAt(const QStringList &expected)
    {
        QTest::qWait(SettleMs);
        QCOMPARE(cardNumbers(), expected);
    }

    // Taken away, and seen so by pcscd before the next card comes.
    void takeAway(VirtualCard &card, int slot = 0)
    {
        card.takeAway();
        QVERIFY(m_pcscd->waitUntilEmpty(slot));
    }

private slots:
    void initTestCase()
    {
        const QString reason = PrivatePcscd::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private pcscd: ") + reason));
        m_pcscd = std::make_unique<PrivatePcscd>();
        // Before this process's first PC/SC call: the client library reads it once.
        qputenv("PCSCLITE_CSOCK_NAME", m_pcscd->socketPath().toLocal8Bit());
    }

    void init()
    {
        QVERIFY2(m_pcscd->start(), qPrintable(m_pcscd->errorString()));
        m_folder = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        if (m_scanner)
            m_scanner->close(); // ends the wait at once (SCardCancel)
        m_cards.reset();
        m_scanner.reset();
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << "pcscd said:\n" << m_pcscd->output().right(4000);
            m_pcscd->stop(); // the next case starts from a fresh one
        }
        // The cases' cards are gone with them; pcscd sees so before the next case.
        for (int slot : {0, 1})
            QVERIFY(m_pcscd->waitUntilEmpty(slot));
    }

    void onePresentationOneCard()
    {
        openScanner();
        waitUntilReading();
        VirtualCard card(UidA);
        card.present(m_pcscd->cardPort());
        waitForCards({QStringLiteral("04A22B1A")});
        card.takeAway();
        staysAt({QStringLiteral("04A22B1A")});
    }

    // Left on the reader for ten seconds (pcscd asks it for its ATR all the while): read once; taken
    // away and presented again: read again.
    void cardHeldTenSecondsIsReadOnce()
    {
        openScanner();
        waitUntilReading();
        VirtualCard card(UidA);
        card.present(m_pcscd->cardPort());
        waitForCards({QStringLiteral("04A22B1A")});
        QTest::qWait(10000);
        QCOMPARE(cardNumbers(), QStringList{QStringLiteral("04A22B1A")});
        QCOMPARE(card.uidRequests(), 1);
        takeAway(card);
        card.present(m_pcscd->cardPort());
        waitForCards({QStringLiteral("04A22B1A"), QStringLiteral("04A22B1A")});
    }

    void twoCardsInTurn()
    {
        openScanner();
        waitUntilReading();
        VirtualCard first(UidA);
        VirtualCard second(UidB);
        first.present(m_pcscd->cardPort());
        waitForCards({QStringLiteral("04A22B1A")});
        takeAway(first);
        second.present(m_pcscd->cardPort());
        waitForCards({QStringLiteral("04A22B1A"), QStringLiteral("045A3B12C46E80")});
        second.takeAway();
        staysAt({QStringLiteral("04A22B1A"), QStringLiteral("045A3B12C46E80")});
    }

    void uidFormats_data()
    {
        QTest::addColumn<QString>("format"); // empty: the key is not there
        QTest::addColumn<bool>("validDigits"); // DATACHECK with LEFT 1, LENGTH 10
        QTest::addColumn<QByteArray>("uid");
        QTest::addColumn<QString>("cardNo");
        QTest::newRow("default HEX") << QString() << false << UidA << "04A22B1A";
        QTest::newRow("HEX 7 bytes") << "HEX" << false << UidB << "045A3B12C46E80";
        QTest::newRow("DEC, as keyboard-type readers type it") << "DEC" << false << UidA << "439067140";
        QTest::newRow("DECBE") << "DECBE" << false << UidA << "77736730";
        QTest::newRow("DEC 7 bytes") << "DEC" << false << UidB << "36150585417488900";
        // A keyboard-type reader that types ten digits: the valid-digits option pads as for it.
        QTest::newRow("DEC, ten digits") << "dec" << true << UidA << "0439067140";
    }

    void uidFormats()
    {
        QFETCH(QString, format);
        QFETCH(bool, validDigits);
        QFETCH(QByteArray, uid);
        QFETCH(QString, cardNo);
        if (!format.isNull())
            setReader(QStringLiteral("UIDFORMAT"), format);
        if (validDigits) {
            setReader(QStringLiteral("DATACHECK"), QStringLiteral("1"));
            setReader(QStringLiteral("LEFT"), QStringLiteral("1"));
            setReader(QStringLiteral("LENGTH"), QStringLiteral("10"));
        }
        openScanner();
        waitUntilReading();
        VirtualCard card(uid);
        card.present(m_pcscd->cardPort());
        waitForCards({cardNo});
    }

    // A format the station does not know reads no card rather than misreading every one.
    void unknownUidFormatReadsNothing()
    {
        setReader(QStringLiteral("UIDFORMAT"), QStringLiteral("BCD"));
        openScanner();
        QCOMPARE(m_scanner->notice(), UidFormatUnknownNotice(QStringLiteral("BCD")));
        VirtualCard card(UidA);
        card.present(m_pcscd->cardPort());
        staysAt({});
    }

    // PCSCREADER picks the reader by the start of its name; none matching is said so.
    void readerChosenByName()
    {
        setReader(QStringLiteral("PCSCREADER"), PrivatePcscd::readerName(1));
        openScanner();
        waitUntilReading();
        VirtualCard other(UidA);
        other.present(m_pcscd->cardPort(0));
        VirtualCard chosen(UidB);
        chosen.present(m_pcscd->cardPort(1));
        waitForCards({QStringLiteral("045A3B12C46E80")});
        staysAt({QStringLiteral("045A3B12C46E80")});

        m_scanner->close();
        setReader(QStringLiteral("PCSCREADER"), QStringLiteral("ACS ACR122U"));
        openScanner();
        QTRY_COMPARE_WITH_TIMEOUT(m_scanner->notice(), PcscReaderNotFoundNotice(QStringLiteral("ACS ACR122U")), 10000);
    }

    // The reader's entry taken out of pcscd's configuration (pcscd started again without it) and put
    // back: said so meanwhile; the card that lay on the reader all the while is not read again, the
    // next card is.
    void readerRemovedAndRestored()
    {
        openScanner();
        waitUntilReading();
        VirtualCard lying(UidA);
        lying.present(m_pcscd->cardPort(), true);
        waitForCards({QStringLiteral("04A22B1A")});

        m_pcscd->stop();
        QVERIFY2(m_pcscd->start(false), qPrintable(m_pcscd->errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(m_scanner->notice(), PcscNoReaderNotice, 10000);
        m_pcscd->stop();
        QVERIFY2(m_pcscd->start(), qPrintable(m_pcscd->errorString()));
        waitUntilReading();
        QTRY_VERIFY_WITH_TIMEOUT(lying.uidRequests() >= 2, 10000); // asked, and known again
        staysAt({QStringLiteral("04A22B1A")});

        takeAway(lying);
        VirtualCard next(UidB);
        next.present(m_pcscd->cardPort());
        waitForCards({QStringLiteral("04A22B1A"), QStringLiteral("045A3B12C46E80")});
    }

    // pcscd stopped and started again: said so meanwhile, the context made again, the card left
    // on the reader not read again, the next one read.
    void pcscdStoppedAndStarted()
    {
        openScanner();
        waitUntilReading();
        VirtualCard lying(UidA);
        lying.present(m_pcscd->cardPort(), true);
        waitForCards({QStringLiteral("04A22B1A")});

        m_pcscd->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_scanner->notice(), PcscNoServiceNotice, 10000);
        QVERIFY2(m_pcscd->start(), qPrintable(m_pcscd->errorString()));
        waitUntilReading();
        QTRY_VERIFY_WITH_TIMEOUT(lying.uidRequests() >= 2, 10000);
        staysAt({QStringLiteral("04A22B1A")});

        takeAway(lying);
        VirtualCard next(UidB);
        next.present(m_pcscd->cardPort());
        waitForCards({QStringLiteral("04A22B1A"), QStringLiteral("045A3B12C46E80")});
    }

    // A station started while pcscd is down says so, and reads once pcscd is there.
    void startedWithoutPcscd()
    {
        m_pcscd->stop();
        openScanner();
        QTRY_COMPARE_WITH_TIMEOUT(m_scanner->notice(), PcscNoServiceNotice, 10000);
        QVERIFY2(m_pcscd->start(), qPrintable(m_pcscd->errorString()));
        waitUntilReading();
        VirtualCard card(UidA);
        card.present(m_pcscd->cardPort());
        waitForCards({QStringLiteral("04A22B1A")});
    }

    // The settings dialog lists the readers pcscd has, by the part of the name that stays.
    void dialogListsTheReaders()
    {
        setReader(QStringLiteral("MODEL"), ReaderModelPcsc);
        TFrmReaderSet dialog(conf(), m_folder->path());
        QCOMPARE(dialog.ReaderPcscName->count(), 1);
        QCOMPARE(dialog.ReaderPcscName->itemText(0), PrivatePcscd::readerPrefix());
        QVERIFY(dialog.ReaderPcscName->isEnabled());
    }
};

QTEST_MAIN(TestPcscReader)
#include "test_pcscreader.moc"
