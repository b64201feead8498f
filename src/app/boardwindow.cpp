#include "boardwindow.h"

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
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int MinuteMs = 60 * 1000;

QLabel *plainLabel(QWidget *parent, const char *name, bool wrap = false)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString optionalNumber(const std::optional<int> &value, const QString &unit)
{
    return value ? QString::number(*value) + unit : u"—"_s;
}

QString utcText(const QDateTime &when)
{
    return when.isValid() ? when.toUTC().toString(u"dd/MM/yyyy HH:mm"_s) + u" UTC"_s : u"—"_s;
}

// Nancy's clocks at that UTC instant.
QString nancyText(const QDateTime &utc)
{
    const QDateTime u = utc.toUTC();
    const LegalTime::Moment local = LegalTime::parisFromUtc({u.date(), u.time().hour(), u.time().minute()});
    return u"%1 %2:%3 à Nancy"_s.arg(local.date.toString(u"dd/MM/yyyy"_s))
        .arg(local.hour, 2, 10, QChar(u'0'))
        .arg(local.minute, 2, 10, QChar(u'0'));
}

void paintBadge(QLabel *badge, const QString &text, const QColor &colour)
{
    badge->setText(text.isEmpty() ? u"—"_s : text);
    if (text.isEmpty()) {
        badge->setStyleSheet(QString());
        return;
    }
    const QColor ink = colour.lightness() > 140 ? QColor(Qt::black) : QColor(Qt::white);
    badge->setStyleSheet(u"QLabel { background-color: %1; color: %2; border: 1px solid #555;"
                         " border-radius: 3px; padding: 1px 6px; font-weight: bold; }"_s
                             .arg(colour.name(), ink.name()));
}

} // namespace

BoardWindow::BoardWindow(StationBoard *board, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_board(board)
{
    setObjectName(u"BoardWindow"_s);
    setWindowTitle(u"Tableau des stations"_s);

    // The cards scroll when the screen is shorter than they are.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"scroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setObjectName(u"content"_s);
    auto *column = new QVBoxLayout(content);
    m_column = column;
    for (int station = 0; station < m_board->count(); ++station) {
        m_cards.append(makeCard(station));
        column->addWidget(m_cards.last().box);
    }
    auto *alertsBox = new QGroupBox(u"Alertes"_s, content);
    alertsBox->setObjectName(u"alertsBox"_s);
    auto *alertsLayout = new QVBoxLayout(alertsBox);
    m_alerts = plainLabel(alertsBox, "alerts", true);
    alertsLayout->addWidget(m_alerts);
    column->addWidget(alertsBox);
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
    scroll->setWidget(content);
    outer->addWidget(scroll);
    m_content = content;

    m_minute = new QTimer(this);
    m_minute->setInterval(MinuteMs);
    connect(m_minute, &QTimer::timeout, m_board, &StationBoard::refresh);
    m_minute->start();
    connect(m_board, &StationBoard::stationsChanged, this, &BoardWindow::remakeCards);
    connect(m_board, &StationBoard::changed, this, &BoardWindow::redraw);

    redraw();
    fitHeight();
}

BoardWindow::Card BoardWindow::makeCard(int station)
{
    Card c;
    const StationCard &model = m_board->card(station);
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
    c.exportButton->setEnabled(false);
    connect(c.exportButton, &QPushButton::clicked, this, [this, station] { exportStation(station); });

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
    add(u"48 h :"_s, c.history);
    grid->addWidget(c.exportButton, row++, 1, Qt::AlignRight);
    return c;
}

void BoardWindow::remakeCards()
{
    // A station added, moved or taken away: every card is made again in the
    // board's order, before the alerts.
    for (const Card &c : std::as_const(m_cards))
        delete c.box;
    m_cards.clear();
    for (int station = 0; station < m_board->count(); ++station) {
        m_cards.append(makeCard(station));
        m_column->insertWidget(station, m_cards.last().box);
    }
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
    for (int station = 0; station < m_cards.size(); ++station)
        redrawCard(station);
    const QStringList &alerts = m_board->recentAlerts();
    m_alerts->setText(alerts.isEmpty() ? u"Aucune alerte."_s : alerts.join(u'\n'));
}

void BoardWindow::setHistory(ObservationStore *store)
{
    m_store = store;
    m_checkButton->setEnabled(m_store != nullptr);
    redraw();
}

void BoardWindow::exportStation(int station)
{
    if (!m_store || m_export)
        return;
    const QString code = m_board->card(station).code;
    const QString suggested = u"%1-observations.csv"_s.arg(code);
    const QString path = chooseFile ? chooseFile(suggested)
                                    : QFileDialog::getSaveFileName(this, u"Exporter les observations de %1"_s.arg(code),
                                                                   suggested, u"CSV (*.csv)"_s);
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
    const Card &c = m_cards[station];
    const StationCard &model = m_board->card(station);
    c.exportButton->setEnabled(m_store != nullptr && !m_export);
    if (m_store) {
        const QDateTime now = m_board->nowUtc();
        QList<std::pair<QDateTime, QString>> kept;
        for (const StoredObservation &o : m_store->since(model.code, now.addSecs(-3600LL * HistoryStrip::Hours)))
            kept.append({o.observedUtc, o.report});
        c.history->setHours(HistoryStrip::hours(kept, now));
    } else {
        c.history->setHours(HistoryStrip::hours({}, m_board->nowUtc()));
    }
    const ObservationFacts &f = model.facts;
    const Freshness freshness = m_board->freshness(station);

    // An alert not yet seen marks the card's title until the board is looked at.
    c.box->setTitle(u"%1 — %2%3"_s.arg(model.code, model.name, model.marked ? u"  ● alerte"_s : QString()));

    // The forecast: when it was issued and how old it is, its validity, its periods.
    if (model.forecast && model.forecast->valid) {
        const TafForecast &f = *model.forecast;
        const QDateTime now = m_board->nowUtc();
        QString head = u"émise le %1 UTC (%2)"_s.arg(f.issuedUtc.toString(u"dd/MM HH:mm"_s),
                                                    ::ageText(f.issuedUtc.secsTo(now)));
        if (f.amended)
            head += u", amendée"_s;
        if (f.nil)
            head += u" : pas de prévision (NIL)"_s;
        else if (f.cancelled)
            head += u" : annulée"_s;
        else
            head += u", valable du %1 au %2 UTC"_s.arg(f.validFromUtc.toString(u"dd/MM HH'h'"_s),
                                                      f.validToUtc.toString(u"dd/MM HH'h'"_s));
        c.forecast->setText(head);
        QStringList lines;
        for (const TafPeriod &p : f.periods)
            lines.append(p.text);
        lines.append(f.temperatures);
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
    // The forecast as written, the groups no rule read underlined.
    if (model.forecast && !model.forecast->groups.isEmpty()) {
        QStringList written;
        for (const TafGroup &g : model.forecast->groups) {
            const QString escaped = g.text.toHtmlEscaped();
            written.append(g.read ? escaped : u"<u style=\"color:#a00000\">"_s + escaped + u"</u>"_s);
        }
        c.forecastRaw->setText(u"<span style=\"font-family: monospace\">"_s + written.join(u' ') + u"</span>"_s);
        c.forecastRaw->setVisible(true);
    } else {
        c.forecastRaw->clear();
        c.forecastRaw->setVisible(false);
    }
    c.forecastLine->setStates(m_board->forecastLine(station), m_board->nowUtc().toUTC().time().hour());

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
    c.age->setText(age);
    c.age->setStyleSheet(freshness == Freshness::Old    ? u"QLabel { color: #a05000; font-weight: bold; }"_s
                         : freshness == Freshness::Mute ? u"QLabel { color: #c00000; font-weight: bold; }"_s
                                                        : QString());

    if (!model.observation) {
        for (QLabel *l : {c.observed, c.visibility, c.clouds, c.wind, c.temperature, c.weather, c.reading, c.trend})
            l->setText(u"—"_s);
        c.raw->setText(u"—"_s);
        paintBadge(c.state, QString(), QColor());
        paintBadge(c.category, QString(), QColor());
        c.reportedColour->clear();
        return;
    }

    const BoardObservation &o = *model.observation;
    const QString dateLineNote = StationBoard::dateLineNote(o);
    c.observed->setText((o.observedUtc.isValid() ? utcText(o.observedUtc) + u", "_s + nancyText(o.observedUtc)
                                                 : u"heure inconnue"_s)
                        + (dateLineNote.isEmpty() ? QString() : u" — "_s + dateLineNote));
    const QString state = colourStateName(f.colourState);
    const QString category = flightCategoryName(f.flightCategory);
    paintBadge(c.state, state, colourOfState(state));
    paintBadge(c.category, category, colourOfCategory(category));
    c.reportedColour->setText(f.reportedColour.isEmpty() ? QString() : u"annoncé : "_s + f.reportedColour);

    c.visibility->setText(f.visibilityMetres
                              ? u"%1 m (%2 ft)"_s.arg(*f.visibilityMetres).arg(qRound(*f.visibilityMetres / 0.3048))
                              : u"—"_s);
    const auto feetAndMetres = [](const std::optional<int> &feet) {
        return feet ? u"%1 ft (%2 m)"_s.arg(*feet).arg(feetToMetres(*feet)) : u"—"_s;
    };
    c.clouds->setText(u"base "_s + feetAndMetres(f.cloudBaseFeet) + u", plafond "_s + feetAndMetres(f.ceilingFeet));

    QString wind = u"—"_s;
    if (f.wind.speedKt == 0) {
        wind = u"calme"_s;
    } else if (f.wind.speedKt) {
        wind = f.wind.variable ? u"variable"_s
            : f.wind.direction ? QString::number(*f.wind.direction) + u"°"_s
                               : QString();
        wind += u" %1 kt (%2 km/h)"_s.arg(*f.wind.speedKt).arg(knotsToKmh(*f.wind.speedKt));
        if (f.wind.gustKt)
            wind += u", rafales %1 kt (%2 km/h)"_s.arg(*f.wind.gustKt).arg(knotsToKmh(*f.wind.gustKt));
        if (f.wind.sectorFrom && f.wind.sectorTo)
            wind += u", variable de %1° à %2°"_s.arg(*f.wind.sectorFrom).arg(*f.wind.sectorTo);
    }
    c.wind->setText(wind.trimmed());
    c.temperature->setText(optionalNumber(f.temperature, u" °C"_s) + u", point de rosée "_s
                           + optionalNumber(f.dewPoint, u" °C"_s) + u", QNH "_s
                           + optionalNumber(f.qnhHpa, u" hPa"_s));
    QStringList weather;
    for (const QString &code : f.presentWeather)
        weather.append(FrenchReading::weather(code));
    c.weather->setText(weather.isEmpty() ? u"—"_s : weather.join(u", "_s));
    const QString reading = bodyReading(o.reportLine);
    c.reading->setText(reading.isEmpty() ? u"—"_s : reading);
    c.trend->setText(f.trend.isEmpty() ? u"—"_s : f.trend);

    QStringList groups;
    const QStringList unread = f.unreadGroups;
    for (const QString &g : o.reportLine.split(u' ', Qt::SkipEmptyParts)) {
        QString escaped = g.toHtmlEscaped();
        QString bare = g;
        while (bare.endsWith(u'='))
            bare.chop(1);
        if (unread.contains(bare))
            escaped = u"<u style=\"color:#a00000\">"_s + escaped + u"</u>"_s;
        groups.append(escaped);
    }
    c.raw->setText(u"<span style=\"font-family: monospace\">"_s + groups.join(u' ') + u"</span>"_s);
    c.raw->setToolTip(unread.isEmpty() ? QString()
                                       : PlainText::forToolTip({u"Groupes non lus : "_s + unread.join(u' ')}));
}

void BoardWindow::fitHeight()
{
    // As tall as the cards need, up to most of the screen; past that they scroll.
    const int width = qMax(this->width(), 560);
    int needed = m_content->layout()->totalHeightForWidth(width);
    if (needed <= 0)
        needed = m_content->sizeHint().height();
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
    if (event->type() == QEvent::FontChange && !isVisible())
        QMetaObject::invokeMethod(this, &BoardWindow::fitHeight, Qt::QueuedConnection);
    // Looked at: the marks of the alerts go.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_board->acknowledge();
}

QColor BoardWindow::colourOfState(const QString &state)
{
    if (state == u"BLU") return QColor(0x1f, 0x5f, 0xd0);
    if (state == u"WHT") return QColor(0xf4, 0xf4, 0xf4);
    if (state == u"GRN") return QColor(0x1e, 0x9e, 0x3a);
    if (state == u"YLO1" || state == u"YLO2") return QColor(0xf2, 0xd0, 0x24);
    if (state == u"AMB") return QColor(0xf0, 0x8a, 0x00);
    if (state == u"RED") return QColor(0xd0, 0x10, 0x10);
    return QColor();
}

QColor BoardWindow::colourOfCategory(const QString &category)
{
    if (category == u"VFR") return QColor(0x1e, 0x9e, 0x3a);
    if (category == u"MVFR") return QColor(0x1f, 0x5f, 0xd0);
    if (category == u"IFR") return QColor(0xd0, 0x10, 0x10);
    if (category == u"LIFR") return QColor(0xc0, 0x20, 0xc0);
    return QColor();
}
