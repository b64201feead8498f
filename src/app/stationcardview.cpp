/*
 * Builds a station's card as a group box of captioned labels and fills it from the board on each
 * redraw. The constructor makes every label and lay places them in a two-column grid; redraw then
 * sets the title, the fetch and age lines, and hands the 48-hour strip, the forecast and the
 * observation to their own methods, each text made by StationCardText. The strip is read from the
 * history through HistoryKeeper::withStore, and a counter drops any answer older than the last
 * request. The forecast's period labels are kept between redraws and only hidden when fewer are
 * needed.
 */
#include "stationcardview.h"

#include "boardsummary.h"

#include "boardlabels.h"
#include "forecastlineview.h"
#include "historykeeper.h"
#include "historystripview.h"
#include "observationstore.h"
#include "stationboard.h"
#include "stationcardtext.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;
using namespace BoardLabels;

namespace {

// The forecast line begins this many hours before the current hour, so it spans 27 hours: 3 past
// and 24 to come.
constexpr int PastHoursOnTheLine = 3;

} // namespace

// The title here has no alert mark; redraw writes it again with one when the station is marked.
StationCardView::StationCardView(const StationCard &station, int place, QWidget *parent)
    : QGroupBox(u"%1 — %2"_s.arg(station.code, station.name), parent)
    , m_code(station.code)
{
    setPlace(place);
    m_state = plainLabel(this, "state");
    m_category = plainLabel(this, "category");
    m_reportedColour = plainLabel(this, "reportedColour");
    m_age = plainLabel(this, "age");
    m_observed = plainLabel(this, "observed", true);
    m_lastFetch = plainLabel(this, "lastFetch", true);
    m_visibility = plainLabel(this, "visibility", true);
    m_clouds = plainLabel(this, "clouds", true);
    m_wind = plainLabel(this, "wind", true);
    m_temperature = plainLabel(this, "temperature", true);
    m_weather = plainLabel(this, "weather", true);
    m_reading = plainLabel(this, "reading", true);
    m_trend = plainLabel(this, "trend", true);
    m_raw = markedLabel(this, "raw");
    m_forecast = plainLabel(this, "forecast", true);
    // Each period's "when" in a column of its own, so that its wrapped
    // lines stand under its text.
    m_forecastPeriods = new QWidget(this);
    m_forecastPeriods->setObjectName(u"forecastPeriods"_s);
    m_periodGrid = new QGridLayout(m_forecastPeriods);
    m_periodGrid->setContentsMargins(0, 0, 0, 0);
    m_periodGrid->setVerticalSpacing(2);
    m_periodGrid->setColumnStretch(1, 1);
    m_forecastPeriods->setVisible(false);
    m_forecastRaw = markedLabel(this, "forecastRaw");
    m_forecastLine = new ForecastLineView(this);
    m_history = new HistoryStripView(this);
    m_exportButton = new QPushButton(u"Exporter…"_s, this);
    m_exportButton->setObjectName(u"export"_s);
    m_exportButton->setToolTip(u"Exporter les observations gardées de la station affichée (Ctrl+E)"_s);
    m_exportButton->setEnabled(false);
    // The lambda sends the code kept at construction, so the export follows the station wherever
    // the card moves.
    connect(m_exportButton, &QPushButton::clicked, this, [this] { emit exportAsked(m_code); });
    lay();
}

void StationCardView::lay()
{
    auto *grid = new QGridLayout(this);
    // Column 1 stretches, so the captions in column 0 keep their own width.
    grid->setColumnStretch(1, 1);
    auto *badges = new QHBoxLayout;
    badges->addWidget(m_state);
    badges->addWidget(m_category);
    badges->addWidget(m_reportedColour);
    badges->addStretch(1);
    badges->addWidget(m_age);

    int row = 0;
    // The badges span both columns; the stretch pushes the age to the right edge.
    grid->addLayout(badges, row++, 0, 1, 2);
    // Each row is a caption in column 0 and its value in column 1; the caption is returned so a
    // row can be hidden with it.
    const auto add = [&](const QString &caption, QWidget *value) {
        auto *name = new QLabel(caption, this);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(name, row, 0);
        grid->addWidget(value, row++, 1);
        return name;
    };
    add(u"Observé :"_s, m_observed);
    add(u"Dernier appel :"_s, m_lastFetch);
    add(u"Visibilité :"_s, m_visibility);
    add(u"Nuages :"_s, m_clouds);
    add(u"Vent :"_s, m_wind);
    add(u"Température :"_s, m_temperature);
    add(u"Temps présent :"_s, m_weather);
    add(u"Autres éléments :"_s, m_reading);
    add(u"Tendance :"_s, m_trend);
    add(u"Rapport :"_s, m_raw);
    add(u"Prévision :"_s, m_forecast);
    // The periods and the forecast as written have no caption: they stand under the forecast's
    // head in column 1.
    grid->addWidget(m_forecastPeriods, row++, 1);
    grid->addWidget(m_forecastRaw, row++, 1);
    // Kept so that redrawForecast can hide the caption with the line.
    m_forecastLineCaption = add(u"24 h à venir :"_s, m_forecastLine);
    add(u"48 h passées :"_s, m_history);
    grid->addWidget(m_exportButton, row++, 1, Qt::AlignRight);
}

void StationCardView::setPlace(int place)
{
    // Only the object name changes; the title and the code stay with the station.
    setObjectName(u"card%1"_s.arg(place));
}

void StationCardView::setTheme(BoardTheme theme)
{
    // Only the line and the strip keep a theme; the labels take their colours from the theme
    // passed to redraw.
    m_forecastLine->setTheme(theme);
    m_history->setTheme(theme);
}

void StationCardView::setExportEnabled(bool on)
{
    m_exportButton->setEnabled(on);
}

void StationCardView::redraw(const StationBoard &board, int station, HistoryKeeper *history, BoardTheme theme)
{
    const StationCard &model = board.card(station);
    redrawStrip(model, board.nowUtc().toUTC(), history);
    // An alert not yet seen marks the card's title until the board is looked at.
    const QString title = u"%1 — %2%3"_s.arg(model.code, model.name, model.marked ? u"  ● alerte"_s : QString());
    if (this->title() != title)
        setTitle(title);
    redrawForecast(board, station, theme);
    m_lastFetch->setText(StationCardText::lastFetch(model.lastFetch));
    m_age->setText(StationCardText::age(board, station));
    // The age label's colour follows the freshness, in the theme passed in.
    setSheet(m_age, BoardLook::styleSheet(BoardLook::freshness(board.freshness(station), theme), false));
    redrawObservation(board, station, theme);
}

void StationCardView::redrawStrip(const StationCard &model, const QDateTime &now, HistoryKeeper *history)
{
    // The strip's hours are read from the history again only when the hour
    // or the station's last report changed, not at each minute's redraw.
    const QDateTime stripHour(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
    const QDateTime latest = model.observation ? model.observation->fetchedUtc : QDateTime();
    // Switching between a history and none also forces a reread.
    if (m_stripHour != stripHour || m_stripLatest != latest || m_stripFromStore != (history != nullptr)) {
        m_stripHour = stripHour;
        m_stripLatest = latest;
        m_stripFromStore = history != nullptr;
        // Each request gets a new number; the answer is applied only if no later request was made.
        const quint64 asked = ++m_stripAsked;
        if (!history) {
            // Without a history the strip is built from no reports.
            m_stripHours = HistoryStrip::hours({}, now);
        } else {
            // Until the history answers, the strip keeps what it showed.
            history->withStore(
                [code = model.code, from = now.addSecs(-3600LL * HistoryStrip::Hours)](ObservationStore &store) {
                    QList<std::pair<QDateTime, QString>> kept;
                    // A closed store gives an empty list.
                    if (store.isOpen()) {
                        for (const StoredObservation &o : store.since(code, from))
                            kept.append({o.observedUtc, o.report});
                    }
                    return kept;
                },
                this, [this, asked, now](const QList<std::pair<QDateTime, QString>> &kept) {
                    if (asked != m_stripAsked)
                        return;
                    m_stripHours = HistoryStrip::hours(kept, now);
                    // The answer is drawn at once, with the now of its request.
                    m_history->setHours(m_stripHours, now);
                });
        }
    }
    // Drawn on every redraw with the current now, whether or not the hours were reread.
    m_history->setHours(m_stripHours, now);
}

void StationCardView::redrawForecast(const StationBoard &board, int station, BoardTheme theme)
{
    // When it was issued and how old it is, its validity, the periods in
    // force and to come; then the forecast as written and its next hours.
    const StationCard &model = board.card(station);
    const QDateTime now = board.nowUtc().toUTC();
    const ForecastAge age = board.forecastAge(station);
    QList<StationCardText::PeriodLine> periods;
    // Only a valid forecast gets its head and periods; otherwise the reason takes the line and the
    // periods stay empty, which hides them.
    if (model.forecast && model.forecast->valid) {
        m_forecast->setText(StationCardText::forecastHead(*model.forecast, age, now));
        periods = StationCardText::forecastPeriods(*model.forecast, age, now);
    } else {
        m_forecast->setText(StationCardText::noForecast(model));
    }
    setPeriods(periods);
    setSheet(m_forecast, BoardLook::styleSheet(BoardLook::forecastAge(age, theme), false));
    // The groups as written are shown whenever there are any, even for a forecast that is not
    // valid.
    const bool written = model.forecast && !model.forecast->groups.isEmpty();
    m_forecastRaw->setText(written ? StationCardText::forecastGroups(model.forecast->groups) : QString());
    m_forecastRaw->setVisible(written);

    const QDateTime hour(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
    // At 14:37 the line starts at 11:00 and covers 27 hours, to 14:00 the next day.
    const QDateTime lineStart = hour.addSecs(-3600LL * PastHoursOnTheLine);
    const int lineHours = PastHoursOnTheLine + 24;
    const bool usable = model.forecast && model.forecast->valid && age != ForecastAge::Expired;
    // Without a forecast the line would be a grey band saying nothing.
    m_forecastLine->setVisible(usable);
    m_forecastLineCaption->setVisible(usable);
    // An unusable forecast still gets a full list of None states of the same length, though the
    // line is hidden.
    m_forecastLine->setHours(usable ? tafHourStates(*model.forecast, lineStart, lineHours)
                                    : QList<ColourState>(lineHours, ColourState::None),
                             lineStart, now);
}

void StationCardView::setPeriods(const QList<StationCardText::PeriodLine> &periods)
{
    // An unchanged list leaves the labels untouched.
    if (periods == m_periods)
        return;
    m_periods = periods;
    // Labels are kept and reused: the periods change a few times a day.
    while (m_periodLabels.size() < periods.size()) {
        const int row = int(m_periodLabels.size());
        QLabel *when = plainLabel(m_forecastPeriods, "periodWhen");
        QLabel *what = plainLabel(m_forecastPeriods, "periodText", true);
        when->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_periodGrid->addWidget(when, row, 0);
        m_periodGrid->addWidget(what, row, 1);
        m_periodLabels.append(std::pair{when, what});
    }
    // Labels past the list's end are emptied and hidden.
    for (qsizetype i = 0; i < m_periodLabels.size(); ++i) {
        const bool shown = i < periods.size();
        auto [when, what] = m_periodLabels[i];
        // The dash follows only a non-empty when, so temperature lines show their text alone.
        when->setText(shown && !periods[i].when.isEmpty() ? periods[i].when + u" —"_s : QString());
        what->setText(shown ? periods[i].what : QString());
        when->setVisible(shown);
        what->setVisible(shown);
    }
    m_forecastPeriods->setVisible(!periods.isEmpty());
}

void StationCardView::redrawObservation(const StationBoard &board, int station, BoardTheme theme)
{
    const StationCard &model = board.card(station);
    // With no observation every fact shows "—", the badges are painted empty and the reported
    // colour is cleared; the early return skips the rest.
    if (!model.observation) {
        for (QLabel *l : {m_observed, m_visibility, m_clouds, m_wind, m_temperature, m_weather, m_reading, m_trend})
            l->setText(u"—"_s);
        m_raw->setText(u"—"_s);
        paintBadge(m_state, QString(), Ink());
        paintBadge(m_category, QString(), Ink());
        m_reportedColour->clear();
        return;
    }
    const BoardObservation &o = *model.observation;
    const ObservationFacts &f = model.facts;
    m_observed->setText(StationCardText::observed(o));
    // The card's badges read as the summary's: pale for a report no longer current.
    const SummaryRow row = BoardSummary::row(board, station);
    const bool dim = row.badges == BadgeStyle::Dimmed;
    const Ink state = BoardLook::stateBadge(f.colourState, theme);
    const Ink category = BoardLook::categoryBadge(f.flightCategory, theme);
    paintBadge(m_state, colourStateName(f.colourState), dim ? BoardLook::dimmed(state, theme) : state, row.stateTip);
    paintBadge(m_category, flightCategoryName(f.flightCategory), dim ? BoardLook::dimmed(category, theme) : category,
               row.categoryTip);
    // The reported colour shows only when the report gives one, cut like the other groups.
    m_reportedColour->setText(f.reportedColour.isEmpty() ? QString() : u"annoncé : "_s + BoardSummary::cutLongGroups(f.reportedColour));
    m_visibility->setText(StationCardText::visibility(o.reportLine, f));
    m_clouds->setText(StationCardText::clouds(o.reportLine, f));
    m_wind->setText(StationCardText::wind(f.wind));
    m_temperature->setText(StationCardText::temperature(f));
    m_weather->setText(StationCardText::weather(f));
    m_reading->setText(StationCardText::reading(o.reportLine));
    m_trend->setText(StationCardText::trend(o.reportLine, f));
    m_raw->setText(StationCardText::reportGroups(o.reportLine, f.unreadGroups));
    // The tip is empty when every group was read.
    setTip(m_raw, StationCardText::unreadTip(f.unreadGroups));
}
