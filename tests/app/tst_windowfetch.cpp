#include "formdizovurevi01.h"
#include "standinserver.h"
#include "stationvariables.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int entries(QPlainTextEdit *panel)
{
    return panel->toPlainText().count(u" - "_s);
}

} // namespace

class TestWindowFetch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startFetchesShowsAndStops();
    void captionOtherThanStartStops_data();
    void captionOtherThanStartStops();
    void lightBlinks();
    void yesDuringAFetchWritesNothingMore();
    void refusedAnswerIsSignedAndNotShown();
    void endToEndWithTheStandInProcess();
    void refusedCertificateIsShown_data();
    void refusedCertificateIsShown();

private:
    std::unique_ptr<FormDizovUrevi01> makeWindow(quint16 port, int tickMs = 3600 * 1000);
    template <typename T>
    T *child(FormDizovUrevi01 *w, const char *name)
    {
        return w->findChild<T *>(QString::fromLatin1(name));
    }
    QString bulletinPath() const { return m_dir->filePath(u"metar_visu_kv01.html"_s); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_stations;
    bool m_answer = true;
};

void TestWindowFetch::init()
{
    qApp->setQuitOnLastWindowClosed(false);
    m_dir = std::make_unique<QTemporaryDir>();
    m_stations = std::make_unique<QTemporaryDir>();
    for (const char *code : {"LFSN", "LFSF", "LFSO"})
        QVERIFY(QFile::copy(QStringLiteral(SAMPLES_DIR "/%1.TXT").arg(QLatin1String(code)),
                            m_stations->filePath(QStringLiteral("%1.TXT").arg(QLatin1String(code)))));
}

std::unique_ptr<FormDizovUrevi01> TestWindowFetch::makeWindow(quint16 port, int tickMs)
{
    WindowOptions options;
    options.bulletinDirectory = m_dir->path();
    options.confirmExit = [this](QWidget *) { return m_answer; };
    options.fetch.endpoint = ReportServerEndpoint::plain(u"127.0.0.1"_s, port);
    options.fetch.tickIntervalMs = tickMs;
    options.fetch.retryIntervalMs = 100;
    options.fetch.answerTimeoutMs = 5000;
    options.fetch.clock = [] { return QDateTime(QDate(2026, 12, 12), QTime(14, 5, 33)); };
    auto window = std::make_unique<FormDizovUrevi01>(options);
    window->show();
    return window;
}

void TestWindowFetch::startFetchesShowsAndStops()
{
    StandInServer::Options options;
    options.directory = m_stations->path();
    StandInServer server(options);
    QVERIFY(server.listen());
    auto window = makeWindow(server.port());
    auto *start = child<QPushButton>(window.get(), "Command1");
    auto *text1 = child<QPlainTextEdit>(window.get(), "Text1");

    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(start->text(), u"Stop"_s);
    QCOMPARE(child<QLabel>(window.get(), "Label1")->text(), u"Dernier : appel  : 12/12/2026 14:05:33 "_s);
    QCOMPARE(window->windowTitle(), u"LFSN  Connexion en cours..."_s);
    QCOMPARE(window->cursor().shape(), Qt::WaitCursor);
    QVERIFY(child<QTimer>(window.get(), "Timer1")->isActive());

    QTRY_COMPARE(entries(text1), 3);
    QCOMPARE(window->windowTitle(), u"Cirrolink - Zavur"_s);
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(window->stationResults().ResultCeiling[2], u"Ciel couvert à 100 mètres.\r\n"_s);
    QCOMPARE(StationCursor, qint16(0));
    QVERIFY(readAll(bulletinPath()).contains("Nancy  12/12/2026 - 13:00<BR>"));
    QCOMPARE(child<QLabel>(window.get(), "Label2")->text(), u"Transfert:  Aeroport 00/00/0000  00:00:00  "_s);

    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(start->text(), u"Start"_s);
    QCOMPARE(window->windowTitle(), u"Metar KV"_s);
    QVERIFY(!child<QTimer>(window.get(), "Timer1")->isActive());
    QVERIFY(!child<QTimer>(window.get(), "RappeMetarlAuto")->isActive());
    QCOMPARE(child<QFrame>(window.get(), "Led1")->palette().color(QPalette::Window), QColor(128, 0, 0));
}

void TestWindowFetch::captionOtherThanStartStops_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("lower case") << u"start"_s;
    QTest::newRow("trailing blank") << u"Start "_s;
}

void TestWindowFetch::captionOtherThanStartStops()
{
    QFETCH(QString, caption);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto window = makeWindow(server.serverPort());
    auto *start = child<QPushButton>(window.get(), "Command1");
    start->setText(caption);
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(start->text(), u"Start"_s);
    QCOMPARE(window->windowTitle(), u"Metar KV"_s);
    QVERIFY(!child<QTimer>(window.get(), "Timer1")->isActive());
    QTest::qWait(50);
    QVERIFY(!server.hasPendingConnections());
}

void TestWindowFetch::lightBlinks()
{
    QTcpServer server;  // accepts and never answers
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto window = makeWindow(server.serverPort(), 20);
    auto *light = child<QFrame>(window.get(), "Led1");
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_COMPARE(light->palette().color(QPalette::Window), QColor(255, 0, 0));
    QTRY_COMPARE(light->palette().color(QPalette::Window), QColor(128, 0, 0));
}

void TestWindowFetch::yesDuringAFetchWritesNothingMore()
{
    StandInServer::Options options;
    options.directory = m_stations->path();
    options.fault = StandInServer::Fault::Slow;
    options.slowPauseMs = 3;
    StandInServer server(options);
    QVERIFY(server.listen());
    auto window = makeWindow(server.port());
    const QByteArray bulletin = readAll(bulletinPath());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_COMPARE(server.requestCount(), 1);

    m_answer = true;
    QVERIFY(window->close());
    QTest::qWait(1500);  // longer than the slow answer would take
    QVERIFY(child<QPlainTextEdit>(window.get(), "Text1")->toPlainText().isEmpty());
    QCOMPARE(readAll(bulletinPath()), bulletin);
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(!child<QTimer>(window.get(), "Timer1")->isActive());
}

void TestWindowFetch::refusedAnswerIsSignedAndNotShown()
{
    QVERIFY(QFile::remove(m_stations->filePath(u"LFSF.TXT"_s)));
    StandInServer::Options options;
    options.directory = m_stations->path();
    StandInServer server(options);
    QVERIFY(server.listen());
    auto window = makeWindow(server.port());
    QTest::mouseClick(window->findChildren<QAbstractButton *>(u"Option1"_s).at(1), Qt::LeftButton);
    const QByteArray bulletin = readAll(bulletinPath());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);

    auto *text1 = child<QPlainTextEdit>(window.get(), "Text1");
    // Frescaty is selected, so the cycle runs Frescaty (refused), then Ochey.
    QTRY_COMPARE(entries(text1), 1);
    QTRY_COMPARE(StationCursor, qint16(0));
    auto *notice = child<QLabel>(window.get(), "Notice");
    QVERIFY(notice->isVisible());
    QVERIFY(notice->text().contains(u"LFSF"_s));
    QVERIFY(notice->text().contains(u"404 Not Found"_s));
    QVERIFY(!text1->toPlainText().contains(u"Frescaty"_s));
    QVERIFY(window->stationResults().ResultDate[1].isEmpty());
    QCOMPARE(readAll(bulletinPath()), bulletin);
}

void TestWindowFetch::endToEndWithTheStandInProcess()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    QProcess server;
    server.start(QStringLiteral(REPORT_SERVER_PATH),
                 {u"--port"_s, QString::number(port), u"--dir"_s, QStringLiteral(SAMPLES_DIR)});
    QVERIFY(server.waitForStarted());
    QByteArray output;
    QTRY_VERIFY2((output += server.readAllStandardOutput()).contains("listening"),
                 server.readAllStandardError().constData());

    auto window = makeWindow(port);
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    auto *text1 = child<QPlainTextEdit>(window.get(), "Text1");
    auto *text2 = child<QPlainTextEdit>(window.get(), "Text2");
    QTRY_COMPARE(entries(text1), 3);

    QCOMPARE(text1->toPlainText(), u"Nancy  12/12/2026 - 13:00\nsupérieure à 10 Km\n\n"
                                   "Frescaty  12/12/2026 - 13:00\nmax 4000 mètres\n\n"
                                   "Ochey  12/12/2026 - 13:00\nmax 1400 mètres\n\n"_s);
    QCOMPARE(text2->toPlainText(), u"Nancy  12/12/2026 - 13:00\nQuelques nuages à 1200 mètres.\n"
                                   "Nuages fragmentés à 3000 mètres.\n\n"
                                   "Frescaty  12/12/2026 - 13:00\nNuages épars à 200 mètres.\n"
                                   "Nuages fragmentés à 500 mètres.\nCiel couvert à 900 mètres.\n\n"
                                   "Ochey  12/12/2026 - 13:00\nCiel couvert à 100 mètres.\n\n"_s);
    const StationResults &r = window->stationResults();
    QCOMPARE(r.ResultVisibility[1], u"max 4000 mètres"_s);
    QCOMPARE(r.ResultDate[2], u"12/12/2026"_s);
    QCOMPARE(readAll(bulletinPath()),
             QByteArray("<b><body text='#009900' bgcolor='#000000'>Nancy  12/12/2026 - 13:00<BR>"
                        "Visibilit\xE9: sup\xE9rieure \xE0 10 Km\r\n\r\n<BR>Plafond  : "
                        "Quelques nuages \xE0 1200 m\xE8tres.\r\nNuages fragment\xE9s \xE0 3000 m\xE8tres.\r\n</b>"));

    server.kill();
    server.waitForFinished();
}

void TestWindowFetch::refusedCertificateIsShown_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("reason");  // part of the TLS library's own wording
    QTest::newRow("another host name") << u"wrong-host"_s << u"host name"_s;
    QTest::newRow("expired") << u"expired"_s << u"expired"_s;
    QTest::newRow("untrusted authority") << u"untrusted"_s << u"issuer"_s;
}

void TestWindowFetch::refusedCertificateIsShown()
{
    QFETCH(QString, certificate);
    QFETCH(QString, reason);
    StandInServer::Options options;
    options.directory = m_stations->path();
    options.tlsCertificateFile = QStringLiteral(TLS_DIR "/") + certificate + u".pem"_s;
    options.tlsKeyFile = QStringLiteral(TLS_DIR "/") + certificate + u"-key.pem"_s;
    StandInServer server(options);
    QVERIFY(server.listen());

    WindowOptions windowOptions;
    windowOptions.bulletinDirectory = m_dir->path();
    windowOptions.confirmExit = [](QWidget *) { return true; };
    windowOptions.fetch.endpoint = ReportServerEndpoint::tls(u"127.0.0.1"_s, server.port());
    windowOptions.fetch.extraAuthorities = QSslCertificate::fromPath(QStringLiteral(TLS_DIR "/test-ca.pem"));
    windowOptions.fetch.retryIntervalMs = 200;
    FormDizovUrevi01 window(windowOptions);
    window.show();
    const QByteArray bulletin = readAll(bulletinPath());
    QTest::mouseClick(child<QPushButton>(&window, "Command1"), Qt::LeftButton);

    auto *notice = child<QLabel>(&window, "Notice");
    QTRY_VERIFY(notice->isVisible());
    QVERIFY2(notice->text().startsWith(u"LFSN : certificat refusé ("_s), qPrintable(notice->text()));
    QVERIFY2(notice->text().contains(reason, Qt::CaseInsensitive), qPrintable(notice->text()));
    QTest::qWait(500);  // a retry or two
    QCOMPARE(window.windowTitle(), u"LFSN  Connexion en cours..."_s);
    QVERIFY(child<QPlainTextEdit>(&window, "Text1")->toPlainText().isEmpty());
    QCOMPARE(readAll(bulletinPath()), bulletin);
    QCOMPARE(server.requestCount(), 0);
}

QTEST_MAIN(TestWindowFetch)
#include "tst_windowfetch.moc"
