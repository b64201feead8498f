#include "boardwindow.h"

#include "boardsummary.h"
#include "forecastlineview.h"
#include "frenchreading.h"
#include "historystripview.h"
#include "legaltime.h"
#include "observationexportjob.h"
#include "observationstore.h"
#include "plaintext.h"
#include "stationboard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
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
// A report of thousands of groups ("+TSRA" 9,000 times) is shown in part:
// laying the whole out would freeze the window for seconds.
constexpr int ShownGroups = 120;
constexpr int ShownWeather = 12;
constexpr int ShownReading = 1500;
constexpr int PastHoursOnTheLine = 3;
constexpr qreal WallFontScale = 1.6;
// The summary scrolls past this many stations, so the cards keep room.
constexpr int SummaryRowsShown = 8;

const QChar Nbsp(0x00a0);

QLabel *plainLabel(QWidget *parent, const char *name, bool wrap = false)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Only what changed is set again: an unchanged style would be polished and
// painted anew.
void setSheet(QWidget *w, const QString &css)
{
    if (w->styleSheet() != css)
        w->setStyleSheet(css);
}

void setTip(QWidget *w, const QString &tip)
{
    if (w->toolTip() != tip)
        w->setToolTip(tip);
}

QString optionalNumber(const std::optional<int> &value, const QString &unit)
{
    return value ? QString::number(*value) + unit : u"—"_s;
}

// "12/12/2026 11 h 30 UTC".
QString utcText(const QDateTime &when)
{
    return when.isValid() ? when.toUTC().toString(u"dd/MM/yyyy "_s) + utcHourText(when) : u"—"_s;
}

// Nancy's clocks at that UTC instant: "12 h 30 à Nancy", the date too when
// it is not the UTC one.
QString nancyText(const QDateTime &utc)
{
    const QDateTime u = utc.toUTC();
    const LegalTime::Moment local = LegalTime::parisFromUtc({u.date(), u.time().hour(), u.time().minute()});
    const QString day = local.date == u.date() ? QString() : local.date.toString(u"dd/MM/yyyy "_s);
    return day + hourText(local.hour, local.minute) + u" à Nancy"_s;
}

// "le 12/12 à 11 h".
QString dayHour(const QDateTime &utc, bool withMinutes)
{
    const QDateTime u = utc.toUTC();
    return u"le %1 à %2"_s.arg(u.toString(u"dd/MM"_s),
                               hourText(u.time().hour(), withMinutes ? u.time().minute() : -1));
}

// A state's or category's badge: its name written, on its colour.
void paintBadge(QLabel *badge, const QString &text, const Ink &ink)
{
    badge->setText(text.isEmpty() ? u"—"_s : text);
    setSheet(badge, text.isEmpty() ? QString() : BoardLook::styleSheet(ink, true));
}

// Groups shown in part past a limit, with how many more there are.
QStringList shownPart(const QStringList &groups, int limit, QString *more)
{
    if (groups.size() <= limit) {
        more->clear();
        return groups;
    }
    *more = u"… (%1 groupes de plus)"_s.arg(groups.size() - limit);
    return groups.mid(0, limit);
}

// "19 kt (35 km/h)": a number never leaves its unit on another line.
QString speed(int knots)
{
    return u"%1%2kt (%3%2km/h)"_s.arg(knots).arg(Nbsp).arg(knotsToKmh(knots));
}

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
    m_summaryScroll->setWidget(makeSummary());
    m_summaryScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    outer->addWidget(m_summaryScroll);

    auto *alertsBox = new QGroupBox(u"Dernières alertes"_s, this);
    alertsBox->setObjectName(u"alertsBox"_s);
    auto *alertsLayout = new QVBoxLayout(alertsBox);
    alertsLayout->setSpacing(1);
    for (int i = 0; i < ListedAlerts; ++i) {
        QLabel *line = plainLabel(alertsBox, "alert", true);
        alertsLayout->addWidget(line);
        m_alertLines.append(line);
    }
    outer->addWidget(alertsBox);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"scroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(m_scroll);
    content->setObjectName(u"content"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    m_column = column;
    for (int station = 0; station < m_board->count(); ++station) {
        m_cards.append(makeCard(station));
        column->addWidget(m_cards.last().box);
    }
    // The whole history is read on demand only: at each start it would cost
    // a moment for every year kept.
    auto *checkRow = new QHBoxLayout;
    m_checkResult = plainLabel(content, "historyCheck", true);
    m_checkButton = new QPushButton(u"Vérifier l'historique"_s, content);
    m_checkButton->setObjectName(u"checkHistory"_s);
    m_checkButton->setEnabled(false);
    connect(m_checkButton, &QPushButton::clicked, this, &BoardWindow::checkHistory);
    checkRow->addWidget(m_checkResult, 1);
    checkRow->addWidget(m_checkButton, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(checkRow);
    column->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
    m_content = content;

    // Every action of the board has its key.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setObjectName(u"closeShortcut"_s);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    auto *exportKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    exportKey->setObjectName(u"exportShortcut"_s);
    connect(exportKey, &QShortcut::activated, this, [this] { exportStation(m_shown); });
    auto *checkKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    checkKey->setObjectName(u"checkShortcut"_s);
    connect(checkKey, &QShortcut::activated, this, &BoardWindow::checkHistory);
    m_checkButton->setToolTip(u"Lire tout l'historique et dire ce qu'il contient (Ctrl+H)"_s);
    for (int i = 0; i < 9; ++i) {
        auto *go = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)), this);
        connect(go, &QShortcut::activated, this, [this, i] {
            if (i >= m_summary.size())
                return;
            m_summary[i].button->setFocus(Qt::ShortcutFocusReason);
            showStation(m_summary[i].station);
        });
    }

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

QWidget *BoardWindow::makeSummary()
{
    auto *summary = new QWidget;
    summary->setObjectName(u"summary"_s);
    auto *grid = new QGridLayout(summary);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(3);
    const QStringList heads = {u"Station"_s, u"État"_s, u"Catégorie"_s, u"Dernier rapport"_s,
                               u"Visibilité"_s, u"Plafond"_s, u"Tendance"_s, u"Pire prévu (6 h, UTC)"_s};
    for (int column = 0; column < heads.size(); ++column) {
        auto *head = new QLabel(heads[column], summary);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        grid->addWidget(head, 0, column);
    }
    for (int row = 0; row < m_board->count(); ++row) {
        SummaryLine line;
        line.button = new QPushButton(summary);
        line.button->setObjectName(u"station%1"_s.arg(row));
        line.button->setFlat(true);
        line.button->installEventFilter(this);
        connect(line.button, &QPushButton::clicked, this, [this, row] { showStation(m_summary[row].station); });
        line.state = plainLabel(summary, "summaryState");
        line.category = plainLabel(summary, "summaryCategory");
        line.age = plainLabel(summary, "summaryAge");
        line.visibility = plainLabel(summary, "summaryVisibility");
        line.ceiling = plainLabel(summary, "summaryCeiling");
        line.trend = plainLabel(summary, "summaryTrend");
        line.coming = plainLabel(summary, "summaryComing");
        const QList<QWidget *> cells = {line.button, line.state, line.category, line.age,
                                        line.visibility, line.ceiling, line.trend, line.coming};
        for (int column = 0; column < cells.size(); ++column)
            grid->addWidget(cells[column], row + 1, column, Qt::AlignLeft | Qt::AlignVCenter);
        m_summary.append(line);
    }
    grid->setColumnStretch(heads.size(), 1);
    grid->addItem(new QSpacerItem(0, 0), 0, heads.size());
    return summary;
}

BoardWindow::Card BoardWindow::makeCard(int station)
{
    Card c;
    const StationCard &model = m_board->card(station);
    c.code = model.code;
    c.box = new QGroupBox(u"%1 — %2"_s.arg(model.code, model.name));
    c.box->setObjectName(u"card%1"_s.arg(station));
    auto *grid = new QGridLayout(c.box);
    grid->setColumnStretch(1, 1);

    auto *badges = new QHBoxLayout;
    c.state = plainLabel(c.box, "state");
    c.category = plainLabel(c.box, "category");
    c.reportedColour = plainLabel(c.box, "reportedColour");
    c.age = plainLabel(c.box, "age");
    badges->addWidget(c.state);
    badges->addWidget(c.category);
    badges->addWidget(c.reportedColour);
    badges->addStretch(1);
    badges->addWidget(c.age);

    c.observed = plainLabel(c.box, "observed", true);
    c.lastFetch = plainLabel(c.box, "lastFetch", true);
    c.visibility = plainLabel(c.box, "visibility", true);
    c.clouds = plainLabel(c.box, "clouds", true);
    c.wind = plainLabel(c.box, "wind", true);
    c.temperature = plainLabel(c.box, "temperature", true);
    c.weather = plainLabel(c.box, "weather", true);
    c.reading = plainLabel(c.box, "reading", true);
    c.trend = plainLabel(c.box, "trend", true);
    // The raw report marks the groups no rule read: its text is escaped, so
    // nothing from the server is ever read as markup.
    c.raw = new QLabel(c.box);
    c.raw->setObjectName(u"raw"_s);
    c.raw->setTextFormat(Qt::RichText);
    c.raw->setWordWrap(true);
    c.raw->setTextInteractionFlags(Qt::TextSelectableByMouse);

    c.forecast = plainLabel(c.box, "forecast", true);
    c.forecastPeriods = plainLabel(c.box, "forecastPeriods", true);
    c.forecastRaw = new QLabel(c.box);
    c.forecastRaw->setObjectName(u"forecastRaw"_s);
    c.forecastRaw->setTextFormat(Qt::RichText);
    c.forecastRaw->setWordWrap(true);
    c.forecastRaw->setTextInteractionFlags(Qt::TextSelectableByMouse);
    c.forecastLine = new ForecastLineView(c.box);
    c.history = new HistoryStripView(c.box);
    c.exportButton = new QPushButton(u"Exporter…"_s, c.box);
    c.exportButton->setObjectName(u"export"_s);
    c.exportButton->setToolTip(u"Exporter les observations gardées de la station affichée (Ctrl+E)"_s);
    c.exportButton->setEnabled(false);
    // The station's place is looked up when clicked: cards move when stations are added.
    connect(c.exportButton, &QPushButton::clicked, this, [this, code = c.code] {
        if (const int station = m_board->indexOf(code); station >= 0)
            exportStation(station);
    });

    int row = 0;
    grid->addLayout(badges, row++, 0, 1, 2);
    const auto add = [&](const QString &caption, QWidget *value) {
        auto *name = new QLabel(caption, c.box);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(name, row, 0);
        grid->addWidget(value, row++, 1);
    };
    add(u"Observé :"_s, c.observed);
    add(u"Dernier appel :"_s, c.lastFetch);
    add(u"Visibilité :"_s, c.visibility);
    add(u"Nuages :"_s, c.clouds);
    add(u"Vent :"_s, c.wind);
    add(u"Température :"_s, c.temperature);
    add(u"Temps présent :"_s, c.weather);
    add(u"Lecture :"_s, c.reading);
    add(u"Tendance :"_s, c.trend);
    add(u"Rapport :"_s, c.raw);
    add(u"Prévision :"_s, c.forecast);
    add(QString(), c.forecastPeriods);
    add(QString(), c.forecastRaw);
    add(u"24 h à venir :"_s, c.forecastLine);
    add(u"48 h passées :"_s, c.history);
    grid->addWidget(c.exportButton, row++, 1, Qt::AlignRight);
    return c;
}

void BoardWindow::remakeCards()
{
    // A station added, moved or taken away: the cards follow the board's
    // order, before the alerts. A station kept keeps its card; only a new
    // one is made, so that adding one to fifty costs one card.
    QList<Card> old = std::move(m_cards);
    m_cards.clear();
    for (const Card &c : std::as_const(old))
        m_column->removeWidget(c.box);
    for (int station = 0; station < m_board->count(); ++station) {
        const QString code = m_board->card(station).code;
        const auto kept = std::find_if(old.begin(), old.end(), [&code](const Card &c) { return c.code == code; });
        if (kept != old.end()) {
            m_cards.append(*kept);
            old.erase(kept);
            m_cards.last().box->setObjectName(u"card%1"_s.arg(station));
        } else {
            m_cards.append(makeCard(station));
            m_cards.last().forecastLine->setTheme(m_theme);
            m_cards.last().history->setTheme(m_theme);
        }
        m_column->insertWidget(station, m_cards.last().box);
    }
    for (const Card &c : std::as_const(old))
        delete c.box;
    // The summary too: one line a station.
    m_summary.clear();
    m_summaryScroll->setWidget(makeSummary());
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
    redrawSummary();
    redrawAlerts();
    for (int station = 0; station < m_cards.size(); ++station)
        redrawCard(station);
}

void BoardWindow::redrawSummary()
{
    const QList<SummaryRow> rows = BoardSummary::rows(*m_board);
    for (int i = 0; i < rows.size() && i < m_summary.size(); ++i) {
        const SummaryRow &r = rows[i];
        SummaryLine &line = m_summary[i];
        line.station = r.station;
        line.button->setText(u"%1  %2"_s.arg(r.code, r.name));
        // A style sheet of its own keeps a button from the board's palette:
        // its ink is given with it, or it would stay black at night.
        setSheet(line.button, u"QPushButton { text-align: left; padding: 1px 4px; color: %1; }"_s.arg(
                                  BoardLook::plain(m_theme).text.name()));
        setTip(line.button, u"Voir la carte de %1 (Entrée ; Alt+%2)"_s.arg(r.name).arg(i + 1));
        paintBadge(line.state, colourStateName(r.state), BoardLook::stateBadge(r.state, m_theme));
        paintBadge(line.category, flightCategoryName(r.category), BoardLook::categoryBadge(r.category, m_theme));
        line.age->setText(r.age);
        setSheet(line.age, BoardLook::styleSheet(BoardLook::freshness(r.freshness, m_theme), false));
        line.visibility->setText(r.visibility);
        line.ceiling->setText(r.ceiling);
        line.trend->setText(r.trend == TrendDirection::None ? u"—"_s
                                                            : BoardSummary::arrow(r.trend) + u' '
                                                                  + BoardSummary::trendWords(r.trend));
        if (r.coming == ColourState::None) {
            paintBadge(line.coming, QString(), Ink());
        } else {
            paintBadge(line.coming, r.comingText, BoardLook::stateBadge(r.coming, m_theme));
        }
    }
}

void BoardWindow::redrawAlerts()
{
    const QStringList &alerts = m_board->recentAlerts();
    for (int i = 0; i < m_alertLines.size(); ++i) {
        QLabel *line = m_alertLines[i];
        if (i == 0 && alerts.isEmpty()) {
            line->setText(u"Aucune alerte."_s);
            setSheet(line, BoardLook::styleSheet(BoardLook::alert(false, m_theme), false));
            line->show();
            continue;
        }
        line->setVisible(i < alerts.size());
        if (i >= alerts.size())
            continue;
        line->setText(alerts[i]);
        setSheet(line, BoardLook::styleSheet(BoardLook::alert(m_board->recentAlertCritical(i), m_theme), false));
    }
}

void BoardWindow::setHistory(ObservationStore *store)
{
    m_store = store;
    m_checkButton->setEnabled(m_store != nullptr);
    redraw();
}

void BoardWindow::setTheme(BoardTheme theme)
{
    m_theme = theme;
    setPalette(BoardLook::palette(theme));
    for (const Card &c : std::as_const(m_cards)) {
        c.forecastLine->setTheme(theme);
        c.history->setTheme(theme);
    }
    redraw();
}

void BoardWindow::setWallDisplay(bool on)
{
    if (on == m_wall)
        return;
    m_wall = on;
    if (on) {
        m_normalFont = font();
        QFont large = m_normalFont;
        large.setPointSizeF(large.pointSizeF() * WallFontScale);
        setFont(large);
        showFullScreen();
    } else {
        setFont(m_normalFont);
        showNormal();
    }
}

void BoardWindow::showStation(int station)
{
    if (station < 0 || station >= m_cards.size())
        return;
    m_shown = station;
    m_scroll->ensureWidgetVisible(m_cards[station].box, 0, 0);
    // The top of the card first: its badges, then as much as fits.
    m_scroll->verticalScrollBar()->setValue(m_cards[station].box->y());
}

bool BoardWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        for (int i = 0; i < m_summary.size(); ++i) {
            if (m_summary[i].button != watched)
                continue;
            int next = -1;
            if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right)
                next = i + 1;
            else if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left)
                next = i - 1;
            else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                m_summary[i].button->click();
                return true;
            }
            if (next < 0)
                return QWidget::eventFilter(watched, event);
            if (next < m_summary.size()) {
                m_summary[next].button->setFocus(Qt::TabFocusReason);
                m_summaryScroll->ensureWidgetVisible(m_summary[next].button);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BoardWindow::exportStation(int station)
{
    if (!m_store || m_export || station < 0 || station >= m_board->count())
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
    m_export = new ObservationExportJob(m_store->path(), code, path, this);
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
    for (const Card &c : std::as_const(m_cards))
        c.exportButton->setEnabled(false);
    m_export->start();
}

void BoardWindow::exportDone(ExportOutcome outcome, const QString &message)
{
    m_exportProgress->deleteLater();
    m_exportProgress = nullptr;
    m_export->deleteLater();
    m_export = nullptr;
    for (const Card &c : std::as_const(m_cards))
        c.exportButton->setEnabled(m_store != nullptr && !m_export);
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
    if (!m_store)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString message;
    m_store->check(&message);
    QGuiApplication::restoreOverrideCursor();
    m_checkResult->setText(message);
    redraw();
}

void BoardWindow::redrawCard(int station)
{
    Card &c = m_cards[station];
    const StationCard &model = m_board->card(station);
    const QDateTime now = m_board->nowUtc().toUTC();
    c.exportButton->setEnabled(m_store != nullptr && !m_export);
    // The strip's hours are read from the history again only when the hour
    // or the station's last report changed, not at each minute's redraw.
    const QDateTime stripHour(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
    const QDateTime latest = model.observation ? model.observation->fetchedUtc : QDateTime();
    if (c.stripHour != stripHour || c.stripLatest != latest || c.stripFromStore != (m_store != nullptr)) {
        QList<std::pair<QDateTime, QString>> kept;
        if (m_store) {
            for (const StoredObservation &o : m_store->since(model.code, now.addSecs(-3600LL * HistoryStrip::Hours)))
                kept.append({o.observedUtc, o.report});
        }
        c.stripHours = HistoryStrip::hours(kept, now);
        c.stripHour = stripHour;
        c.stripLatest = latest;
        c.stripFromStore = m_store != nullptr;
    }
    c.history->setHours(c.stripHours, now);
    const ObservationFacts &f = model.facts;
    const Freshness freshness = m_board->freshness(station);

    // An alert not yet seen marks the card's title until the board is looked at.
    const QString title = u"%1 — %2%3"_s.arg(model.code, model.name, model.marked ? u"  ● alerte"_s : QString());
    if (c.box->title() != title)
        c.box->setTitle(title);

    // The forecast: when it was issued and how old it is, its validity, the
    // periods in force and to come.
    const ForecastAge forecastAge = m_board->forecastAge(station);
    if (model.forecast && model.forecast->valid) {
        const TafForecast &t = *model.forecast;
        QString head = u"émise %1 UTC (%2)"_s.arg(dayHour(t.issuedUtc, true), ::ageText(t.issuedUtc.secsTo(now)));
        if (t.amended)
            head += u", amendée"_s;
        if (t.nil)
            head += u" : pas de prévision (NIL)"_s;
        else if (t.cancelled)
            head += u" : annulée"_s;
        else
            head += u", valable du %1 au %2 UTC"_s.arg(t.validFromUtc.toString(u"dd/MM"_s) + u' '
                                                          + hourText(t.validFromUtc.time().hour()),
                                                      t.validToUtc.toString(u"dd/MM"_s) + u' '
                                                          + hourText(t.validToUtc.time().hour()));
        if (forecastAge == ForecastAge::Expired)
            head += u" — périmée"_s;
        else if (forecastAge == ForecastAge::Old)
            head += u" — ancienne"_s;
        c.forecast->setText(head);
        QStringList lines;
        if (forecastAge != ForecastAge::Expired) {
            for (const TafPeriod &p : t.periods) {
                const QString when = BoardSummary::periodTimeText(p, now);
                if (!when.isEmpty())
                    lines.append(when + u" — "_s + p.text);
            }
            lines.append(t.temperatures);
        }
        c.forecastPeriods->setText(lines.join(u'\n'));
        c.forecastPeriods->setVisible(!lines.isEmpty());
    } else {
        c.forecast->setText(model.noForecast                                        ? u"pas de prévision"_s
                            : model.forecast && !model.forecast->unreadable.isEmpty() ? model.forecast->unreadable
                            : model.forecast                                          ? u"prévision illisible"_s
                                                                                      : u"—"_s);
        c.forecastPeriods->clear();
        c.forecastPeriods->setVisible(false);
    }
    setSheet(c.forecast, BoardLook::styleSheet(BoardLook::forecastAge(forecastAge, m_theme), false));
    // The forecast as written, the groups no rule read underlined.
    if (model.forecast && !model.forecast->groups.isEmpty()) {
        QStringList written;
        const QList<TafGroup> &all = model.forecast->groups;
        for (qsizetype i = 0; i < all.size() && i < ShownGroups; ++i) {
            const QString escaped = all[i].text.toHtmlEscaped();
            written.append(all[i].read ? escaped : u"<u>"_s + escaped + u"</u>"_s);
        }
        if (all.size() > ShownGroups)
            written.append(u"… (%1 groupes de plus)"_s.arg(all.size() - ShownGroups));
        c.forecastRaw->setText(u"<span style=\"font-family: monospace\">"_s + written.join(u' ') + u"</span>"_s);
        c.forecastRaw->setVisible(true);
    } else {
        c.forecastRaw->clear();
        c.forecastRaw->setVisible(false);
    }
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
    const QDateTime lineStart = hour.addSecs(-3600LL * PastHoursOnTheLine);
    const int lineHours = PastHoursOnTheLine + 24;
    const bool usable = model.forecast && model.forecast->valid && forecastAge != ForecastAge::Expired;
    c.forecastLine->setHours(usable ? tafHourStates(*model.forecast, lineStart, lineHours)
                                    : QList<ColourState>(lineHours, ColourState::None),
                             lineStart, now);

    if (model.lastFetch) {
        const FetchOutcome &o = *model.lastFetch;
        c.lastFetch->setText(utcText(o.whenUtc) + (o.succeeded ? u", réussi"_s : u", échec : "_s + o.reason));
    } else {
        c.lastFetch->setText(u"pas encore"_s);
    }

    QString age = m_board->ageText(station);
    if (freshness == Freshness::Old || freshness == Freshness::Mute)
        age = age.isEmpty() ? StationBoard::freshnessText(freshness)
                            : age + u" — "_s + StationBoard::freshnessText(freshness);
    else if (freshness == Freshness::Unpublished)
        age = StationBoard::freshnessText(freshness);
    c.age->setText(age);
    setSheet(c.age, BoardLook::styleSheet(BoardLook::freshness(freshness, m_theme), false));

    if (!model.observation) {
        for (QLabel *l : {c.observed, c.visibility, c.clouds, c.wind, c.temperature, c.weather, c.reading, c.trend})
            l->setText(u"—"_s);
        c.raw->setText(u"—"_s);
        paintBadge(c.state, QString(), Ink());
        paintBadge(c.category, QString(), Ink());
        c.reportedColour->clear();
        return;
    }

    const BoardObservation &o = *model.observation;
    const QString dateLineNote = StationBoard::dateLineNote(o);
    c.observed->setText((o.observedUtc.isValid() ? utcText(o.observedUtc) + u", "_s + nancyText(o.observedUtc)
                                                 : u"heure inconnue"_s)
                        + (dateLineNote.isEmpty() ? QString() : u" — "_s + dateLineNote) + (o.corrected ? u" — corrigé"_s : QString()));
    paintBadge(c.state, colourStateName(f.colourState), BoardLook::stateBadge(f.colourState, m_theme));
    paintBadge(c.category, flightCategoryName(f.flightCategory), BoardLook::categoryBadge(f.flightCategory, m_theme));
    c.reportedColour->setText(f.reportedColour.isEmpty() ? QString() : u"annoncé : "_s + f.reportedColour);

    c.visibility->setText(f.visibilityMetres ? u"%1%3m (%2%3ft)"_s.arg(*f.visibilityMetres)
                                                   .arg(qRound(*f.visibilityMetres / 0.3048))
                                                   .arg(Nbsp)
                                             : u"—"_s);
    const auto feetAndMetres = [](const std::optional<int> &feet) {
        return feet ? u"%1%3ft (%2%3m)"_s.arg(*feet).arg(feetToMetres(*feet)).arg(Nbsp) : u"—"_s;
    };
    c.clouds->setText(u"base "_s + feetAndMetres(f.cloudBaseFeet) + u", plafond "_s + feetAndMetres(f.ceilingFeet));

    QString wind = u"—"_s;
    if (f.wind.speedKt == 0) {
        wind = u"calme"_s;
    } else if (f.wind.speedKt) {
        wind = f.wind.variable ? u"variable"_s
            : f.wind.direction ? QString::number(*f.wind.direction) + u"°"_s
                               : QString();
        wind += u' ' + speed(*f.wind.speedKt);
        if (f.wind.gustKt)
            wind += u", rafales "_s + speed(*f.wind.gustKt);
        if (f.wind.sectorFrom && f.wind.sectorTo)
            wind += u", variable de %1° à %2°"_s.arg(*f.wind.sectorFrom).arg(*f.wind.sectorTo);
    }
    c.wind->setText(wind.trimmed());
    c.temperature->setText(optionalNumber(f.temperature, Nbsp + u"°C"_s) + u", point de rosée "_s
                           + optionalNumber(f.dewPoint, Nbsp + u"°C"_s) + u", QNH "_s
                           + optionalNumber(f.qnhHpa, Nbsp + u"hPa"_s));
    QString moreWeather;
    QStringList weather;
    for (const QString &code : shownPart(f.presentWeather, ShownWeather, &moreWeather))
        weather.append(FrenchReading::weather(code));
    c.weather->setText(weather.isEmpty() ? u"—"_s
                                         : weather.join(u", "_s) + (moreWeather.isEmpty() ? QString() : u' ' + moreWeather));
    // The report read in French, cut where a report of thousands of groups
    // would take seconds to lay out.
    QString reading = bodyReading(o.reportLine);
    if (reading.size() > ShownReading)
        reading = reading.left(ShownReading) + u" …"_s;
    c.reading->setText(reading.isEmpty() ? u"—"_s : reading);
    const TrendDirection trend = BoardSummary::trendOf(o.reportLine, f);
    c.trend->setText(f.trend.isEmpty() ? u"—"_s
                                       : (trend == TrendDirection::None ? QString() : BoardSummary::arrow(trend) + u' ')
                                             + f.trend);

    QString moreGroups;
    const QStringList all = o.reportLine.split(u' ', Qt::SkipEmptyParts);
    const QStringList shown = shownPart(all, ShownGroups, &moreGroups);
    QStringList groups;
    const QStringList unread = f.unreadGroups;
    for (const QString &g : shown) {
        QString escaped = g.toHtmlEscaped();
        QString bare = g;
        while (bare.endsWith(u'='))
            bare.chop(1);
        if (unread.contains(bare))
            escaped = u"<u>"_s + escaped + u"</u>"_s;
        groups.append(escaped);
    }
    if (!moreGroups.isEmpty())
        groups.append(moreGroups.toHtmlEscaped());
    c.raw->setText(u"<span style=\"font-family: monospace\">"_s + groups.join(u' ') + u"</span>"_s);
    QString moreUnread;
    const QStringList unreadShown = shownPart(unread, ShownGroups, &moreUnread);
    setTip(c.raw, unread.isEmpty() ? QString()
                                   : PlainText::forToolTip({u"Groupes non lus : "_s + unreadShown.join(u' ') + u' '
                                                            + moreUnread}));
}

void BoardWindow::fitHeight()
{
    // The summary shows every station up to a few; past that it scrolls too.
    QWidget *summary = m_summaryScroll->widget();
    summary->adjustSize();
    const int rowHeight = m_summary.isEmpty() ? 0 : m_summary.first().button->sizeHint().height() + 3;
    const int scrollBar = m_summaryScroll->horizontalScrollBar()->sizeHint().height();
    m_summaryScroll->setFixedHeight(qMin(summary->sizeHint().height(), rowHeight * (SummaryRowsShown + 1)) + 2);
    // Never narrower than the summary, as far as the screen allows; on a
    // narrower screen the summary scrolls sideways.
    int screenWidth = 1200;
    if (const QScreen *s = screen())
        screenWidth = s->availableGeometry().width() * 95 / 100;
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
    int needed = m_content->layout()->totalHeightForWidth(width);
    if (needed <= 0)
        needed = m_content->sizeHint().height();
    needed += m_summaryScroll->height() + layout()->itemAt(1)->sizeHint().height() + 20;
    int room = 900;
    if (const QScreen *s = screen())
        room = s->availableGeometry().height() * 9 / 10;
    resize(width, qMin(needed, room));
}

void BoardWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_board->refresh();
}

void BoardWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        QMetaObject::invokeMethod(this, &BoardWindow::fitHeight, Qt::QueuedConnection);
    // Looked at: the marks of the alerts go.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_board->acknowledge();
}
