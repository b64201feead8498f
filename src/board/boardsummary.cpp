/*
 * Turns a StationBoard into summary rows and text. row reads one station's card and freshness into
 * a SummaryRow: state, category, visibility, ceiling, trend from the report's trend groups, and
 * the worst forecast state within the alert window. rows builds one row per station and
 * stable-sorts them by tier, state, then forecast state; lines flattens each row into one text
 * line. legend explains the badges, and cutLongGroups shortens overlong words.
 */
#include "boardsummary.h"

#include "numberreading.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace BoardSummary {

namespace {

// Worst first; no state at all after every state.
int order(ColourState state)
{
    // 100 places None after any state whose rank is below it.
    return state == ColourState::None ? 100 : colourStateRank(state);
}

bool isStale(Freshness freshness)
{
    // Old and Mute count as stale; None and Unpublished do not.
    return freshness == Freshness::Old || freshness == Freshness::Mute;
}

// Current reports first, then the stale ones, then none, never published last.
int tier(const SummaryRow &r)
{
    switch (r.freshness) {
    case Freshness::Current: return 0;
    case Freshness::Old:
    // Stale rows with dimmed badges, which row sets only when there is an observation, come before
    // stale rows without one, which share tier 2 with None.
    case Freshness::Mute: return r.badges == BadgeStyle::Dimmed ? 1 : 2;
    case Freshness::None: return 2;
    case Freshness::Unpublished: return 3;
    }
    // Fallback for a value outside the enum's listed cases.
    return 2;
}

QString staleNote(Freshness freshness, bool fileMissing)
{
    // A missing file takes precedence over the old and mute wording.
    if (fileMissing)
        return u"Le fichier de la station a disparu : ce dernier rapport ne dit plus le temps actuel."_s;
    if (freshness == Freshness::Mute)
        return u"Station muette (plus de %1 h sans rapport) : ce dernier rapport ne dit plus le temps actuel."_s.arg(
            StationBoard::MuteAfterHours);
    return u"Rapport ancien (plus de %1 min) : le temps a pu changer depuis."_s.arg(StationBoard::OldAfterMinutes);
}

// The worst state forecast ahead, or why there is none to say.
void comingOf(const StationBoard &board, int station, const QDateTime &now, const QDateTime &horizon, SummaryRow &r)
{
    const StationCard &c = board.card(station);
    r.comingText = u"—"_s;
    // There are three cases with no forecast: a failed request, one still pending, or a server
    // that has none.
    if (!c.forecast) {
        // Not asked yet, or asked and not come: "—" would say there is none.
        if (!c.noForecast && !c.forecastFailure.isEmpty()) {
            r.comingText = u"prévision indisponible"_s;
            r.comingTip = u"La dernière demande de prévision a échoué (%1) ; elle sera refaite."_s.arg(c.forecastFailure);
        } else if (!c.noForecast) {
            r.comingText = u"prévision en attente"_s;
            r.comingTip = u"La prévision de la station n'a pas encore été reçue."_s;
        } else {
            r.comingTip = u"Le serveur n'a pas de prévision pour cette station."_s;
        }
        return;
    }
    if (!c.forecast->valid) {
        r.comingTip = u"La prévision de la station n'a pas pu être lue."_s;
        return;
    }
    // An expired forecast gives no state, only the reason.
    if (board.forecastAge(station) == ForecastAge::Expired) {
        r.comingTip = u"La prévision de la station est périmée."_s;
        return;
    }
    r.coming = tafWorstStateBetween(*c.forecast, now, horizon);
    if (r.coming == ColourState::None) {
        r.comingTip = u"La prévision ne donne pas de visibilité pour les %1 prochaines heures."_s.arg(
            StationBoard::ForecastAlertHours);
        return;
    }
    r.comingUtc = firstMomentOf(*c.forecast, r.coming, now, horizon);
    // When no first moment is found, the hour shown is now's.
    const QDateTime at = r.comingUtc.isValid() ? r.comingUtc.toUTC() : now;
    r.comingText = u"%1 à %2"_s.arg(colourStateName(r.coming), hourText(at.time().hour()));
    r.comingTip = u"Pire état prévu dans les %1 prochaines heures, à partir de %2 UTC.\n"_s.arg(
                      StationBoard::ForecastAlertHours)
                      .arg(hourText(at.time().hour()))
        + colourStateMeaning(r.coming);
    // "RED" observed beside "AMB à 17 h": the forecast is kinder than the sky.
    if (r.freshness == Freshness::Current && isWorse(r.state, r.coming))
        r.comingNote = u"observation pire que la prévision"_s;
}

bool isTrendKeyword(const QString &group)
{
    // Each of these keywords opens a new trend section in trendOf.
    return group == u"BECMG" || group == u"TEMPO" || group == u"NOSIG";
}

} // namespace

QString visibilityText(const std::optional<int> &metres)
{
    if (!metres)
        return u"—"_s;
    // 9999 is the report's value for ten kilometres or more.
    if (*metres >= 9999)
        return u"10 km ou plus"_s;
    if (*metres < 1000)
        return u"%1 m"_s.arg(*metres);
    // Tenths are cut, not rounded: 2350 gives "2,3 km".
    if (*metres < 5000)
        return u"%1,%2 km"_s.arg(*metres / 1000).arg((*metres % 1000) / 100);
    // From 5000 up only whole kilometres show: 7800 gives "7 km".
    return u"%1 km"_s.arg(*metres / 1000);
}

PeriodTime periodTime(const TafPeriod &period, const QDateTime &nowUtc)
{
    // An end equal to now counts as finished; an invalid bound leaves that side open.
    if (period.toUtc.isValid() && period.toUtc <= nowUtc)
        return PeriodTime::Finished;
    if (period.fromUtc.isValid() && period.fromUtc > nowUtc)
        return PeriodTime::Coming;
    return PeriodTime::Current;
}

QString periodTimeText(const TafPeriod &period, const QDateTime &nowUtc)
{
    switch (periodTime(period, nowUtc)) {
    case PeriodTime::Finished: return QString();
    case PeriodTime::Current: return u"en cours"_s;
    case PeriodTime::Coming: break;
    }
    // Rounds up to whole minutes, so 61 s gives 2 min; 120 min gives "dans 2 h", and 90 min goes
    // to hourText(1, 30).
    const qint64 minutes = (nowUtc.secsTo(period.fromUtc) + 59) / 60;
    if (minutes < 60)
        return u"dans %1 min"_s.arg(minutes);
    if (minutes % 60 == 0)
        return u"dans %1 h"_s.arg(minutes / 60);
    return u"dans %1"_s.arg(hourText(int(minutes / 60), int(minutes % 60)));
}

TrendDirection trendOf(const QString &reportLine, const ObservationFacts &facts)
{
    // FM, TL or AT followed by four digits only sets a time; such groups are left out of a
    // section.
    static const QRegularExpression timeGroup(u"^(FM|TL|AT)\\d{4}$"_s);
    QStringList groups;
    for (QString g : reportLine.split(u' ', Qt::SkipEmptyParts)) {
        // Strips every trailing "=", so "NOSIG=" still reads as a keyword.
        while (g.endsWith(u'='))  // "NOSIG=" ends a bulletin's report
            g.chop(1);
        if (!g.isEmpty())
            groups.append(g);
    }
    // Nothing after RMK is a trend.
    const qsizetype remarks = groups.indexOf(u"RMK"_s);
    if (remarks >= 0)
        groups.resize(remarks);
    qsizetype i = 0;
    while (i < groups.size() && !isTrendKeyword(groups[i]))
        ++i;
    // A report with no trend keyword has no trend at all.
    if (i == groups.size())
        return TrendDirection::None;
    const ColourState now = facts.colourState;
    // Once there is a keyword, the trend starts as Steady, even for NOSIG alone.
    TrendDirection direction = TrendDirection::Steady;
    while (i < groups.size()) {
        const QString keyword = groups[i++];
        QStringList own;
        while (i < groups.size() && !isTrendKeyword(groups[i])) {
            const QString &g = groups[i++];
            if (!timeGroup.match(g).hasMatch())
                own.append(g);
        }
        // NOSIG, a keyword with no groups of its own, and a report with no state all leave the
        // direction as it is.
        if (keyword == u"NOSIG" || own.isEmpty() || now == ColourState::None)
            continue;
        // What the group leaves unsaid stays as the report has it.
        const ObservationFacts f = conditionFacts(own);
        // Visibility comes from the section when it gives one, else from the report; the cloud
        // base comes from the section only when it gives clouds.
        const std::optional<int> visibility = f.visibilityMetres ? f.visibilityMetres : facts.visibilityMetres;
        const std::optional<int> base = givesClouds(own) ? f.cloudBaseFeet : facts.cloudBaseFeet;
        const ColourState then = colourStateOf(visibility, base);
        if (then == ColourState::None)
            continue;
        // The first worse section returns at once, so Worse outranks any Better.
        if (isWorse(then, now))
            return TrendDirection::Worse;
        // Better holds unless a later section is worse.
        if (isWorse(now, then))
            direction = TrendDirection::Better;
    }
    return direction;
}

QString arrow(TrendDirection trend)
{
    switch (trend) {
    case TrendDirection::None: return QString();
    case TrendDirection::Better: return u"↗"_s;
    case TrendDirection::Steady: return u"→"_s;
    case TrendDirection::Worse: return u"↘"_s;
    }
    return QString();
}

QString trendWords(TrendDirection trend)
{
    switch (trend) {
    case TrendDirection::None: return QString();
    case TrendDirection::Better: return u"s'améliore"_s;
    case TrendDirection::Steady: return u"stable"_s;
    case TrendDirection::Worse: return u"se dégrade"_s;
    }
    return QString();
}

QString comingHeader()
{
    return u"Pire prévu, 6 prochaines heures (UTC)"_s;
}

SummaryRow row(const StationBoard &board, int station)
{
    // One moment is used for every check in this row.
    const QDateTime now = board.nowUtc().toUTC();
    const QDateTime horizon = now.addSecs(3600LL * StationBoard::ForecastAlertHours);
    const StationCard &c = board.card(station);
    SummaryRow r;
    r.station = station;
    // The number is 1-based and follows board order, which the Alt+1 to Alt+9 keys in the legend
    // use.
    r.number = station + 1;
    r.code = c.code;
    r.name = c.name;
    r.freshness = board.freshness(station);
    r.age = board.ageText(station);
    // With no age, or an unpublished station, the freshness word takes its place.
    if (r.age.isEmpty() || r.freshness == Freshness::Unpublished)
        r.age = StationBoard::freshnessText(r.freshness);
    if (c.observation) {
        r.state = c.facts.colourState;
        r.category = c.facts.flightCategory;
        r.visibility = visibilityText(c.facts.visibilityMetres);
        r.ceiling = c.facts.ceilingFeet ? NumberReading::frenchGrouped(*c.facts.ceilingFeet) + u" ft"_s : u"aucun"_s;
        r.trend = trendOf(c.observation->reportLine, c.facts);
    } else {
        // Without an observation the state and category keep SummaryRow's defaults.
        r.visibility = r.ceiling = u"—"_s;
    }
    r.stateTip = colourStateMeaning(r.state);
    r.categoryTip = flightCategoryMeaning(r.category);
    // The stale note is added only to tips that have text.
    if (c.observation && isStale(r.freshness)) {
        r.badges = BadgeStyle::Dimmed;
        r.staleWord = StationBoard::freshnessText(r.freshness);
        const QString stale = staleNote(r.freshness, c.fileMissing);
        for (QString *tip : {&r.stateTip, &r.categoryTip}) {
            if (!tip->isEmpty())
                *tip += u'\n' + stale;
        }
    }
    comingOf(board, station, now, horizon, r);
    return r;
}

QList<SummaryRow> rows(const StationBoard &board)
{
    QList<SummaryRow> out;
    for (int station = 0; station < board.count(); ++station)
        out.append(row(board, station));
    // stable_sort keeps board order among rows that tie on all three keys.
    std::stable_sort(out.begin(), out.end(), [](const SummaryRow &a, const SummaryRow &b) {
        if (tier(a) != tier(b))
            return tier(a) < tier(b);
        if (order(a.state) != order(b.state))
            return order(a.state) < order(b.state);
        return order(a.coming) < order(b.coming);
    });
    return out;
}

QStringList legend()
{
    QStringList out{u"États (visibilité et base de la plus basse couche SCT, BKN, OVC ou VV) :"_s};
    for (ColourState s : {ColourState::Blu, ColourState::Wht, ColourState::Grn, ColourState::Ylo1, ColourState::Ylo2,
                          ColourState::Amb, ColourState::Red})
        out.append(u"  "_s + colourStateMeaning(s));
    out.append(QString());
    out.append(u"Catégories de vol (visibilité et plafond, première couche BKN, OVC ou VV) :"_s);
    for (FlightCategory c : {FlightCategory::Vfr, FlightCategory::Mvfr, FlightCategory::Ifr, FlightCategory::Lifr})
        out.append(u"  "_s + flightCategoryMeaning(c));
    out.append(QString());
    out.append(u"Badges pâles et encadrés, suivis de « ancien » ou « muet » : le dernier rapport a plus de %1 min "
               "(ancien) ou de %2 h (muet), ou le fichier de la station a disparu ; l'état n'est plus sûr, et la "
               "station passe après celles dont le rapport est à jour."_s.arg(StationBoard::OldAfterMinutes)
                   .arg(StationBoard::MuteAfterHours));
    out.append(comingHeader() + u" : le pire état de la prévision dans les %1 heures qui viennent, et l'heure UTC "
                                "où il commence ; « observation pire que la prévision » quand le rapport de "
                                "maintenant est pire que chacune de ces heures ; « prévision en attente » : pas "
                                "encore reçue ; « prévision indisponible » : sa demande a échoué ; « — » : pas "
                                "de prévision."_s.arg(StationBoard::ForecastAlertHours));
    out.append(u"Tendance : ce que disent les groupes BECMG, TEMPO ou NOSIG du rapport."_s);
    out.append(u"Touches : Alt+1 à Alt+9 montrent la station de ce numéro (l'ordre du tableau, qui ne change pas "
               "avec le temps) ; flèches et Entrée dans le résumé ; F1 cette légende ; Échap ferme."_s);
    // French keeps a quotation mark with its words, and a number with its unit.
    static const QRegularExpression numberAndUnit(u"(\\d) (min|h)\\b"_s);
    for (QString &line : out)
        line.replace(u"« "_s, u"«\u00A0"_s).replace(u" »"_s, u"\u00A0»"_s).replace(numberAndUnit, u"\\1\u00A0\\2"_s);
    return out;
}

QStringList lines(const QList<SummaryRow> &rows)
{
    QStringList out;
    for (const SummaryRow &r : rows) {
        QStringList parts{r.code + u' ' + r.name};
        if (r.state != ColourState::None)
            parts.append(colourStateName(r.state));
        if (r.category != FlightCategory::None)
            parts.append(flightCategoryName(r.category));
        if (!r.staleWord.isEmpty())
            parts.append(r.staleWord);
        parts.append(r.age);
        // Visibility and ceiling are left out when there is no state and no visibility.
        if (r.state != ColourState::None || r.visibility != u"—") {
            parts.append(u"visibilité "_s + r.visibility);
            parts.append(u"plafond "_s + r.ceiling);
        }
        if (r.trend != TrendDirection::None)
            parts.append(u"tendance "_s + arrow(r.trend));
        if (r.coming != ColourState::None)
            parts.append(u"prévu "_s + r.comingText);
        if (!r.comingNote.isEmpty())
            parts.append(r.comingNote);
        out.append(parts.join(u" · "_s));
    }
    return out;
}

QString cutLongGroups(QStringView text, qsizetype limit)
{
    QString out;
    // Reserves up to 64K characters; larger texts grow as they are appended.
    out.reserve(qMin(text.size(), qsizetype(64 * 1024)));
    qsizetype run = 0;  // characters of the group under way
    bool cut = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Whitespace ends a group and is always kept, which clears the cut.
        if (c.isSpace()) {
            run = 0;
            cut = false;
            out.append(c);
            continue;
        }
        // The rest of a cut group is dropped.
        if (cut)
            continue;
        // A pair of surrogates is one character: never split between them.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        // With limit 3, "ABCDE" becomes "ABC…"; a surrogate pair counts as one character.
        if (run == limit) {
            out.append(u'…');
            cut = true;
            // Skips the pair's low half too, so no lone surrogate is left behind.
            if (pair)
                ++i;
            continue;
        }
        out.append(c);
        if (pair)
            out.append(text[++i]);
        ++run;
    }
    return out;
}

} // namespace BoardSummary
