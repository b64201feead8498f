#include "boardwindow.h"
#include "formdizovurevi01.h"
#include "stationboard.h"
#include "noticebar.h"
#include "stationvariables.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using TestSupport::readWholeFile;

namespace {

int entries(QPlainTextEdit *panel)
{
    return panel->toPlainText().count(u" - "_s);
}

// Answers every connection with the same bytes, then closes.
class ScriptedServer : public QTcpServer
{
public:
    explicit ScriptedServer(QByteArray reply) : m_reply(std::move(reply))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *peer = nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, peer, [this, peer] {
                if (peer->readAll().endsWith("\r\n\r\n")) {
                    peer->write(m_reply);
                    peer->disconnectFromHost();
                }
            });
        });
    }

private:
    QByteArray m_reply;
};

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
    void signClearsAfterTheStationsNextGoodFetch();
    void cutAnswerKeepsWhatWasShown();
    void serverTextIsNeverMarkup_data();
    void serverTextIsNeverMarkup();
    void endToEndWithTheStandInProcess();
    void boardFillsItsCardsAndSaysWhichIsMute();
    void refusedCertificateIsShown_data();
    void refusedCertificateIsShown();
    void fileSizeLimitAtStartIsSignedNotFatal();

private:
    std::unique_ptr<FormDizovUrevi01> makeWindow(quint16 port, int tickMs = 3600 * 1000, int ticksPerCycle = 7200);
    template <typename T>
    T *child(FormDizovUrevi01 *w, const char *name)
    {
        return w->findChild<T *>(QString::fromLatin1(name));
    }
    static NoticeBar *notice(FormDizovUrevi01 *w) { return w->findChild<NoticeBar *>(); }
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
    QVERIFY(TestSupport::copySampleStations(m_stations->path()));
}

std::unique_ptr<FormDizovUrevi01> TestWindowFetch::makeWindow(quint16 port, int tickMs, int ticksPerCycle)
{
    WindowOptions options = TestSupport::windowOptions(m_dir->path(), port, &m_answer);
    options.fetch.tickIntervalMs = tickMs;
    options.fetch.ticksPerCycle = ticksPerCycle;
    auto window = std::make_unique<FormDizovUrevi01>(options);
    window->show();
    // The start-up bulletin follows the first paint.
    if (!QTest::qWaitFor([&window] { return !window->startupBulletinPending(); }))
        qWarning("the start-up bulletin was not written");
    return window;
}

void TestWindowFetch::boardFillsItsCardsAndSaysWhichIsMute()
{
    // Frescaty's file is two days old: its station is mute, whatever its report says.
    QVERIFY(TestSupport::writeWholeFile(
        QDir(m_stations->path()).filePath(u"LFSF.TXT"_s),
        "2026/12/10 11:00\nLFSF 101100Z AUTO 23012KT 9999 FEW040 07/06 Q1012\n"));
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindow(server->port());
    window->findChild<QAction *>(u"tableau"_s)->trigger();
    auto *board = window->findChild<BoardWindow *>();
    QVERIFY(board);
    QVERIFY(board->isVisible());
    QCOMPARE(board->windowTitle(), u"Tableau des stations"_s);
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_VERIFY(window->stationBoard()->card(2).observation.has_value());

    const auto label = [board](int card, const char *name) {
        return board->findChild<QGroupBox *>(u"card%1"_s.arg(card))->findChild<QLabel *>(QLatin1StringView(name));
    };
    QCOMPARE(label(0, "age")->text(), u"il y a 2 h 05 — ancien"_s);
    QCOMPARE(label(1, "age")->text(), u"il y a 2 j 2 h — muet"_s);
    QCOMPARE(label(2, "age")->text(), u"il y a 2 h 05 — ancien"_s);
    QCOMPARE(label(0, "observed")->text(), u"12/12/2026 11:00 UTC, 12/12/2026 12:00 à Nancy"_s);
    QCOMPARE(label(0, "lastFetch")->text(), u"12/12/2026 13:05 UTC, réussi"_s);
    QCOMPARE(label(0, "state")->text(), u"BLU"_s);
    QCOMPARE(label(0, "category")->text(), u"VFR"_s);
    QCOMPARE(label(2, "state")->text(), u"AMB"_s);
    QCOMPARE(label(2, "category")->text(), u"LIFR"_s);
    QCOMPARE(label(2, "visibility")->text(), u"1400 m (4593 ft)"_s);
    QCOMPARE(label(2, "clouds")->text(), u"base 400 ft (122 m), plafond 400 ft (122 m)"_s);
    QCOMPARE(window->stationBoard()->freshness(1), Freshness::Mute);
}

void TestWindowFetch::startFetchesShowsAndStops()
{
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindow(server->port());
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
    QVERIFY(readWholeFile(bulletinPath()).contains("Nancy  12/12/2026 - 12:00<BR>"));
    QCOMPARE(child<QLabel>(window.get(), "Label2")->text(), u"Transfert:  Aeroport 00/00/0000  00:00:00  "_s);
    QVERIFY(!notice(window.get())->isVisible());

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
    // Nothing is left to connect: no timer runs and no call was started.
    for (const QTimer *timer : window->findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    QCOMPARE(child<QLabel>(window.get(), "Label1")->text(), u"Dernier : appel  :     00/00/0000  00:00:00  "_s);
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
    StandInServer::Options slow;
    slow.directory = m_stations->path();
    slow.fault = StandInServer::Fault::Slow;
    slow.slowPauseMs = 3;  // the answer takes a good half second
    auto server = std::make_unique<StandInServer>(slow);
    QVERIFY(server->listen());
    auto window = makeWindow(server->port());
    const QByteArray bulletin = readWholeFile(bulletinPath());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_COMPARE(server->requestCount(), 1);

    m_answer = true;
    QVERIFY(window->close());
    // The exchange is dropped: its socket is gone and no timer can start another.
    QTRY_VERIFY(!window->findChild<QAbstractSocket *>());
    for (const QTimer *timer : window->findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    QVERIFY(child<QPlainTextEdit>(window.get(), "Text1")->toPlainText().isEmpty());
    QCOMPARE(readWholeFile(bulletinPath()), bulletin);
    QCOMPARE(server->requestCount(), 1);
}

void TestWindowFetch::refusedAnswerIsSignedAndNotShown()
{
    QVERIFY(QFile::remove(m_stations->filePath(u"LFSF.TXT"_s)));
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindow(server->port());
    QTest::mouseClick(window->findChildren<QAbstractButton *>(u"Option1"_s).at(1), Qt::LeftButton);
    const QByteArray bulletin = readWholeFile(bulletinPath());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);

    auto *text1 = child<QPlainTextEdit>(window.get(), "Text1");
    // Frescaty is selected, so the cycle runs Frescaty (refused), then Ochey.
    QTRY_COMPARE(entries(text1), 1);
    QTRY_COMPARE(StationCursor, qint16(0));
    QVERIFY(notice(window.get())->isVisible());
    QCOMPARE(notice(window.get())->text(),
             u"Frescaty (LFSF) : fichier introuvable (404), redemandé au prochain cycle"_s);
    QVERIFY(!text1->toPlainText().contains(u"Frescaty"_s));
    QVERIFY(window->stationResults().ResultDate[1].isEmpty());
    QCOMPARE(readWholeFile(bulletinPath()), bulletin);

    // Stop takes the fetch signs away.
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QVERIFY(!notice(window.get())->isVisible());
}

void TestWindowFetch::signClearsAfterTheStationsNextGoodFetch()
{
    const QString nancy = m_stations->filePath(u"LFSN.TXT"_s);
    const QByteArray nancyFile = readWholeFile(nancy);
    QVERIFY(QFile::remove(nancy));
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindow(server->port(), 20, 3);  // a cycle every three ticks
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_VERIFY(notice(window.get())->text().startsWith(u"Nancy (LFSN) : fichier introuvable (404)"_s));

    QVERIFY(TestSupport::writeWholeFile(nancy, nancyFile));
    QTRY_VERIFY(!window->stationResults().ResultDate[0].isEmpty());
    QVERIFY(!notice(window.get())->isVisible());
    QVERIFY(notice(window.get())->lines().isEmpty());
}

void TestWindowFetch::cutAnswerKeepsWhatWasShown()
{
    auto server = TestSupport::startStandIn(m_stations->path());
    auto window = makeWindow(server->port(), 20, 25);
    auto *text2 = child<QPlainTextEdit>(window.get(), "Text2");
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_COMPARE(entries(text2), 3);
    const QByteArray bulletin = readWholeFile(bulletinPath());
    const QString ceiling = window->stationResults().ResultCeiling[0];
    QVERIFY(ceiling.contains(u"Nuages fragmentés à 3000 mètres."_s));

    // The server now dies in the middle of every answer.
    server->setFault(StandInServer::Fault::Cut);
    QTRY_VERIFY(notice(window.get())->text().contains(u"Nancy (LFSN) : pas de réponse complète"_s));
    QTRY_VERIFY(notice(window.get())->text().contains(u"nouvel essai fait"_s));  // and it is tried again
    QCOMPARE(entries(text2), 3);
    QCOMPARE(window->stationResults().ResultCeiling[0], ceiling);
    QCOMPARE(readWholeFile(bulletinPath()), bulletin);
}

void TestWindowFetch::serverTextIsNeverMarkup_data()
{
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QString>("literal");  // as the tool tip's source holds it
    QTest::newRow("an image of endless bytes")
        << QByteArray("HTTP/1.0 404 <img src=/dev/zero>") << u"HTTP/1.0 404 &lt;img src=/dev/zero&gt;"_s;
    QTest::newRow("an image read from standard input")
        << QByteArray("HTTP/1.0 500 <img src=/dev/stdin>") << u"HTTP/1.0 500 &lt;img src=/dev/stdin&gt;"_s;
    QTest::newRow("fake weather in big red letters")
        << QByteArray("HTTP/1.0 502 <h1 style='color:red'>VISIBILITE 10 KM</h1>")
        << u"&lt;h1 style='color:red'&gt;VISIBILITE 10 KM&lt;/h1&gt;"_s;
    QTest::newRow("control characters and a long line")
        << QByteArray("HTTP/1.0 503 \x1b[31mrouge\x07 " + QByteArray(5000, 'x')) << u"503  [31mrouge  xxx"_s;
}

void TestWindowFetch::serverTextIsNeverMarkup()
{
    QFETCH(QByteArray, statusLine);
    QFETCH(QString, literal);
    ScriptedServer server(statusLine + "\r\nContent-Length: 0\r\n\r\n");
    auto window = makeWindow(server.serverPort());
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QTRY_VERIFY(notice(window.get())->isVisible());

    const QList<QLabel *> labels = notice(window.get())->findChildren<QLabel *>(u"noticeText"_s);
    QVERIFY(!labels.isEmpty());
    for (QLabel *label : labels) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY2(label->text().size() < 300, qPrintable(label->text().left(400)));
        QVERIFY(!label->text().contains(u'\x1b'));
        // The server's words are in the tool tip, escaped: shown, they read literally.
        QVERIFY2(!label->toolTip().contains(u"<img"_s) && !label->toolTip().contains(u"<h1"_s),
                 qPrintable(label->toolTip()));
        QToolTip::showText(label->mapToGlobal(QPoint(2, 2)), label->toolTip(), label);
    }
    const QString tip = labels.first()->toolTip();
    QVERIFY2(tip.contains(literal), qPrintable(tip.left(300)));
    // Still responsive: the window answers Stop at once.
    QTest::mouseClick(child<QPushButton>(window.get(), "Command1"), Qt::LeftButton);
    QCOMPARE(child<QPushButton>(window.get(), "Command1")->text(), u"Start"_s);
    QToolTip::hideText();
}

void TestWindowFetch::endToEndWithTheStandInProcess()
{
    const quint16 port = TestSupport::freeLoopbackPort();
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

    QCOMPARE(text1->toPlainText(), u"Nancy  12/12/2026 - 12:00\nsupérieure à 10 Km\n\n"
                                   "Frescaty  12/12/2026 - 12:00\nmax 4000 mètres\n\n"
                                   "Ochey  12/12/2026 - 12:00\nmax 1400 mètres\n\n"_s);
    QCOMPARE(text2->toPlainText(), u"Nancy  12/12/2026 - 12:00\nQuelques nuages à 1200 mètres.\n"
                                   "Nuages fragmentés à 3000 mètres.\n\n"
                                   "Frescaty  12/12/2026 - 12:00\nNuages épars à 200 mètres.\n"
                                   "Nuages fragmentés à 500 mètres.\nCiel couvert à 900 mètres.\n\n"
                                   "Ochey  12/12/2026 - 12:00\nCiel couvert à 100 mètres.\n\n"_s);
    const StationResults &r = window->stationResults();
    QCOMPARE(r.ResultVisibility[1], u"max 4000 mètres"_s);
    QCOMPARE(r.ResultDate[2], u"12/12/2026"_s);
    QCOMPARE(readWholeFile(bulletinPath()),
             QByteArray("<b><body text='#009900' bgcolor='#000000'>Nancy  12/12/2026 - 12:00<BR>"
                        "Visibilit\xE9: sup\xE9rieure \xE0 10 Km\r\n\r\n<BR>Plafond  : "
                        "Quelques nuages \xE0 1200 m\xE8tres.\r\nNuages fragment\xE9s \xE0 3000 m\xE8tres.\r\n</b>"));

    server.kill();
    server.waitForFinished();
}

void TestWindowFetch::refusedCertificateIsShown_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("problem");
    QTest::newRow("another host name") << u"wrong-host"_s << u"nom d'hôte différent"_s;
    QTest::newRow("expired") << u"expired"_s << u"certificat expiré"_s;
    QTest::newRow("untrusted authority") << u"untrusted"_s << u"autorité non reconnue"_s;
}

void TestWindowFetch::refusedCertificateIsShown()
{
    QFETCH(QString, certificate);
    QFETCH(QString, problem);
    StandInServer::Options options;
    options.directory = m_stations->path();
    options.tlsCertificateFile = QStringLiteral(TLS_DIR "/") + certificate + u".pem"_s;
    options.tlsKeyFile = QStringLiteral(TLS_DIR "/") + certificate + u"-key.pem"_s;
    StandInServer server(options);
    QVERIFY(server.listen());

    WindowOptions windowOptions = TestSupport::windowOptions(m_dir->path(), server.port());
    windowOptions.fetch.endpoint = ReportServerEndpoint::tls(u"127.0.0.1"_s, server.port());
    windowOptions.fetch.extraAuthorities = QSslCertificate::fromPath(QStringLiteral(TLS_DIR "/test-ca.pem"));
    windowOptions.fetch.retryIntervalMs = 200;
    FormDizovUrevi01 window(windowOptions);
    window.show();
    QTRY_VERIFY(!window.startupBulletinPending());
    const QByteArray bulletin = readWholeFile(bulletinPath());
    QTest::mouseClick(child<QPushButton>(&window, "Command1"), Qt::LeftButton);

    NoticeBar *bar = notice(&window);
    QTRY_VERIFY(bar->isVisible());
    QVERIFY2(bar->text().startsWith(u"Nancy (LFSN) : certificat refusé : "_s), qPrintable(bar->text()));
    QVERIFY2(bar->text().contains(problem), qPrintable(bar->text()));
    // Tried again, and refused again.
    QTRY_VERIFY_WITH_TIMEOUT(bar->text().contains(u"nouvel essai fait"_s), 10000);
    QCOMPARE(window.windowTitle(), u"LFSN  Connexion en cours..."_s);
    QVERIFY(child<QPlainTextEdit>(&window, "Text1")->toPlainText().isEmpty());
    QCOMPARE(readWholeFile(bulletinPath()), bulletin);
    QCOMPARE(server.requestCount(), 0);
}

void TestWindowFetch::fileSizeLimitAtStartIsSignedNotFatal()
{
    // Under a file-size limit of zero the start-up bulletin cannot be written:
    // the program says so and stays up instead of dying of the signal.
    QProcess program;
    program.setWorkingDirectory(m_dir->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program.setProcessEnvironment(env);
    program.start(u"/bin/sh"_s, {u"-c"_s, u"ulimit -f 0; exec \"$0\""_s, QStringLiteral(CIRROLINK_PATH)});
    QVERIFY(program.waitForStarted());
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += program.readAllStandardError()).contains("Bulletin non enregistr"), 10000);
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished();
    QVERIFY(!QFile::exists(bulletinPath()) || readWholeFile(bulletinPath()).isEmpty());
}

QTEST_MAIN(TestWindowFetch)
#include "tst_windowfetch.moc"
