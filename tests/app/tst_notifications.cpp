#include "boardsummary.h"
#include "boardwindow.h"
#include "desktopnotifier.h"
#include "formdizovurevi01.h"
#include "stationboard.h"
#include "stationroster.h"
#include "stationwatch.h"
#include "testsupport.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The desktop's notification service as a test plays it, on its own
// connection to the private session bus that dbus-run-session gives the test.
// It may hold its answers until the test lets them go: what arrives while a
// station's notification is unanswered then depends on the test's order
// alone, not on how fast the bus carries the answer back.
class StandInNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString app;
        uint replacesId = 0;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout = 0;
    };
    QList<Call> calls;
    bool holdAnswers = false;

    // Sends the answers held back; how many there were.
    int releaseAnswers()
    {
        const QList<std::pair<QDBusConnection, QDBusMessage>> held = std::exchange(m_held, {});
        for (const auto &[bus, answer] : held)
            bus.send(answer);
        return int(held.size());
    }
    QStringList capabilities{u"body"_s};
    int capabilityCalls = 0;

public slots:
    uint Notify(const QString &app, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int timeout)
    {
        calls.append({app, replacesId, summary, body, hints, timeout});
        const uint id = replacesId ? replacesId : 40 + uint(calls.size());
        if (holdAnswers) {
            setDelayedReply(true);
            m_held.append({connection(), message().createReply(id)});
        }
        return id;
    }
    QStringList GetCapabilities()
    {
        ++capabilityCalls;
        return capabilities;
    }

private:
    QList<std::pair<QDBusConnection, QDBusMessage>> m_held;
};

namespace {

const QString Clear = u"LFSN 131000Z 24010KT 9999 FEW040 08/03 Q1015"_s;
const QString Fog = u"LFSN 131030Z 00000KT 0300 FG VV002 M01/M01 Q1015"_s;
const QString Amber = u"LFSN 131100Z 00000KT 1400 BR OVC004 M01/M01 Q1015"_s;
const QString AmberLowerQnh = u"LFSN 131130Z 00000KT 1400 BR OVC004 M01/M01 Q1011"_s;
const QString Mist = u"LFSN 131200Z 00000KT 4000 BR BKN012 M01/M01 Q1011"_s;

// Generous: the bus is a separate process, and a loaded machine may be slow
// to carry a call; a wait ends as soon as what it waits for is there.
constexpr int BusMs = 30000;
// A report server gone bad: each file's answer is given by the test (by the
// end of the request's path), any other file is missing.
QByteArray hostileAnswer(const QHash<QByteArray, QByteArray> &replies, const QByteArray &request)
{
    const QByteArray path = request.split(' ').value(1);
    for (auto it = replies.cbegin(); it != replies.cend(); ++it) {
        if (path.endsWith(it.key()))
            return it.value();
    }
    return "HTTP/1.0 404 Not Found\r\n\r\n";
}

QByteArray answer(const QByteArray &body, const QByteArray &lastModified)
{
    return "HTTP/1.0 200 OK\r\nLast-Modified: " + lastModified + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A character that would reorder, hide or end a line of text.
bool holdsControls(const QString &text, bool lineBreaksAllowed)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (lineBreaksAllowed && u == u'\n')
            continue;
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return true;
    }
    return false;
}

int urgencyOf(const StandInNotifications::Call &call)
{
    return call.hints.value(u"urgency"_s).value<uchar>();
}

} // namespace

class TestNotifications : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneNotificationPerStationAndReport();
    void noneForWhatTheHistoryRestores();
    void aRestartListsTheAlertsAndSaysNoneAgain();
    void withoutAServiceTheBalloonSaysIt();
    void theBodyIsPlainTextForTheService_data();
    void theBodyIsPlainTextForTheService();
    void aHostileRunLetsNothingThrough();

private:
    QDBusConnection m_serviceBus{u"unset"_s};
    StandInNotifications m_service;
};

void TestNotifications::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    m_serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"standin"_s);
    QVERIFY(m_serviceBus.registerService(u"org.freedesktop.Notifications"_s));
    QVERIFY(m_serviceBus.registerObject(u"/org/freedesktop/Notifications"_s, &m_service,
                                        QDBusConnection::ExportAllSlots));
}

void TestNotifications::oneNotificationPerStationAndReport()
{
    m_service.calls.clear();
    QTemporaryDir dir;
    WindowOptions options = TestSupport::windowOptions(dir.path(), TestSupport::freeLoopbackPort());
    options.notificationBus = QDBusConnection::sessionBus();
    FormDizovUrevi01 window(options);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    StationBoard *board = window.core()->stationBoard();
    const QDateTime now = options.fetch.clockUtc();
    // A first report changes nothing: the first call is the fog's below.
    board->recordObservation(0, {Clear, now.addSecs(-3600), now.addSecs(-3600)});

    // Fog: state, category and QNH would be three alerts; one notification,
    // critical, the station in its title.
    board->recordObservation(0, {Fog, now.addSecs(-1800), now.addSecs(-1800)});
    QTRY_COMPARE_WITH_TIMEOUT(m_service.calls.size(), 1, BusMs);
    const StandInNotifications::Call first = m_service.calls[0];
    QCOMPARE(first.app, u"Cirrolink"_s);
    QCOMPARE(first.summary, u"Nancy (LFSN)"_s);
    QCOMPARE(first.body, u"passe de BLU à RED\ncatégorie de vol passe de VFR à LIFR"_s);
    QCOMPARE(first.replacesId, 0u);
    QCOMPARE(urgencyOf(first), 2);
    QCOMPARE(first.hints.value(u"urgency"_s).metaType(), QMetaType::fromType<uchar>());

    // Better, yet AMB: critical still, and it replaces the station's last one.
    board->recordObservation(0, {Amber, now.addSecs(-1200), now.addSecs(-1200)});
    QTRY_COMPARE_WITH_TIMEOUT(m_service.calls.size(), 2, BusMs);
    QCOMPARE(m_service.calls[1].replacesId, 41u);
    QCOMPARE(m_service.calls[1].body, u"passe de RED à AMB"_s);
    QCOMPARE(urgencyOf(m_service.calls[1]), 2);
    // Only the pressure moves, but the station stays in AMB: urgent.
    board->recordObservation(0, {AmberLowerQnh, now.addSecs(-600), now.addSecs(-600)});
    QTRY_COMPARE_WITH_TIMEOUT(m_service.calls.size(), 3, BusMs);
    QCOMPARE(m_service.calls[2].body, u"QNH passe de 1015 à 1011 hPa"_s);
    QCOMPARE(urgencyOf(m_service.calls[2]), 2);
    // Out of AMB, RED and LIFR: normal. Its answer is held back.
    m_service.holdAnswers = true;
    board->recordObservation(0, {Mist, now, now});
    QTRY_COMPARE_WITH_TIMEOUT(m_service.calls.size(), 4, BusMs);
    QCOMPARE(m_service.calls[3].body, u"passe de AMB à GRN\ncatégorie de vol passe de LIFR à IFR"_s);
    QCOMPARE(urgencyOf(m_service.calls[3]), 1);

    // Two reports while the last notification is unanswered: without its id
    // neither could replace it, so they wait, and only the latest goes, in
    // its place, once the answer comes.
    board->recordObservation(0, {Fog, now.addSecs(60), now.addSecs(60)});
    board->recordObservation(0, {Clear, now.addSecs(120), now.addSecs(120)});
    QCOMPARE(m_service.releaseAnswers(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_service.calls.size(), 5, BusMs);
    QCOMPARE(m_service.calls[4].body, u"passe de RED à BLU\ncatégorie de vol passe de LIFR à VFR"_s);
    QCOMPARE(m_service.calls[4].replacesId, 41u);
    QCOMPARE(urgencyOf(m_service.calls[4]), 1);

    // The fog's notification was dropped, not sent late: the next call is the next report's.
    m_service.holdAnswers = false;
    QCOMPARE(m_service.releaseAnswers(), 1);
    board->recordObservation(0, {Amber, now.addSecs(180), now.addSecs(180)});
    QTRY_COMPARE_WITH_TIMEOUT(m_service.calls.size(), 6, BusMs);
    QCOMPARE(m_service.calls[5].body, u"passe de BLU à AMB\ncatégorie de vol passe de VFR à LIFR"_s);
    QCOMPARE(m_service.calls[5].replacesId, 41u);
}

void TestNotifications::noneForWhatTheHistoryRestores()
{
    m_service.calls.clear();
    QTemporaryDir dir;
    WindowOptions options = TestSupport::windowOptions(dir.path(), TestSupport::freeLoopbackPort());
    options.notificationBus = QDBusConnection::sessionBus();
    const QDateTime now = options.fetch.clockUtc();
    FormDizovUrevi01 window(options);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    // Two days old and in fog: shown at start-up, "muet", without a word to the desktop.
    StationBoard *board = window.core()->stationBoard();
    board->restoreObservation(0, {Fog, now.addDays(-2), now.addDays(-2)});
    board->refresh();
    QCOMPARE(board->freshness(0), Freshness::Mute);
    // Another station then turns to fog: its notification is the first the
    // service sees, so none went before it for the restored one.
    const QString code = board->card(1).code;
    board->recordObservation(1, {QString(Clear).replace(u"LFSN"_s, code), now.addSecs(-600), now.addSecs(-600)});
    board->recordObservation(1, {QString(Fog).replace(u"LFSN"_s, code), now, now});
    QTRY_COMPARE_WITH_TIMEOUT(m_service.calls.size(), 1, BusMs);
    QVERIFY2(m_service.calls[0].summary.endsWith(u" (%1)"_s.arg(code)), qPrintable(m_service.calls[0].summary));
}

void TestNotifications::aRestartListsTheAlertsAndSaysNoneAgain()
{
    m_service.calls.clear();
    QTemporaryDir dir;
    WindowOptions options = TestSupport::windowOptions(dir.path(), TestSupport::freeLoopbackPort());
    options.notificationBus = QDBusConnection::sessionBus();
    options.storeFolder = dir.filePath(u"history"_s);
    const QDateTime noon(QDate(2026, 12, 12), QTime(12, 0), Qt::UTC);
    const QString mist = u"TAF LFSN 121100Z 1212/1312 24010KT 9999 FEW040 BECMG 1215/1216 4000 BR BKN012"_s;
    const QString clear = u"LFSN 121200Z 24010KT 9999 FEW040 08/03 Q1015"_s;
    const QString fog = u"LFSN 121300Z 00000KT 0300 FG VV002 M01/M01 Q1015"_s;
    // What one run hears: a forecast worse than the report, then fog.
    const auto run = [&](FormDizovUrevi01 &window) {
        StationBoard *board = window.core()->stationBoard();
        board->recordObservation(0, {clear, noon, noon.addSecs(420)});
        board->recordForecast(0, mist, noon.addSecs(-3600), noon.addSecs(480));
        board->recordObservation(0, {fog, noon.addSecs(3600), noon.addSecs(4020)});
    };
    QStringList listed;
    {
        FormDizovUrevi01 window(options);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.core()->openStore();
        run(window);
        QTRY_COMPARE_WITH_TIMEOUT(m_service.calls.size(), 2, BusMs);
        listed = window.core()->stationBoard()->recentAlerts();
        QCOMPARE(listed.size(), 3);

        QVERIFY2(listed.last().endsWith(u"Nancy : GRN prévu à 15 h UTC (jusqu'ici BLU)"_s), qPrintable(listed.last()));
    }
    // Started again, the list is as it was, and the same reports and
    // forecast are not said again.
    FormDizovUrevi01 window(options);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.core()->openStore();
    StationBoard *board = window.core()->stationBoard();
    QTRY_COMPARE(board->recentAlerts(), listed);
    QVERIFY(board->recentAlertCritical(0));
    QVERIFY(!board->recentAlertCritical(2));
    run(window);
    QCOMPARE(board->recentAlerts(), listed);
    // A new report is news: its notification is the next the service sees.
    board->recordObservation(0, {QString(clear).replace(u"121200Z"_s, u"121330Z"_s), noon.addSecs(5400), noon.addSecs(5820)});
    QTRY_COMPARE_WITH_TIMEOUT(m_service.calls.size(), 3, BusMs);
    QCOMPARE(m_service.calls[2].body, u"passe de RED à BLU\ncatégorie de vol passe de LIFR à VFR"_s);
    QCOMPARE(board->recentAlerts().size(), 5);
}

void TestNotifications::withoutAServiceTheBalloonSaysIt()
{
    // A bus where no one answers: the notifier hands the notification back.
    DesktopNotifier nowhere(QDBusConnection(u"never-connected"_s));
    QSignalSpy handedBack(&nowhere, &DesktopNotifier::unavailable);
    nowhere.notify(u"LFSN"_s, u"Nancy (LFSN)"_s, u"passe de BLU à RED"_s, DesktopNotifier::Urgency::Critical);
    QCOMPARE(handedBack.size(), 1);
    QCOMPARE(handedBack[0][1].toString(), u"passe de BLU à RED"_s);

    // A bus without the service: the call fails, and is handed back too.
    m_serviceBus.unregisterService(u"org.freedesktop.Notifications"_s);
    DesktopNotifier unanswered(QDBusConnection::sessionBus());
    QSignalSpy back(&unanswered, &DesktopNotifier::unavailable);
    unanswered.notify(u"LFSO"_s, u"Ochey (LFSO)"_s, u"muet"_s, DesktopNotifier::Urgency::Normal);
    QVERIFY(back.wait(BusMs));
    QCOMPARE(back[0][0].toString(), u"Ochey (LFSO)"_s);
    QVERIFY(m_serviceBus.registerService(u"org.freedesktop.Notifications"_s));
}

void TestNotifications::theBodyIsPlainTextForTheService_data()
{
    // What the service says it can do, and the body it gets for
    // "passe de <b>BLU</b> & RED".
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body");
    const QString text = u"passe de <b>BLU</b> & RED"_s;
    QTest::newRow("a service showing bodies as text: as it is")
        << QStringList{u"body"_s, u"actions"_s} << text;
    QTest::newRow("a service reading markup in bodies: escaped")
        << QStringList{u"body"_s, u"body-markup"_s} << u"passe de &lt;b&gt;BLU&lt;/b&gt; &amp; RED"_s;
}

void TestNotifications::theBodyIsPlainTextForTheService()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);
    m_service.calls.clear();
    m_service.capabilities = capabilities;
    m_service.capabilityCalls = 0;
    DesktopNotifier notifier(QDBusConnection::sessionBus());
    // Three notifications, two before the capabilities came: asked once,
    // and none is lost or sent before the answer.
    notifier.notify(u"LFSN"_s, u"Nancy (LFSN)"_s, u"passe de <b>BLU</b> & RED"_s, DesktopNotifier::Urgency::Normal);
    notifier.notify(u"LFSO"_s, u"Ochey (LFSO)"_s, u"passe de <b>BLU</b> & RED"_s, DesktopNotifier::Urgency::Normal);
    QTRY_COMPARE(m_service.calls.size(), 2);
    notifier.notify(u"LFSN"_s, u"Nancy (LFSN)"_s, u"passe de <b>BLU</b> & RED"_s, DesktopNotifier::Urgency::Normal);
    QTRY_COMPARE(m_service.calls.size(), 3);
    QCOMPARE(m_service.capabilityCalls, 1);
    for (const StandInNotifications::Call &call : std::as_const(m_service.calls))
        QCOMPARE(call.body, body);
    QCOMPARE(m_service.calls[2].replacesId, 41u);
    m_service.capabilities = {u"body"_s};
}

void TestNotifications::aHostileRunLetsNothingThrough()
{
    // The whole program against a server gone bad, with a settings file
    // written by someone else: names holding markup, format places,
    // controls and a right-to-left override, more stations than the board
    // holds; headers that would write lines into the next request; forecasts
    // of escape sequences, NUL and C1 controls; a report with one group of
    // 62,000 characters.
    m_service.calls.clear();
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"cirrolink.ini"_s), QSettings::IniFormat);
    const QString hostileName = u"\u202E<img src=/dev/zero> %2 %1\u001b]0;x\u0007"_s + QChar(0) + u"Metz"_s;
    const QString cleanName = u"<img src=/dev/zero> %2 %1]0;xMetz"_s;
    settings.beginWriteArray(u"board/addedStations"_s);
    for (int i = 0; i < 80; ++i) {
        settings.setArrayIndex(i);
        settings.setValue(u"code"_s, i == 0 ? u"LFJL"_s : u"K%1"_s.arg(i, 3, 10, QChar(u'0')));
        settings.setValue(u"name"_s, i == 0 ? hostileName : u"<b>%1</b>\u202E"_s);
    }
    settings.endArray();

    QHash<QByteArray, QByteArray> replies;
    TestSupport::ScriptedServer server([&replies](const QByteArray &request) { return hostileAnswer(replies, request); });
    const QByteArray huge(62000, '9');
    replies.insert("metar/stations/LFSN.TXT",
                   answer("2026/12/12 13:00\nLFSN 121300Z 24010KT " + huge + " 9999 FEW040 08/03 Q1015\n",
                          "Sat Dec 12 12:55:00 2026"));
    replies.insert("taf/stations/LFSN.TXT",
                   answer("2026/12/12 11:00\nTAF LFSN 121100Z 1212/1318 24010KT 9999\x1b[2J" + QByteArray(1, '\0')
                              + " FEW040\n",
                          "Sat, 12 Dec 2026 11:00:00 GMT"));
    replies.insert("metar/stations/LFJL.TXT",
                   answer("2026/12/12 13:00\nLFJL 121300Z 00000KT 0300 FG VV002 M01/M01 Q1015\n",
                          "Sat, 12 Dec 2026 12:55:00 GMT\nX-Injected: 1"));
    replies.insert("taf/stations/LFJL.TXT",
                   answer("2026/12/12 11:00\nTAF LFJL 121100Z 1212/1318 \x85\x9b 9999 FEW040\n",
                          "Sat, 12 Dec 2026 11:00:00 GMT\rX-Injected: 1"));

    QDateTime now(QDate(2026, 12, 12), QTime(13, 5, 33), Qt::UTC);
    WindowOptions options = TestSupport::windowOptions(dir.path(), server.port());
    options.fetch.clockUtc = [&now] { return now; };
    options.notificationBus = QDBusConnection::sessionBus();
    options.settings = &settings;
    options.watch = true;
    FormDizovUrevi01 window(options);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    StationBoard *board = window.core()->stationBoard();
    QCOMPARE(board->count(), 3 + StationRoster::MaxAdded);
    const int metz = board->indexOf(u"LFJL"_s);
    QCOMPARE(metz, 3);
    QCOMPARE(board->card(metz).name, cleanName);
    board->recordObservation(metz, {u"LFJL 121230Z 24010KT 9999 FEW040 08/03 Q1015"_s, now.addSecs(-2100), now.addSecs(-2100)});

    window.findChild<QPushButton *>(u"Command1"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_service.calls.isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<StationWatch *>()->isFetching(), 20000);

    // The notification: the name cleaned, in a title the service shows as
    // text; the body as it is, the service reading no markup.
    const StandInNotifications::Call &call = m_service.calls.constFirst();
    QCOMPARE(call.summary, cleanName + u" (LFJL)"_s);
    QCOMPARE(call.body, u"passe de BLU à RED\ncatégorie de vol passe de VFR à LIFR"_s);
    // Nothing of the two forecasts is kept; the sign says why.
    QVERIFY(!board->card(0).forecast);
    QVERIFY(!board->card(metz).forecast);
    QStringList notices;
    for (const QLabel *label : window.findChildren<QLabel *>(u"noticeText"_s))
        notices.append(label->text());
    QVERIFY2(notices.join(u'\n').contains(u"Prévision — Nancy (LFSN) : prévision illisible"_s), qPrintable(notices.join(u'\n')));
    QVERIFY2(notices.join(u'\n').contains(u"Le tableau garde au plus 50 stations ajoutées"_s), qPrintable(notices.join(u'\n')));

    // The board: every text plain, the long group cut, the names whole and clean.
    window.findChild<QAction *>(u"tableau"_s)->trigger();
    auto *boardWindow = window.findChild<BoardWindow *>();
    QVERIFY(boardWindow);
    QTRY_VERIFY(boardWindow->isVisible());
    for (const QWidget *w : boardWindow->findChildren<QWidget *>()) {
        QVERIFY2(!w->toolTip().contains(u"<img"_s) && !w->toolTip().contains(u"<b>"_s), qPrintable(w->toolTip()));
        QVERIFY2(!holdsControls(w->toolTip(), true), qPrintable(w->objectName()));
    }
    for (const QLabel *label : boardWindow->findChildren<QLabel *>()) {
        QVERIFY2(!label->text().contains(QString(BoardSummary::GroupLimit + 1, u'9')), qPrintable(label->objectName()));
        QVERIFY2(!holdsControls(label->text(), true), qPrintable(label->objectName()));
    }
    for (int i = 0; i < board->count(); ++i)
        QVERIFY2(!holdsControls(board->card(i).name, false), qPrintable(board->card(i).code));

    // The watch asks again an hour later: the dates it echoes are the
    // program's own, in the fixed form; the LFJL one was none.
    server.requests.clear();
    now = now.addSecs(3600);
    window.findChild<StationWatch *>()->runDue();
    const auto asked = [&server](const QByteArray &file) {
        for (const QByteArray &request : std::as_const(server.requests)) {
            if (request.contains(file))
                return request;
        }
        return QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!asked("metar/stations/LFSN.TXT").isEmpty() && !asked("metar/stations/LFJL.TXT").isEmpty(),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<StationWatch *>()->isFetching(), 20000);
    for (const QByteArray &request : std::as_const(server.requests)) {
        QVERIFY2(!request.contains("X-Injected"), request.constData());
        QCOMPARE(request.count('\n'), request.count("\r\n"));
        QCOMPARE(request.count('\r'), request.count("\r\n"));
    }
    const QByteArray nancyAsk = asked("metar/stations/LFSN.TXT");
    const QByteArray metzAsk = asked("metar/stations/LFJL.TXT");
    QVERIFY2(nancyAsk.contains("\r\nIf-Modified-Since: Sat, 12 Dec 2026 12:55:00 GMT\r\n"), nancyAsk.constData());
    QVERIFY2(!metzAsk.isEmpty() && !metzAsk.contains("If-Modified-Since"), metzAsk.constData());
    window.findChild<QPushButton *>(u"Command1"_s)->click();
}

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
