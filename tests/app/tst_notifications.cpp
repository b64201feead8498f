#include "desktopnotifier.h"
#include "formdizovurevi01.h"
#include "stationboard.h"
#include "testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QSignalSpy>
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
    QStringList GetCapabilities() { return {u"body"_s}; }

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
    void withoutAServiceTheBalloonSaysIt();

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

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
