#include "desktopnotifier.h"
#include "formdizovurevi01.h"
#include "stationboard.h"
#include "testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The desktop's notification service as a test plays it, on its own
// connection to the private session bus that dbus-run-session gives the test.
class StandInNotifications : public QObject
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

public slots:
    uint Notify(const QString &app, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int timeout)
    {
        calls.append({app, replacesId, summary, body, hints, timeout});
        return replacesId ? replacesId : 40 + uint(calls.size());
    }
    QStringList GetCapabilities() { return {u"body"_s}; }
};

namespace {

const QString Clear = u"LFSN 131000Z 24010KT 9999 FEW040 08/03 Q1015"_s;
const QString Fog = u"LFSN 131030Z 00000KT 0300 FG VV002 M01/M01 Q1015"_s;
const QString Amber = u"LFSN 131100Z 00000KT 1400 BR OVC004 M01/M01 Q1015"_s;
const QString AmberLowerQnh = u"LFSN 131130Z 00000KT 1400 BR OVC004 M01/M01 Q1011"_s;
const QString Mist = u"LFSN 131200Z 00000KT 4000 BR BKN012 M01/M01 Q1011"_s;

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
    board->recordObservation(0, {Clear, now.addSecs(-3600), now.addSecs(-3600)});
    QTest::qWait(0);
    QCOMPARE(m_service.calls.size(), 0);  // a first report changes nothing

    // Fog: state, category and QNH would be three alerts; one notification,
    // critical, the station in its title.
    board->recordObservation(0, {Fog, now.addSecs(-1800), now.addSecs(-1800)});
    QTRY_COMPARE(m_service.calls.size(), 1);
    const StandInNotifications::Call first = m_service.calls[0];
    QCOMPARE(first.app, u"Cirrolink"_s);
    QCOMPARE(first.summary, u"Nancy (LFSN)"_s);
    QCOMPARE(first.body, u"passe de BLU à RED\ncatégorie de vol passe de VFR à LIFR"_s);
    QCOMPARE(first.replacesId, 0u);
    QCOMPARE(urgencyOf(first), 2);
    QCOMPARE(first.hints.value(u"urgency"_s).metaType(), QMetaType::fromType<uchar>());

    // Better, yet AMB: critical still, and it replaces the station's last one.
    board->recordObservation(0, {Amber, now.addSecs(-1200), now.addSecs(-1200)});
    QTRY_COMPARE(m_service.calls.size(), 2);
    QCOMPARE(m_service.calls[1].replacesId, 41u);
    QCOMPARE(m_service.calls[1].body, u"passe de RED à AMB"_s);
    QCOMPARE(urgencyOf(m_service.calls[1]), 2);
    // Only the pressure moves, but the station stays in AMB: urgent.
    board->recordObservation(0, {AmberLowerQnh, now.addSecs(-600), now.addSecs(-600)});
    QTRY_COMPARE(m_service.calls.size(), 3);
    QCOMPARE(m_service.calls[2].body, u"QNH passe de 1015 à 1011 hPa"_s);
    QCOMPARE(urgencyOf(m_service.calls[2]), 2);
    // Out of AMB, RED and LIFR: normal.
    board->recordObservation(0, {Mist, now, now});
    QTRY_COMPARE(m_service.calls.size(), 4);
    QCOMPARE(m_service.calls[3].body, u"passe de AMB à GRN\ncatégorie de vol passe de LIFR à IFR"_s);
    QCOMPARE(urgencyOf(m_service.calls[3]), 1);

    // Two reports in a row, before the service answers the first: the second
    // still replaces the first.
    board->recordObservation(0, {Fog, now.addSecs(60), now.addSecs(60)});
    board->recordObservation(0, {Clear, now.addSecs(120), now.addSecs(120)});
    QTRY_COMPARE(m_service.calls.size(), 6);
    QCOMPARE(m_service.calls[4].replacesId, 41u);
    QCOMPARE(m_service.calls[5].replacesId, 41u);
    QCOMPARE(urgencyOf(m_service.calls[4]), 2);
    QCOMPARE(urgencyOf(m_service.calls[5]), 1);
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
    window.core()->stationBoard()->restoreObservation(0, {Fog, now.addDays(-2), now.addDays(-2)});
    window.core()->stationBoard()->refresh();
    QTest::qWait(50);
    QCOMPARE(m_service.calls.size(), 0);
    QCOMPARE(window.core()->stationBoard()->freshness(0), Freshness::Mute);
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
    QVERIFY(back.wait(5000));
    QCOMPARE(back[0][0].toString(), u"Ochey (LFSO)"_s);
    QVERIFY(m_serviceBus.registerService(u"org.freedesktop.Notifications"_s));
}

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
