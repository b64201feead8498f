/*
 * Checks that each fetch failure's sign in the notice bar shows its whole text at full height, at
 * 96, 144 and 192 dpi. The data table crosses the three densities with fourteen failure kinds, and
 * only the certificate kind gets a precision, the longest a sign carries. Each row opens the main
 * window, emits three failures from its FetchCycle and expects two lines in the bar. For each
 * visible notice label, the ink rows in a grab of the window must at least match those of the same
 * label drawn alone with room to spare, so a clipped or squeezed sign fails.
 */
#include "boardlook.h"
#include "fetchcycle.h"
#include "fetchfailure.h"
#include "formdizovurevi01.h"
#include "noticebar.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;


// Registering the enum lets QTest::addColumn and QFETCH carry FetchFailure::Kind through the data
// table.
Q_DECLARE_METATYPE(FetchFailure::Kind)

class TestSign : public QObject
{
    Q_OBJECT

private slots:
    // Keeps the event loop from quitting when a row's window is destroyed before the next row.
    void initTestCase() { qApp->setQuitOnLastWindowClosed(false); }
    void wholeTextAtFullHeight_data();
    void wholeTextAtFullHeight();
};

void TestSign::wholeTextAtFullHeight_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<FetchFailure::Kind>("kind");
    QTest::addColumn<QString>("precision");
    const QList<std::pair<const char *, FetchFailure::Kind>> kinds = {
        {"refused", FetchFailure::Kind::ConnectionRefused},
        {"host not found", FetchFailure::Kind::HostNotFound},
        {"unreachable", FetchFailure::Kind::NetworkUnreachable},
        {"timeout", FetchFailure::Kind::Timeout},
        {"certificate", FetchFailure::Kind::Certificate},
        {"connection error", FetchFailure::Kind::ConnectionError},
        {"incomplete", FetchFailure::Kind::Incomplete},
        {"too large", FetchFailure::Kind::TooLarge},
        {"unexpected", FetchFailure::Kind::Unexpected},
        {"404", FetchFailure::Kind::NotFound},
        {"NIL", FetchFailure::Kind::NoObservation},
        {"future time", FetchFailure::Kind::FutureTime},
        {"unreadable", FetchFailure::Kind::Unreadable},
        {"unreadable forecast", FetchFailure::Kind::UnreadableForecast},
    };
    for (const int dpi : {96, 144, 192}) {
        for (const auto &[name, kind] : kinds) {
            // The longest precision a sign carries: the certificate's problems.
            const QString precision = kind == FetchFailure::Kind::Certificate
                ? u"nom d'hôte différent, certificat expiré, autorité non reconnue"_s
                : QString();
            QTest::addRow("%s at %d dpi", name, dpi) << dpi << kind << precision;
        }
    }
}

void TestSign::wholeTextAtFullHeight()
{
    QFETCH(int, dpi);
    QFETCH(FetchFailure::Kind, kind);
    QFETCH(QString, precision);
    QTemporaryDir dir;
    WindowOptions options = TestSupport::windowOptions(dir.path(), TestSupport::freeLoopbackPort());
    options.dpi = dpi;
    FormDizovUrevi01 window(options);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *cycle = window.findChild<FetchCycle *>(u"FetchCycle"_s);
    QVERIFY(cycle);

    // The first try fails and is tried again; the sign, already shown, then
    // says so, then a second station fails too: each time the whole sign shows.
    FetchFailure failure{kind, precision, u"system words"_s, 0, true};
    // The first failure of station 0 has 0 retries and is marked as retried. The second has the
    // same station and 3 retries, so the first line is expected to change to the retry count
    // rather than a new line being added.
    emit cycle->fetchFailed(0, failure);
    failure.retries = 3;
    emit cycle->fetchFailed(0, failure);
    failure.retried = false;
    // A failure of a different station that is not retried makes the second line, which is why two
    // lines are expected below.
    emit cycle->fetchFailed(2, failure);
    // Lets the bar lay out its new rows before it is counted and grabbed.
    QApplication::processEvents();

    auto *bar = window.findChild<NoticeBar *>();
    QCOMPARE(bar->lines().size(), 2);
    QVERIFY(bar->lines().first().contains(u"3 nouveaux essais faits, nouvel essai en cours"_s));
    const QImage shot = window.grab().toImage();
    // The grab's pixel ratio is passed to the measure alone, so both ink counts are in the same
    // device pixels at every dpi.
    const qreal ratio = shot.devicePixelRatio();
    const QColor ink = BoardLook::sign(BoardTheme::Light).text;
    QList<QLabel *> labels = bar->findChildren<QLabel *>(u"noticeText"_s);
    labels.removeIf([bar](const QLabel *l) { return !l->isVisibleTo(bar); });  // rows replaced, not yet deleted
    QCOMPARE(labels.size(), 2);
    for (const QLabel *label : labels) {
        // The label's rectangle in window coordinates must lie wholly inside the window; a label
        // pushed off the edge would otherwise still pass the ink count.
        const QRect inWindow(label->mapTo(&window, QPoint(0, 0)), label->size());
        QVERIFY2(window.rect().contains(inWindow), qPrintable(label->text()));
        // The label must be at least as tall as its text wrapped to its width needs.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(u"%1: %2 px for %3"_s.arg(label->text()).arg(label->height()).arg(label->heightForWidth(label->width()))));
        // The same text drawn alone, with room to spare, is the measure.
        const int drawn = TestSupport::inkRows(TestSupport::cutOut(shot, &window, label), ink);
        const int whole = TestSupport::inkRowsAlone(label, BoardLook::sign(BoardTheme::Light).background, ink, ratio);
        // A count of zero would mean no ink was found at all, and the comparison below would then
        // pass without testing anything.
        QVERIFY(whole > 0);
        QVERIFY2(drawn >= whole, qPrintable(u"%1: %2 rows of text drawn, %3 needed"_s.arg(label->text()).arg(drawn).arg(whole)));
    }
}

QTEST_MAIN(TestSign)
#include "tst_sign.moc"
