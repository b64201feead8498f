/*
 * Builds the main window FormDizovUrevi01 in a fresh temporary folder for each Qt Test slot and
 * checks its layout, captions, colours, menus, exit question, station selection, report panels and
 * the bulletin file it writes. initTestCase applies the desktop look once. init and cleanup create
 * and drop the folder around each slot. makeWindow routes the exit question to m_answer and
 * m_asked, so a slot sets m_answer before closing and reads m_asked afterwards. The helpers in the
 * anonymous namespace build the expected bulletin bytes, reports and panel text, and find option
 * buttons by their index.
 */
#include "desktoplook.h"
#include "formdizovurevi01.h"
#include "historykeeper.h"
#include "metarreport.h"
#include "noticebar.h"
#include "stations.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QCheckBox>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOptionGroupBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::readWholeFile;

// Expected bulletin bytes. The three pieces are appended raw and the slots compare whole files
// with them, so any change in spacing or line breaks fails the comparison. With empty visibility
// and ceiling it gives the page of a station with no results, for example page("Nancy   - ", "",
// "").
QByteArray page(const char *nameDateTime, const char *visibility, const char *ceiling)
{
    // Starting from a QByteArray makes each following + append bytes rather than add two char
    // pointers.
    return QByteArray("<b><body text='#009900' bgcolor='#000000'>") + nameDateTime + "<BR>Visibilit\xE9: "
        + visibility + "\r\n\r\n<BR>Plafond  : " + ceiling + "</b>";
}

// Only the date, time, visibility and ceiling are filled; every other member keeps its default
// value.
MetarReport report(const QString &date, const QString &time, const QString &visibility, const QString &ceiling)
{
    MetarReport r;
    r.ReportDate = date;
    r.ReportTime = time;
    r.VisibilityText = visibility;
    r.CeilingText = ceiling;
    return r;
}

// Lets the expected text keep the CRLF pairs that the reports carry, while the panels are compared
// in the single-LF form that toPlainText returns.
QString panelText(const char *crLfText)
{
    return QString::fromUtf8(crLfText).replace(u"\r\n"_s, u"\n"_s);
}

// All option buttons share the object name Option1 and differ only in their "index" property.
// Returns null when no button has that index; slots that dereference the result rely on the index
// existing.
QAbstractButton *option(QWidget *window, int index)
{
    for (auto *b : window->findChildren<QAbstractButton *>(u"Option1"_s)) {
        if (b->property("index").toInt() == index)
            return b;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. initTestCase runs first, init and
// cleanup wrap every slot, and each _data slot feeds the slot of the same name.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void captionsFit_data();
    void captionsFit();
    void panelsFirstLineIsNotCovered();
    void captionsOverThePanelsAreNotCovered_data();
    void captionsOverThePanelsAreNotCovered();
    void menuBarByKeyboard();
    void exitQuestionSpeaksFrench();
    void aboutBoxIsCentred();
    void cleanup();
    void controls_data();
    void controls();
    void colours();
    void startState();
    void loadSelectsNancyAndWritesEmptyBulletin();
    void loadWritesIntoTheCurrentDirectory();
    void startupBulletinFollowsTheFirstPaint();
    void paneToggle();
    void aboutWindowIsSingle();
    void exitAnsweredNo();
    void exitAnsweredYes();
    void quitSaysHowManyWaitingRowsWouldBeLost();
    void selection_data();
    void selection();
    void presentation();
    void panelsKeepTheirLastLines();
    void unwritableBulletinIsShownAndMended();

private:
    // dpi is handed to WindowOptions unchanged; 0 is the value used by slots that don't ask for a
    // particular one.
    std::unique_ptr<FormDizovUrevi01> makeWindow(int dpi = 0);
    // This is inside the per-slot folder because makeWindow points bulletinDirectory at it.
    QString bulletinPath() const { return m_dir->filePath(u"metar_visu_kv01.html"_s); }

    // Recreated for every slot, so no slot ever finds a bulletin left by another.
    std::unique_ptr<QTemporaryDir> m_dir;
    // What the exit question answers, read each time it is asked, so a slot may change it after
    // the window exists.
    bool m_answer = false;
    // How many times the exit question was put through makeWindow's confirmExit.
    int m_asked = 0;
};

void TestMainWindow::initTestCase()
{
    // Done once, before any window exists, because the caption and pixel comparisons depend on the
    // fonts and style this sets.
    DesktopLook::apply(*qApp);
}

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_answer = false;
    m_asked = 0;
    // Otherwise a window closed on Yes could end the application and stop the run before the later
    // slots.
    qApp->setQuitOnLastWindowClosed(false);
}

void TestMainWindow::cleanup()
{
    m_dir.reset();
}

std::unique_ptr<FormDizovUrevi01> TestMainWindow::makeWindow(int dpi)
{
    WindowOptions options;
    options.dpi = dpi;
    options.bulletinDirectory = m_dir->path();
    // The lambda captures this, so the window calls back into the slot's own fields. The window
    // must not outlive the test object.
    options.confirmExit = [this](QWidget *, const QString &) {
        ++m_asked;
        return m_answer;
    };
    auto window = std::make_unique<FormDizovUrevi01>(options);
    // On Yes the test answers the close, never the destructor.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->core()->writeStartupBulletin();  // what the first paint does on screen
    return window;
}

// Thirteen rows per dpi: nine controls looked up by name, with index -1, and four option buttons
// looked up by index. That makes 26 rows in all.
void TestMainWindow::captionsFit_data()
{
    // Every captioned control of the window, at 96 dpi and with large fonts (144).
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("dpi");
    for (int dpi : {96, 144}) {
        for (const char *name : {"Label1", "Label2", "Label4", "Label5", "Command1", "Command2", "CheckFtp",
                                 "Frame1", "Frame3"})
            QTest::addRow("%s at %d dpi", name, dpi) << QString::fromLatin1(name) << -1 << dpi;
        for (int i = 0; i < 4; ++i)
            QTest::addRow("Option1(%d) at %d dpi", i, dpi) << u"Option1"_s << i << dpi;
    }
}

// Works out the room each caption needs from the font and style metrics of its kind of control,
// then compares it with the room the control has.
void TestMainWindow::captionsFit()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(int, dpi);
    auto window = makeWindow(dpi);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Option buttons can't be found by name alone, since all four share it.
    QWidget *w = index >= 0 ? option(window.get(), index) : window->findChild<QWidget *>(name);
    QVERIFY(w);
    const QFontMetrics fm(w->font());
    QStyle *style = w->style();
    QSize needed;
    QRect captionRect = w->rect();  // where the caption must fit
    if (auto *label = qobject_cast<QLabel *>(w)) {
        // A label's size hint already includes its margin and indent.
        needed = label->sizeHint();
    } else if (auto *button = qobject_cast<QPushButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        // Button room is the text advance plus the style's button margin and two frame widths. For
        // example, a 40-pixel text with a margin of 6 and a frame of 1 needs 48 pixels.
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &opt, button)
            + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, button);
        // Two extra pixels of height over the font height.
        needed = QSize(fm.horizontalAdvance(button->text()) + margin, fm.height() + 2);
    } else if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        // The indicator, the spacing after it, the caption and its focus frame.
        const bool radio = qobject_cast<QRadioButton *>(w);
        QStyleOptionButton opt;
        opt.initFrom(w);
        const int indicatorWidth = style->pixelMetric(
            radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &opt, w);
        const int indicatorHeight = style->pixelMetric(
            radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, &opt, w);
        // The indicator and label spacing metrics differ between radio buttons and check boxes, so
        // the style is asked for the kind at hand.
        const int spacing = style->pixelMetric(
            radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, &opt, w);
        const QString text = static_cast<QAbstractButton *>(w)->text();
        // The height is whichever is larger, the indicator or one line of text.
        needed = QSize(indicatorWidth + spacing + fm.horizontalAdvance(text) + 2,
                       qMax(indicatorHeight, fm.height()));
    } else if (auto *frame = qobject_cast<QGroupBox *>(w)) {
        QStyleOptionGroupBox opt;
        opt.initFrom(frame);
        opt.text = frame->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        // For a group box the caption's room is the label sub-control rectangle, not the whole
        // box.
        captionRect = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, frame);
        needed = QSize(fm.horizontalAdvance(frame->title()), fm.height());
        QVERIFY2(w->rect().contains(captionRect), qPrintable(name));
        // The caption stands on the frame line, and every control lies below it.
        const QRect line = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, frame);
        // The frame line's top must fall strictly between the caption's top and bottom, so the
        // line runs through the caption.
        QVERIFY2(line.top() > captionRect.top() && line.top() < captionRect.bottom(), qPrintable(name));
        // Only direct children are checked, so widgets nested deeper are not covered by this test.
        for (QWidget *inside : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(inside->geometry().top() > line.top(), qPrintable(inside->objectName()));
    }
    // The message names the control and both sizes, so a failing row shows how far it is off.
    QVERIFY2(needed.width() <= captionRect.width() && needed.height() <= captionRect.height(),
             qPrintable(u"%1 needs %2x%3, has %4x%5"_s.arg(name)
                            .arg(needed.width()).arg(needed.height())
                            .arg(captionRect.width()).arg(captionRect.height())));
}

// A sibling drawn over a panel's first line would change the window's pixels there but not the
// panel's own grab. Comparing the two finds any such overlap.
void TestMainWindow::panelsFirstLineIsNotCovered()
{
    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // A report is presented first so the first line has text to compare.
    window->core()->presentReport(report(u"12/12/2026"_s, u"12:00"_s, u"supérieure à 10 Km"_s,
                                 u"Quelques nuages à 1200 mètres.\r\n"_s), 0);
    const QImage whole = window->grab().toImage();
    for (const char *name : {"Text1", "Text2"}) {
        auto *panel = window->findChild<QPlainTextEdit *>(QString::fromLatin1(name));
        // The first line as the panel draws it alone, and as the window shows it.
        const QRect line(panel->viewport()->pos(), QSize(panel->viewport()->width(), panel->fontMetrics().height()));
        const QImage own = panel->grab(line).toImage();
        const QImage shown = whole.copy(QRect(panel->mapTo(window.get(), line.topLeft()), line.size()));
        // The window grab and the panel grab may come in different image formats, so one is
        // converted before comparing.
        QCOMPARE(shown.convertToFormat(own.format()), own);
    }
}

void TestMainWindow::captionsOverThePanelsAreNotCovered_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("96 dpi") << 96;
    QTest::newRow("144 dpi") << 144;
}

void TestMainWindow::captionsOverThePanelsAreNotCovered()
{
    // "Visibilité :" and "Plafond :" reach into the panels, which lie over
    // them: their text, where the label draws it, must show whole.
    QFETCH(int, dpi);
    auto window = makeWindow(dpi);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QImage whole = window->grab().toImage();
    for (const char *name : {"Label4", "Label5"}) {
        auto *label = window->findChild<QLabel *>(QString::fromLatin1(name));
        const QFontMetrics fm = label->fontMetrics();
        // alignedRect places a text-sized box inside the contents rectangle using the label's own
        // alignment, which is where the text is drawn.
        const QRect text = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                               QSize(fm.horizontalAdvance(label->text()), fm.height()),
                                               label->contentsRect());
        const QImage own = label->grab(text).toImage();
        const QImage shown = whole.copy(QRect(label->mapTo(window.get(), text.topLeft()), text.size()));
        QVERIFY2(shown.convertToFormat(own.format()) == own, name);
    }
}

// Drives the menu bar by keys only. F10 must land on the Options menu. Alt+O opens it through the
// & in its title. Return triggers its first action, the pane toggle. Right then Return reaches the
// "?" entry, which opens the about window.
void TestMainWindow::menuBarByKeyboard()
{
    auto window = makeWindow();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto *options = window->menuBar()->findChild<QMenu *>(u"options"_s);

    QTest::keyClick(window.get(), Qt::Key_F10);
    QCOMPARE(window->menuBar()->activeAction(), options->menuAction());
    QTest::keyClick(window->menuBar(), Qt::Key_Escape);

    // Every command: down to "Fenetre creation Html" and Enter; right to "?".
    QTest::keyClick(window.get(), Qt::Key_O, Qt::AltModifier);
    // QTRY is used because a popup or a shown widget may appear only after further events are
    // handled.
    QTRY_VERIFY(options->isVisible());
    QTest::keyClick(options, Qt::Key_Return);
    QTRY_VERIFY(window->findChild<QPlainTextEdit *>(u"RichTextBox1"_s)->isVisible());
    QTest::keyClick(window.get(), Qt::Key_F10);
    QTest::keyClick(window->menuBar(), Qt::Key_Right);
    QTest::keyClick(window->menuBar(), Qt::Key_Return);
    QTRY_VERIFY(window->findChild<QWidget *>(u"about"_s));
}

// No confirmExit is set, so a real modal message box is expected. close() blocks inside it, and
// the zero-delay timer fires from that modal loop to inspect it and answer No.
void TestMainWindow::exitQuestionSpeaksFrench()
{
    WindowOptions options;
    options.bulletinDirectory = m_dir->path();
    FormDizovUrevi01 window(options);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QStringList buttons;
    QTimer::singleShot(0, &window, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->text(), u"Quitter Cirrolink ?"_s);
        for (QAbstractButton *b : box->buttons())
            buttons.append(b->text().remove(u'&'));
        box->button(QMessageBox::No)->click();
    });
    QVERIFY(!window.close());
    // Sorted so the order in which the style lays out the buttons doesn't matter.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{u"Non"_s, u"Oui"_s}));
}

void TestMainWindow::aboutBoxIsCentred()
{
    auto window = makeWindow();
    window->move(300, 200);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->findChild<QAction *>(u"aide"_s)->trigger();
    auto *about = window->findChild<QWidget *>(u"about"_s);
    QVERIFY(about);
    // The centres of the two outer frames are compared. A Manhattan distance up to 4 allows for
    // rounding, so an offset of (2, -2) passes and (3, 2) fails.
    const QPoint offset = about->frameGeometry().center() - window->frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4, qPrintable(u"%1,%2"_s.arg(offset.x()).arg(offset.y())));
}

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");  // pixels: twips / 15
    QTest::addColumn<bool>("enabled");

    // Rows default to enabled. Geometry is in pixels relative to the parent; Frame3's top of 296,
    // for example, is 4440 twips.
    auto row = [](const char *name, const char *parent, const QString &caption, QRect rect, bool enabled = true) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << caption << rect
                            << enabled;
    };
    row("Frame3", "client", u"Cirrolink"_s, {0, 296, 417, 41});
    row("Command2", "Frame3", u"expe manu"_s, {40, 16, 65, 17}, false);
    row("frame2", "client", u""_s, {0, 248, 169, 41});
    row("CheckFtp", "frame2", u"Auto 1x / h"_s, {80, 8, 73, 29}, false);
    row("Led1", "frame2", QString(), {8, 16, 9, 17});
    row("Command1", "frame2", u"Start"_s, {24, 16, 41, 17});
    row("Frame1", "client", u"Metar Nebulosite"_s, {0, 0, 417, 249});
    row("Text1", "Frame1", u""_s, {8, 32, 193, 209});
    row("Text2", "Frame1", u""_s, {208, 32, 201, 209});
    row("Label4", "Frame1", u"Visibilité :"_s, {136, 16, 49, 25});
    row("Label5", "Frame1", u"Plafond :"_s, {344, 16, 49, 17});
    row("RichTextBox1", "client", QString(), {8, 352, 401, 105});
    row("Label1", "client", u"Dernier : appel  :     00/00/0000  00:00:00  "_s, {176, 256, 233, 17});
    row("Label2", "client", u"Transfert:  Aeroport 00/00/0000  00:00:00  "_s, {176, 272, 233, 17});
}

// QTEST compares parentName, geometry and enabled straight from the data row, without fetching
// them. The window is never shown, so these are the geometries set at construction.
void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    auto window = makeWindow();
    auto *w = window->findChild<QWidget *>(name);
    QVERIFY(w);
    QTEST(w->parentWidget()->objectName(), "parentName");
    QTEST(w->geometry(), "geometry");
    QTEST(w->isEnabled(), "enabled");
    // Only labels, buttons and group boxes carry a caption, so other controls skip the caption
    // check.
    if (auto *label = qobject_cast<QLabel *>(w))
        QCOMPARE(label->text(), caption);
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        QCOMPARE(button->text(), caption);
    else if (auto *box = qobject_cast<QGroupBox *>(w))
        QCOMPARE(box->title(), caption);
}

// Checks the palettes rather than pixels: green text on black for the labels and panels, and dark
// red for Led1.
void TestMainWindow::colours()
{
    auto window = makeWindow();
    for (const char *name : {"Label1", "Label2", "Label4", "Label5"}) {
        auto *w = window->findChild<QWidget *>(QString::fromLatin1(name));
        QCOMPARE(w->palette().color(QPalette::Window), QColor(0, 0, 0));
        QCOMPARE(w->palette().color(QPalette::WindowText), QColor(0, 192, 0));
    }
    for (const char *name : {"Text1", "Text2"}) {
        auto *w = window->findChild<QWidget *>(QString::fromLatin1(name));
        QCOMPARE(w->palette().color(QPalette::Base), QColor(0, 0, 0));
        QCOMPARE(w->palette().color(QPalette::Text), QColor(0, 192, 0));
    }
    QCOMPARE(window->findChild<QWidget *>(u"Led1"_s)->palette().color(QPalette::Window), QColor(128, 0, 0));
    // One font for every control, the check box included, and one that is
    // really there: no fallback search for a family the system lacks.
    const QFont ftp = window->findChild<QWidget *>(u"CheckFtp"_s)->font();
    QCOMPARE(ftp, window->font());
    // QFontInfo reports the family actually resolved, so equality holds only if the requested
    // family exists and no substitute was chosen.
    QCOMPARE(QFontInfo(ftp).family(), ftp.family());

    // The option buttons, left to right.
    const QStringList captions = {u"Nancy"_s, u"Frescaty"_s, u"Louvigny"_s, u"Ochey"_s};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(option(window.get(), i)->text(), captions[i]);
        // Buttons step 56 pixels but are 57 wide, so each one shares its last column with the left
        // edge of the next. Button 3, for example, starts at 144 + 168 = 312.
        QCOMPARE(option(window.get(), i)->geometry(), QRect(144 + 56 * i, 16, 57, 17));
    }
}

void TestMainWindow::startState()
{
    auto window = makeWindow();
    QCOMPARE(window->windowTitle(), u" Cirrolink"_s);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // 6285 / 15 = 419 and 5160 / 15 = 344.
    QCOMPARE(window->centralWidget()->size(), QSize(419, 344));  // 6285 x 5160 twips
    QCOMPARE(window->minimumSize(), window->maximumSize());      // a fixed border
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!window->windowIcon().isNull());
    QCOMPARE(window->windowIcon().pixmap(16, 16).size(), QSize(16, 16));

    // Both timers must exist but be stopped at start, with 500 ms and 5000 ms intervals.
    auto *timer1 = window->findChild<QTimer *>(u"Timer1"_s);
    auto *retry = window->findChild<QTimer *>(u"RappeMetarlAuto"_s);
    QVERIFY(timer1 && retry);
    QVERIFY(!timer1->isActive());
    QVERIFY(!retry->isActive());
    QCOMPARE(timer1->interval(), 500);
    QCOMPARE(retry->interval(), 5000);
    QVERIFY(window->findChild<QWidget *>(u"RichTextBox1"_s)->isHidden());

    auto *options = window->menuBar()->findChild<QMenu *>(u"options"_s);
    QVERIFY(options);
    QCOMPARE(options->title(), u"&Options"_s);  // Alt+O
    auto *pane = window->findChild<QAction *>(u"fenetre_html"_s);
    QCOMPARE(pane->text(), u"Fenetre creation Html"_s);
    QVERIFY(pane->isCheckable());
    QVERIFY(!pane->isChecked());
    // The pane toggle must be the first entry of Options, which menuBarByKeyboard relies on when
    // it presses Return.
    QCOMPARE(options->actions().first(), pane);
    auto *aide = window->findChild<QAction *>(u"aide"_s);
    QCOMPARE(aide->text(), u"&?"_s);
    QCOMPARE(window->menuBar()->actions().indexOf(aide), 1);  // right of "Options"
}

void TestMainWindow::loadSelectsNancyAndWritesEmptyBulletin()
{
    auto window = makeWindow();
    // The station roster has indices 0 to 2 only. Every index outside, negative ones included,
    // gives an empty code and name.
    QCOMPARE(stationCode(0), u"LFSN"_s);
    QCOMPARE(stationCode(1), u"LFSF"_s);
    QCOMPARE(stationCode(2), u"LFSO"_s);
    QCOMPARE(stationName(0), u"Nancy "_s);
    QCOMPARE(stationName(1), u"Frescaty "_s);
    QCOMPARE(stationName(2), u"Ochey "_s);
    for (int i : {-1, 3, 4, 9, 10, 13, 20}) {
        QVERIFY(stationCode(i).isEmpty());
        QVERIFY(stationName(i).isEmpty());
    }
    QVERIFY(option(window.get(), 0)->isChecked());
    QCOMPARE(window->core()->stations().selected(), 0);
    QCOMPARE(window->core()->stations().cursor(), 0);
    // Construction alone leaves Nancy selected with the cursor on it, and the startup bulletin
    // already written by makeWindow.
    QCOMPARE(readWholeFile(bulletinPath()), page("Nancy   - ", "", ""));
    // The html pane shows the bulletin's source as plain text, read as Latin-1 and with CRLF
    // turned into LF.
    QCOMPARE(window->findChild<QPlainTextEdit *>(u"RichTextBox1"_s)->toPlainText(),
             QString::fromLatin1(page("Nancy   - ", "", "")).replace(u"\r\n"_s, u"\n"_s));
}

// No bulletinDirectory is given. The current folder is switched only around construction, so a
// later write landing in m_dir shows that the window keeps the folder it started in.
void TestMainWindow::loadWritesIntoTheCurrentDirectory()
{
    const QString saved = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    WindowOptions options;
    options.confirmExit = [](QWidget *, const QString &) { return false; };
    FormDizovUrevi01 window(options);
    QDir::setCurrent(saved);
    // Written later, still into the folder the window was started in.
    window.core()->writeStartupBulletin();
    QCOMPARE(readWholeFile(bulletinPath()), page("Nancy   - ", "", ""));
}

// Built without makeWindow, because makeWindow writes the startup bulletin itself. The filter
// records any paint that arrives while the file is still missing, which proves the bulletin is
// written only after painting has begun.
void TestMainWindow::startupBulletinFollowsTheFirstPaint()
{
    WindowOptions options;
    options.bulletinDirectory = m_dir->path();
    options.confirmExit = [](QWidget *, const QString &) { return false; };
    FormDizovUrevi01 window(options);
    QVERIFY(window.core()->startupBulletinPending());
    QVERIFY(!QFile::exists(bulletinPath()));

    bool paintedFirst = false;
    auto watcher = [&](QObject *, QEvent *event) {
        if (event->type() == QEvent::Paint && !QFile::exists(bulletinPath()))
            paintedFirst = true;
    };
    struct Filter : QObject
    {
        std::function<void(QObject *, QEvent *)> seen;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            seen(o, e);
            // Returning false passes every event on, so the window paints normally.
            return false;
        }
    } filter;
    filter.seen = watcher;
    window.installEventFilter(&filter);
    window.show();
    // The write happens after showing and painting, so the slot waits for it with QTRY.
    QTRY_VERIFY(QFile::exists(bulletinPath()));
    QVERIFY(paintedFirst);
    QVERIFY(!window.core()->startupBulletinPending());
    QCOMPARE(readWholeFile(bulletinPath()), page("Nancy   - ", "", ""));
}

void TestMainWindow::paneToggle()
{
    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *pane = window->findChild<QPlainTextEdit *>(u"RichTextBox1"_s);
    auto *action = window->findChild<QAction *>(u"fenetre_html"_s);

    action->trigger();
    // The two heights differ by 1785 twips, 119 pixels at 15 twips a pixel, which the pane adds to
    // the window.
    QCOMPARE(window->outerHeightTwips(), 7605);
    QVERIFY(pane->isVisible());
    QVERIFY(action->isChecked());
    QVERIFY(pane->toPlainText().startsWith(u"<b><body text='#009900' bgcolor='#000000'>Nancy "_s));
    // The pane must end inside the central widget, not be cut off below it.
    QVERIFY(pane->geometry().bottom() < window->centralWidget()->height());

    action->trigger();
    QCOMPARE(window->outerHeightTwips(), 5820);
    QVERIFY(!pane->isVisible());
    QVERIFY(!action->isChecked());
    // Hiding the pane changes the height only; the width stays 419.
    QCOMPARE(window->width(), 419);
}

void TestMainWindow::aboutWindowIsSingle()
{
    auto window = makeWindow();
    window->show();
    auto *aide = window->findChild<QAction *>(u"aide"_s);
    // A second trigger must bring up the existing window instead of making a second one.
    aide->trigger();
    aide->trigger();
    QList<QWidget *> abouts = window->findChildren<QWidget *>(u"about"_s);
    QCOMPARE(abouts.size(), 1);
    QWidget *about = abouts.first();
    QVERIFY(about->isVisible());
    QVERIFY(about->isWindow());
    QVERIFY(about->windowFlags().testFlag(Qt::Tool));
    QVERIFY(about->windowTitle().contains(u"Cirrolink"_s));
    QVERIFY(about->windowTitle().contains(u"1.03"_s));
    QVERIFY(about->windowTitle().contains(u"11/2006"_s));
    QCOMPARE(about->size(), QSize(285, 5));  // 4275 x 75 twips

    about->close();
    // After close the about window must disappear from the children, possibly only once deferred
    // events have run, hence QTRY. The next trigger then builds a fresh one.
    QTRY_VERIFY(window->findChildren<QWidget *>(u"about"_s).isEmpty());
    aide->trigger();
    QCOMPARE(window->findChildren<QWidget *>(u"about"_s).size(), 1);
    QVERIFY(window->findChild<QWidget *>(u"about"_s)->isVisible());
}

void TestMainWindow::exitAnsweredNo()
{
    auto window = makeWindow();
    window->show();
    window->findChild<QAction *>(u"aide"_s)->trigger();
    const QByteArray bulletin = readWholeFile(bulletinPath());

    m_answer = false;
    // Answered No: close() fails, the question was put once, both windows stay, and the bulletin
    // is not rewritten.
    QVERIFY(!window->close());
    QCOMPARE(m_asked, 1);
    QVERIFY(window->isVisible());
    QVERIFY(window->findChild<QWidget *>(u"about"_s)->isVisible());
    QCOMPARE(readWholeFile(bulletinPath()), bulletin);
}

void TestMainWindow::quitSaysHowManyWaitingRowsWouldBeLost()
{
    // The history's path is taken by a folder: the rows wait in memory.
    const QString folder = m_dir->filePath(u"history"_s);
    // A folder made at the store's file path stops the store opening there, so kept rows can only
    // wait in memory.
    QVERIFY(QDir().mkpath(folder + u"/observations.sqlite"_s));
    QStringList asked;
    WindowOptions options;
    options.bulletinDirectory = m_dir->path();
    options.storeFolder = folder;
    options.confirmExit = [this, &asked](QWidget *, const QString &question) {
        asked.append(question);
        return m_answer;
    };
    FormDizovUrevi01 window(options);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    HistoryKeeper *history = window.core()->history();
    window.core()->openStore();
    // The time is built in UTC so the row does not depend on the machine's time zone.
    const QDateTime eleven(QDate(2026, 12, 12), QTime(11, 0), Qt::UTC);
    history->keep({u"LFSN"_s, eleven, eleven, u"LFSN 121100Z 24010KT 9999 FEW040 08/03 Q1015"_s}, nullptr);
    history->keep({u"LFSO"_s, eleven, eleven, u"LFSO 121100Z 00000KT CAVOK 02/M01 Q1030"_s}, nullptr);
    // Waits until both rows are counted as waiting; keep may finish only after further events.
    QTRY_COMPARE(history->waitingCount(), 2);
    {
        // Nor can they go to a file of their own: no file may grow.
        TestSupport::ScopedFileSizeLimit full{1};
        m_answer = false;
        QVERIFY(!window.close());  // asked once the history has tried
        // The question comes only after the history has tried to save, so the slot waits for it
        // instead of checking right after close.
        QTRY_COMPARE(asked.size(), 1);
    }
    QVERIFY2(asked[0].startsWith(u"2 observation(s) en attente de l'historique seront perdues.\n"_s), qPrintable(asked[0]));
    QVERIFY2(asked[0].endsWith(u"\n\nQuitter Cirrolink quand même ?"_s), qPrintable(asked[0]));
    QVERIFY(window.isVisible());
    QCOMPARE(history->waitingCount(), 2);

    // Room again: they go beside the history, and the question is the usual one.
    m_answer = true;
    window.close();
    QTRY_VERIFY(!window.isVisible());
    // The second question is the plain one, because the rows could be saved this time.
    QCOMPARE(asked, (QStringList{asked[0], u"Quitter Cirrolink ?"_s}));
    // The waiting rows land in exactly one file named after the store with a waiting- suffix,
    // beside the blocked path.
    QCOMPARE(QDir(folder).entryList({u"observations.sqlite.waiting-*"_s}, QDir::Files).size(), 1);
}

void TestMainWindow::exitAnsweredYes()
{
    auto window = makeWindow();
    window->show();
    window->findChild<QAction *>(u"aide"_s)->trigger();
    m_answer = true;
    // Answered Yes: close() succeeds and the about window goes with the main one. Quitting on the
    // last window is off, so the run carries on.
    QVERIFY(window->close());
    QCOMPARE(m_asked, 1);
    QVERIFY(!window->isVisible());
    QTRY_VERIFY(window->findChildren<QWidget *>(u"about"_s).isEmpty());
    // No window of the program is left, so the program ends.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
}

// Button and station indices differ because button 2 has no station. Button 3 therefore selects
// station 2.
void TestMainWindow::selection_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("station");
    QTest::addColumn<QByteArray>("nameDateTime");
    QTest::newRow("Frescaty") << 1 << 1 << QByteArray("Frescaty   - ");
    QTest::newRow("Ochey") << 3 << 2 << QByteArray("Ochey   - ");
    QTest::newRow("Nancy again") << 0 << 0 << QByteArray("Nancy   - ");
}

void TestMainWindow::selection()
{
    QFETCH(int, button);
    QFETCH(int, station);
    QFETCH(QByteArray, nameDateTime);
    auto window = makeWindow();
    window->show();
    QVERIFY(!option(window.get(), 2)->isEnabled());  // Louvigny: no station in the roster

    // Somewhere else first, so that every row is a change of selection.
    QTest::mouseClick(option(window.get(), button == 1 ? 3 : 1), Qt::LeftButton);
    QTest::mouseClick(option(window.get(), button), Qt::LeftButton);
    QVERIFY(option(window.get(), button)->isChecked());
    QCOMPARE(window->core()->stations().selected(), station);
    QCOMPARE(window->core()->stations().cursor(), station);
    // With no stored result, the bulletin holds only the station's name.
    QCOMPARE(readWholeFile(bulletinPath()), page(nameDateTime.constData(), "", ""));
    // A selection shows nothing in the panels and stores no result.
    QVERIFY(window->findChild<QPlainTextEdit *>(u"Text1"_s)->toPlainText().isEmpty());
    QVERIFY(window->core()->stationResults().ResultDate[station].isEmpty());
}

void TestMainWindow::presentation()
{
    auto window = makeWindow();
    auto *text1 = window->findChild<QPlainTextEdit *>(u"Text1"_s);
    auto *text2 = window->findChild<QPlainTextEdit *>(u"Text2"_s);
    QTest::mouseClick(option(window.get(), 1), Qt::LeftButton);  // the bulletin follows Frescaty
    const QByteArray frescatyEmpty = readWholeFile(bulletinPath());

    // The second argument of presentReport is the station index. This report is for Nancy while
    // Frescaty is selected, so it appears in the panels but leaves the bulletin as it was.
    window->core()->presentReport(report(u"12/04/2007"_s, u"11:30"_s, u"supérieure à 10 Km"_s, QString()), 0);
    QCOMPARE(window->windowTitle(), u"Cirrolink - Zavur"_s);
    QCOMPARE(readWholeFile(bulletinPath()), frescatyEmpty);  // Nancy is not the selected station

    window->core()->presentReport(report(u"12/04/2007"_s, u"12:30"_s, u"max 5000 mètres"_s,
                                 u"Ciel couvert à 300 mètres.\r\n"_s), 0);
    window->core()->presentReport(report(u"12/04/2007"_s, u"12:30"_s, u"max 0800 mètres"_s,
                                 u"Quelques nuages à 500 mètres.\r\nNuages fragmentés à 1200 mètres.\r\n"_s), 1);
    QCOMPARE(readWholeFile(bulletinPath()),
             page("Frescaty  12/04/2007 - 12:30", "max 0800 m\xE8tres",
                  "Quelques nuages \xE0 500 m\xE8tres.\r\nNuages fragment\xE9s \xE0 1200 m\xE8tres.\r\n"));
    // This ceiling has no line break of its own. Its entry therefore ends after one CRLF instead
    // of the blank line the others get.
    window->core()->presentReport(report(u"12/04/2007"_s, u"12:30"_s, u"supérieure à 10 Km"_s, u" Ciel dégagé"_s), 2);

    QCOMPARE(text1->toPlainText(), panelText("Nancy  12/04/2007 - 11:30\r\nsupérieure à 10 Km\r\n\r\n"
                                             "Nancy  12/04/2007 - 12:30\r\nmax 5000 mètres\r\n\r\n"
                                             "Frescaty  12/04/2007 - 12:30\r\nmax 0800 mètres\r\n\r\n"
                                             "Ochey  12/04/2007 - 12:30\r\nsupérieure à 10 Km\r\n\r\n"));
    QCOMPARE(text2->toPlainText(), panelText("Nancy  12/04/2007 - 11:30\r\nPas de Nuage significatif\r\n\r\n"
                                             "Nancy  12/04/2007 - 12:30\r\nCiel couvert à 300 mètres.\r\n\r\n"
                                             "Frescaty  12/04/2007 - 12:30\r\nQuelques nuages à 500 mètres.\r\n"
                                             "Nuages fragmentés à 1200 mètres.\r\n\r\n"
                                             "Ochey  12/04/2007 - 12:30\r\n Ciel dégagé\r\n"));
    for (auto *panel : {text1, text2})
        QCOMPARE(panel->textCursor().position(), panel->document()->characterCount() - 1);

    const StationResults &results = window->core()->stationResults();
    // Each station keeps only its latest result, so the 12:30 report has replaced Nancy's 11:30
    // one.
    QCOMPARE(results.ResultTime[0], u"12:30"_s);
    QCOMPARE(results.ResultVisibility[0], u"max 5000 mètres"_s);
    QCOMPARE(results.ResultCeiling[0], u"Ciel couvert à 300 mètres.\r\n"_s);
    QCOMPARE(results.ResultCeiling[2], u" Ciel dégagé"_s);
    QCOMPARE(results.ResultDate[1], u"12/04/2007"_s);

    // Selecting a station with results shows them at once.
    QTest::mouseClick(option(window.get(), 0), Qt::LeftButton);
    // Selecting Nancy writes her stored 12:30 result at once, not an empty page.
    QCOMPARE(readWholeFile(bulletinPath()),
             page("Nancy  12/04/2007 - 12:30", "max 5000 m\xE8tres", "Ciel couvert \xE0 300 m\xE8tres.\r\n"));
}

void TestMainWindow::panelsKeepTheirLastLines()
{
    auto window = makeWindow();
    auto *text1 = window->findChild<QPlainTextEdit *>(u"Text1"_s);
    const MetarReport r = report(u"12/04/2007"_s, u"11:30"_s, u"max 5000 mètres"_s, QString());
    // 2601 entries of four lines make about 10,404 lines, so older lines must be dropped for the
    // count to stay at or under 10,000.
    for (int i = 0; i < 2600; ++i)  // four lines an entry: past the 10,000-line limit
        window->core()->presentReport(r, 1);
    MetarReport last = r;
    last.VisibilityText = u"max 0800 mètres"_s;
    window->core()->presentReport(last, 1);
    QVERIFY(text1->blockCount() <= 10000);
    // The newest entry must survive the trimming, and the cursor must stay at the end.
    QVERIFY(text1->toPlainText().endsWith(u"Frescaty  12/04/2007 - 11:30\nmax 0800 mètres\n\n"_s));
    QCOMPARE(text1->textCursor().position(), text1->document()->characterCount() - 1);
}

void TestMainWindow::unwritableBulletinIsShownAndMended()
{
    auto window = makeWindow();
    window->show();
    auto *notice = window->findChild<NoticeBar *>();
    QVERIFY(notice);
    QVERIFY(!notice->isVisible());
    const QByteArray old = readWholeFile(bulletinPath());
    const int height = window->height();
    // Stored for Frescaty while Nancy is selected, so nothing is written yet.
    window->core()->presentReport(report(u"12/04/2007"_s, u"11:30"_s, u"max 5000 mètres"_s, QString()), 1);

    // A full disk, which even root cannot write past.
    {
        TestSupport::ScopedFileSizeLimit full(10);
        // ignoreMessage also fails the slot if the expected warning is never printed.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Bulletin non enregistré"_s));
        // Selecting Frescaty triggers the write that must fail under the limit.
        QTest::mouseClick(option(window.get(), 1), Qt::LeftButton);
    }

    // The selection stands, the old bulletin is whole, and the window says so.
    QCOMPARE(window->core()->stations().selected(), 1);
    QCOMPARE(window->core()->stations().cursor(), 1);
    // The failed write must not have cut the earlier file short.
    QCOMPARE(readWholeFile(bulletinPath()), old);
    QVERIFY(notice->isVisible());
    QVERIFY(notice->text().startsWith(u"Bulletin non enregistré : "_s + bulletinPath()));

    // The sign has room of its own: the window grew by it and it covers no control.
    QCOMPARE(window->height(), height + notice->height());
    for (QWidget *w : window->centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w != notice && w->isVisible())
            QVERIFY2(!w->geometry().intersects(notice->geometry()), qPrintable(w->objectName()));
    }
    // The pattern matches only the two panels.
    for (auto *panel : window->findChildren<QPlainTextEdit *>(QRegularExpression(u"^Text[12]$"_s))) {
        const QRect inWindow(panel->mapTo(window.get(), QPoint(0, 0)), panel->size());
        // A point 3 pixels inside each panel's bottom-right corner must still hit the panel's
        // scroll bar, when shown, or its viewport, so nothing lies over it.
        QCOMPARE(window->childAt(inWindow.bottomRight() - QPoint(3, 3)), panel->verticalScrollBar()->isVisible()
                     ? static_cast<QWidget *>(panel->verticalScrollBar()) : panel->viewport());
        QVERIFY(window->childAt(inWindow.bottomLeft() + QPoint(3, -3)) != notice);
    }

    // The next good write takes the sign away, and the room it took.
    window->core()->presentReport(report(u"12/04/2007"_s, u"11:30"_s, u"max 5000 mètres"_s, QString()), 1);
    QVERIFY(!notice->isVisible());
    QCOMPARE(window->height(), height);
    QCOMPARE(readWholeFile(bulletinPath()),
             page("Frescaty  12/04/2007 - 11:30", "max 5000 m\xE8tres", " Pas de Nuage significatif"));
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
