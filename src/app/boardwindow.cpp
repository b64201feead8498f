#include "boardwindow.h"

#include "alertlistview.h"
#include "boardlabels.h"
#include "boardsummary.h"
#include "boardsummaryview.h"
#include "historykeeper.h"
#include "observationexportjob.h"
#include "observationstore.h"
#include "stationboard.h"
#include "stationcardview.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int MinuteMs = 60 * 1000;
constexpr qreal WallFontScale = 1.6;
// The summary scrolls past this many stations, so the cards keep room.
constexpr int SummaryRowsShown = 8;

} // namespace

BoardWindow::BoardWindow(StationBoard *board, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_board(board)
{
    setObjectName(u"BoardWindow"_s);
    setWindowTitle(u"Tableau des stations"_s);
    setAutoFillBackground(true);

    // The summary and the alerts keep their place at the top; the cards
    // scroll under them, however many stations there are.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 0);
    m_summaryScroll = new QScrollArea(this);
    m_summaryScroll->setObjectName(u"summaryScroll"_s);
    m_summaryScroll->setWidgetResizable(true);
    m_summaryScroll->setFrameShape(QFrame::NoFrame);
    m_summary = makeSummary();
    m_summaryScroll->setWidget(m_summary);
    m_summaryScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    outer->addWidget(m_summaryScroll);
    m_alerts = new AlertListView(m_board, ListedAlerts, this);
    outer->addWidget(m_alerts);
    // What the last check or export found, where the user looks: under the
    // alerts, not at the foot of the cards.
    m_checkResult = BoardLabels::plainLabel(this, "historyCheck", true);
    m_checkResult->hide();
    outer->addWidget(m_checkResult);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"scroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget(m_scroll);
    m_content->setObjectName(u"content"_s);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    for (int station = 0; station < m_board->count(); ++station) {
        m_cards.append(makeCard(station));
        m_column->addWidget(m_cards.last());
    }
    // The whole history is read on demand only: at each start it would cost
    // a moment for every year kept.
    auto *checkRow = new QHBoxLayout;
    m_checkButton = new QPushButton(u"Vérifier l'historique"_s, m_content);
    m_checkButton->setObjectName(u"checkHistory"_s);
    m_checkButton->setEnabled(false);
    connect(m_checkButton, &QPushButton::clicked, this, &BoardWindow::checkHistory);
    checkRow->addStretch(1);
    checkRow->addWidget(m_checkButton, 0, Qt::AlignRight | Qt::AlignTop);
    m_column->addLayout(checkRow);
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    outer->addWidget(m_scroll, 1);

    // Every action of the board has its key.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setObjectName(u"closeShortcut"_s);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    auto *exportKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    exportKey->setObjectName(u"exportShortcut"_s);
    connect(exportKey, &QShortcut::activated, this, [this] { exportStation(stationInView()); });
    auto *checkKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    checkKey->setObjectName(u"checkShortcut"_s);
    connect(checkKey, &QShortcut::activated, this, &BoardWindow::checkHistory);
    m_checkButton->setToolTip(u"Lire tout l'historique et dire ce qu'il contient (Ctrl+H)"_s);
    // Alt+2 is the board's second station whatever the sort made of the lines.
    for (int i = 0; i < 9; ++i) {
        auto *go = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)), this);
        go->setObjectName(u"stationShortcut%1"_s.arg(i + 1));
        connect(go, &QShortcut::activated, this, [this, i] {
            if (i < m_board->count()) {
                m_summary->focusStation(i);
                showStation(i);
            }
        });
    }
    auto *legendKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    legendKey->setObjectName(u"legendShortcut"_s);
    connect(legendKey, &QShortcut::activated, this, &BoardWindow::showLegend);

    m_minute = new QTimer(this);
    m_minute->setInterval(MinuteMs);
    connect(m_minute, &QTimer::timeout, m_board, &StationBoard::refresh);
    m_minute->start();
    connect(m_board, &StationBoard::stationsChanged, this, &BoardWindow::remakeCards);
    connect(m_board, &StationBoard::changed, this, &BoardWindow::redraw);

    setTheme(BoardLook::themeFor(palette(), false));
    redraw();
    fitHeight();
}

BoardSummaryView *BoardWindow::makeSummary()
{
    auto *summary = new BoardSummaryView(m_board);
    connect(summary, &BoardSummaryView::stationChosen, this, &BoardWindow::showStation);
    connect(summary, &BoardSummaryView::legendAsked, this, &BoardWindow::showLegend);
    connect(summary, &BoardSummaryView::lineFocused, this,
            [this](QWidget *button) { m_summaryScroll->ensureWidgetVisible(button); });
    return summary;
}

StationCardView *BoardWindow::makeCard(int station)
{
    auto *card = new StationCardView(m_board->card(station), station);
    // The station's place is looked up when asked: cards move when stations are added.
    connect(card, &StationCardView::exportAsked, this, [this](const QString &code) {
        if (const int place = m_board->indexOf(code); place >= 0)
            exportStation(place);
    });
    return card;
}

void BoardWindow::remakeCards()
{
    // A station added, moved or taken away: the cards follow the board's
    // order, before the alerts. A station kept keeps its card; only a new
    // one is made, so that adding one to fifty costs one card.
    QList<StationCardView *> old = std::move(m_cards);
    m_cards.clear();
    for (StationCardView *c : std::as_const(old))
        m_column->removeWidget(c);
    for (int station = 0; station < m_board->count(); ++station) {
        const QString code = m_board->card(station).code;
        const auto kept = std::find_if(old.begin(), old.end(), [&code](const StationCardView *c) { return c->code() == code; });
        if (kept != old.end()) {
            m_cards.append(*kept);
            old.erase(kept);
            m_cards.last()->setPlace(station);
        } else {
            m_cards.append(makeCard(station));
            m_cards.last()->setTheme(m_theme);
        }
        m_column->insertWidget(station, m_cards.last());
    }
    qDeleteAll(old);
    // The summary too: one line a station.
    m_summary = makeSummary();
    m_summaryScroll->setWidget(m_summary);
    m_shown = qMin(m_shown, int(m_cards.size()) - 1);
    fitHeight();
}

void BoardWindow::redraw()
{
    // Looked at as it changes: the marks go first, and taking them away
    // redraws the board through changed(), once.
    if (isActiveWindow()) {
        for (int station = 0; station < m_board->count(); ++station) {
            if (m_board->card(station).marked) {
                m_board->acknowledge();
                return;
            }
        }
    }
    m_summary->redraw(m_theme);
    m_alerts->redraw(m_theme);
    keepAlertsWhole();
    for (int station = 0; station < m_cards.size(); ++station) {
        m_cards[station]->setExportEnabled(canExport());
        m_cards[station]->redraw(*m_board, station, historyAvailable() ? m_history : nullptr, m_theme);
    }
}

void BoardWindow::setHistory(HistoryKeeper *history)
{
    if (m_history)
        disconnect(m_history, nullptr, this, nullptr);
    m_history = history;
    // A history mended after a refused start fills the strips then.
    if (m_history)
        connect(m_history, &HistoryKeeper::availableChanged, this, [this] {
            m_checkButton->setEnabled(historyAvailable() && !m_checking);
            redraw();
        });
    m_checkButton->setEnabled(historyAvailable() && !m_checking);
    redraw();
}

bool BoardWindow::historyAvailable() const
{
    return m_history && m_history->isAvailable();
}

void BoardWindow::setTheme(BoardTheme theme)
{
    m_theme = theme;
    setPalette(BoardLook::palette(theme));
    if (m_legend)
        m_legend->setPalette(palette());
    for (StationCardView *c : std::as_const(m_cards))
        c->setTheme(theme);
    redraw();
}

void BoardWindow::setWallDisplay(bool on)
{
    if (on == m_wall) {
        if (on && isVisible() && !isFullScreen())
            showFullScreen();
        return;
    }
    m_wall = on;
    if (on) {
        // Where the board stood, to stand there again after the wall; a
        // board not shown yet has no place of its own.
        m_normalGeometry = isVisible() && !isFullScreen() ? geometry() : QRect();
        m_normalFont = font();
        QFont large = m_normalFont;
        large.setPointSizeF(large.pointSizeF() * WallFontScale);
        setFont(large);
        // The screen's size at once: the minimum width set for the normal
        // font must not hold the full-screen window wider than the screen.
        fitHeight();
        if (const QScreen *s = screen())
            setGeometry(s->geometry());
        setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | Qt::WindowFullScreen);
        if (isVisible())
            showFullScreen();
    } else {
        setFont(m_normalFont);
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        fitHeight();
        if (m_normalGeometry.isValid()) {
            setGeometry(m_normalGeometry);
        } else if (const QScreen *s = screen()) {
            // First shown on the wall: back in the middle of the screen.
            const QRect room = s->availableGeometry();
            QRect place(QPoint(), QSize(std::min(room.width(), 1200), room.height() * 9 / 10));
            place.moveCenter(room.center());
            setGeometry(place);
        }
        if (isVisible())
            showNormal();
    }
}

void BoardWindow::scaleStyledTexts()
{
    // A label with a style sheet of its own (a badge, an age, an alert)
    // keeps the font it had when the sheet was set: Qt passes a new font on
    // to it only from a parent that has a sheet too. It is given its
    // parent's, parents first, so that on the wall every text grows together.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w->testAttribute(Qt::WA_StyleSheet) && w->parentWidget())
            w->setFont(w->parentWidget()->font());
    }
}

void BoardWindow::showStation(int station)
{
    if (station < 0 || station >= m_cards.size())
        return;
    m_shown = station;
    m_scroll->ensureWidgetVisible(m_cards[station], 0, 0);
    // The top of the card first: its badges, then as much as fits.
    m_scroll->verticalScrollBar()->setValue(m_cards[station]->y());
}

void BoardWindow::showLegend()
{
    if (!m_legend) {
        auto *dialog = new QDialog(this);
        dialog->setObjectName(u"legend"_s);
        dialog->setWindowTitle(u"Légende du tableau"_s);
        auto *column = new QVBoxLayout(dialog);
        QLabel *text = BoardLabels::plainLabel(dialog, "legendText", true);
        text->setText(BoardSummary::legend().join(u'\n'));
        text->setMinimumWidth(text->fontMetrics().averageCharWidth() * 125);
        column->addWidget(text);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
        buttons->button(QDialogButtonBox::Close)->setText(u"Fermer"_s);
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
        column->addWidget(buttons);
        m_legend = dialog;
    }
    // A window of its own takes neither the board's palette nor its font.
    m_legend->setPalette(palette());
    m_legend->setFont(font());
    m_legend->show();
    m_legend->raise();
    m_legend->activateWindow();
}

void BoardWindow::exportStation(int station)
{
    if (!canExport() || station < 0 || station >= m_board->count())
        return;
    const QString code = m_board->card(station).code;
    const QString suggested = u"%1-observations.csv"_s.arg(code);
    QString path;
    if (chooseFile) {
        path = chooseFile(suggested);
    } else {
        // Qt's own dialog, so its words are the French ones of Qt's translation.
        QFileDialog dialog(this, u"Exporter les observations de %1"_s.arg(code), suggested,
                           u"Fichiers CSV (*.csv);;Tous les fichiers (*)"_s);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(u"csv"_s);
        dialog.setLabelText(QFileDialog::LookIn, u"Dossier :"_s);
        dialog.setLabelText(QFileDialog::FileName, u"Nom du fichier :"_s);
        dialog.setLabelText(QFileDialog::FileType, u"Type :"_s);
        dialog.setLabelText(QFileDialog::Accept, u"Enregistrer"_s);
        dialog.setLabelText(QFileDialog::Reject, u"Annuler"_s);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    if (path.isEmpty())
        return;
    m_export = new ObservationExportJob(m_history->path(), code, path, this);
    // Not modal: the board stays in use, its export buttons off meanwhile.
    m_exportProgress = new QProgressDialog(u"Export des observations de %1…"_s.arg(code), u"Annuler"_s, 0, 1000, this);
    m_exportProgress->setObjectName(u"exportProgress"_s);
    m_exportProgress->setWindowTitle(windowTitle());
    m_exportProgress->setAutoClose(false);
    m_exportProgress->setAutoReset(false);
    m_exportProgress->setMinimumDuration(300);
    m_exportProgress->setValue(0);
    connect(m_exportProgress, &QProgressDialog::canceled, m_export, &ObservationExportJob::cancel);
    connect(m_export, &ObservationExportJob::progressed, m_exportProgress, [this](qint64 done, qint64 total) {
        m_exportProgress->setValue(total > 0 ? int(done * 1000 / total) : 1000);
    });
    connect(m_export, &ObservationExportJob::finished, this, &BoardWindow::exportDone);
    for (StationCardView *c : std::as_const(m_cards))
        c->setExportEnabled(false);
    // Started once the rows handed to the history before it are written:
    // the file it reads holds them.
    m_history->withStore([](ObservationStore &) {}, m_export, [job = m_export] { job->start(); });
}

void BoardWindow::exportDone(ExportOutcome outcome, const QString &message)
{
    m_exportProgress->deleteLater();
    m_exportProgress = nullptr;
    m_export->deleteLater();
    m_export = nullptr;
    for (StationCardView *c : std::as_const(m_cards))
        c->setExportEnabled(canExport());
    if (outcome == ExportOutcome::Written)
        showResult(message);
    if (outcome == ExportOutcome::Failed) {
        if (chooseFile) {
            qWarning().noquote() << message;
        } else {
            auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
            box->setTextFormat(Qt::PlainText);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
    }
    emit exportFinished(outcome == ExportOutcome::Written, message);
}

void BoardWindow::checkHistory()
{
    if (!historyAvailable() || m_checking)
        return;
    m_checking = true;
    m_checkButton->setEnabled(false);
    showResult(u"Lecture de tout l'historique…"_s);
    m_history->withStore(
        [](ObservationStore &store) {
            QString message;
            store.check(&message);
            return message;
        },
        this, [this](const QString &message) {
            m_checking = false;
            m_checkButton->setEnabled(historyAvailable());
            showResult(message);
            redraw();
        });
}

void BoardWindow::showResult(const QString &message)
{
    m_checkResult->setText(message);
    m_checkResult->setVisible(!message.isEmpty());
}

int BoardWindow::stationInView() const
{
    // The card last brought into view while it is still read from the top;
    // else the one under the upper part of the view, as the user scrolled.
    const QRect view(m_scroll->widget()->mapFrom(m_scroll->viewport(), QPoint(0, 0)), m_scroll->viewport()->size());
    if (m_shown >= 0 && m_shown < m_cards.size()) {
        const QRect shown = m_cards[m_shown]->geometry();
        if (shown.intersects(view) && shown.top() <= view.top() + view.height() / 2)
            return m_shown;
    }
    const int readAt = view.top() + view.height() / 4;
    for (int station = 0; station < m_cards.size(); ++station) {
        if (m_cards[station]->geometry().bottom() >= readAt)
            return station;
    }
    return m_shown;
}

void BoardWindow::fitHeight()
{
    keepAlertsWhole();
    // The summary shows every station up to a few; past that it scrolls too.
    QWidget *summary = m_summaryScroll->widget();
    summary->adjustSize();
    const int rowHeight = m_summary->lineHeight();
    const int scrollBar = m_summaryScroll->horizontalScrollBar()->sizeHint().height();
    m_summaryScroll->setFixedHeight(qMin(summary->sizeHint().height(), rowHeight * (SummaryRowsShown + 1)) + 2);
    // Never narrower than the summary, as far as the screen allows; on a
    // narrower screen the summary scrolls sideways. On the wall the whole
    // screen is the board's.
    int screenWidth = 1200;
    if (const QScreen *s = screen())
        screenWidth = m_wall ? s->geometry().width() - 2 : s->availableGeometry().width() * 95 / 100;
    const int summaryWidth = summary->sizeHint().width() + layout()->contentsMargins().left()
        + layout()->contentsMargins().right() + m_summaryScroll->verticalScrollBar()->sizeHint().width();
    setMinimumWidth(qMin(summaryWidth, screenWidth));
    if (summaryWidth > screenWidth)
        m_summaryScroll->setFixedHeight(m_summaryScroll->height() + scrollBar);
    // A window already on the screen keeps the size its user gave it.
    if (m_wall || isVisible())
        return;
    // As tall as the cards need, up to most of the screen; past that they scroll.
    const int width = std::max({this->width(), 560, summary->sizeHint().width() + 24});
    int room = 900;
    if (const QScreen *s = screen())
        room = s->availableGeometry().height() * 9 / 10;
    // Fifty cards fill the screen many times over: the first ones tell it,
    // without laying out the wrapped texts of all the others.
    int cardsHeight = 0;
    for (qsizetype i = 0; i < m_cards.size() && cardsHeight <= room; ++i)
        cardsHeight += m_cards[i]->heightForWidth(width);
    int needed = room + 1;
    if (cardsHeight <= room) {
        needed = m_content->layout()->totalHeightForWidth(width);
        if (needed <= 0)
            needed = m_content->sizeHint().height();
        needed += m_summaryScroll->height() + layout()->itemAt(1)->sizeHint().height() + 20;
    }
    resize(width, qMin(needed, room));
}

void BoardWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    keepAlertsWhole();
}

void BoardWindow::keepAlertsWhole()
{
    // An alert too long for the width wraps: its box takes the lines'
    // height, which the window's layout does not ask of it by itself.
    const QMargins margins = layout()->contentsMargins();
    const int needed = m_alerts->heightForWidth(width() - margins.left() - margins.right());
    if (needed > 0 && m_alerts->minimumHeight() != needed)
        m_alerts->setMinimumHeight(needed);
}

void BoardWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_board->refresh();
}

void BoardWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        scaleStyledTexts();
        QMetaObject::invokeMethod(this, &BoardWindow::fitHeight, Qt::QueuedConnection);
    }
    // Looked at: the marks of the alerts go.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_board->acknowledge();
}
