#include "stationcardtext.h"

#include "boardsummary.h"
#include "frenchreading.h"
#include "legaltime.h"
#include "plaintext.h"

using namespace Qt::Literals::StringLiterals;

namespace StationCardText {

namespace {

const QChar Nbsp(0x00a0);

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

// "12/12 14 h".
QString dayAndHour(const QDateTime &utc)
{
    return utc.toString(u"dd/MM"_s) + u' ' + hourText(utc.time().hour());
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

QString feetAndMetres(const std::optional<int> &feet)
{
    return feet ? u"%1%3ft (%2%3m)"_s.arg(*feet).arg(feetToMetres(*feet)).arg(Nbsp) : u"—"_s;
}

QString monospace(const QStringList &escapedGroups)
{
    return u"<span style=\"font-family: monospace\">"_s + escapedGroups.join(u' ') + u"</span>"_s;
}

} // namespace

QString observed(const BoardObservation &o)
{
    const QString dateLineNote = StationBoard::dateLineNote(o);
    return (o.observedUtc.isValid() ? utcText(o.observedUtc) + u", "_s + nancyText(o.observedUtc)
                                    : u"heure inconnue"_s)
        + (dateLineNote.isEmpty() ? QString() : u" — "_s + dateLineNote) + (o.corrected ? u" — corrigé"_s : QString());
}

QString lastFetch(const std::optional<FetchOutcome> &outcome)
{
    if (!outcome)
        return u"pas encore"_s;
    return utcText(outcome->whenUtc) + (outcome->succeeded ? u", réussi"_s : u", échec : "_s + outcome->reason);
}

QString age(const StationBoard &board, int station)
{
    const Freshness freshness = board.freshness(station);
    const QString age = board.ageText(station);
    if (freshness == Freshness::Old || freshness == Freshness::Mute)
        return age.isEmpty() ? StationBoard::freshnessText(freshness)
                             : age + u" — "_s + StationBoard::freshnessText(freshness);
    if (freshness == Freshness::Unpublished)
        return StationBoard::freshnessText(freshness);
    return age;
}

QString forecastHead(const TafForecast &t, ForecastAge age, const QDateTime &nowUtc)
{
    QString head = u"émise %1 UTC (%2)"_s.arg(dayHour(t.issuedUtc, true), ::ageText(t.issuedUtc.secsTo(nowUtc)));
    if (t.amended)
        head += u", amendée"_s;
    if (t.nil)
        head += u" : pas de prévision (NIL)"_s;
    else if (t.cancelled)
        head += u" : annulée"_s;
    else
        head += u", valable du %1 au %2 UTC"_s.arg(dayAndHour(t.validFromUtc), dayAndHour(t.validToUtc));
    if (age == ForecastAge::Expired)
        head += u" — périmée"_s;
    else if (age == ForecastAge::Old)
        head += u" — ancienne"_s;
    return head;
}

QStringList forecastPeriods(const TafForecast &t, ForecastAge age, const QDateTime &nowUtc)
{
    QStringList lines;
    if (age == ForecastAge::Expired)
        return lines;
    for (const TafPeriod &p : t.periods) {
        const QString when = BoardSummary::periodTimeText(p, nowUtc);
        if (!when.isEmpty())
            lines.append(when + u" — "_s + p.text);
    }
    lines.append(t.temperatures);
    return lines;
}

QString noForecast(const StationCard &card)
{
    if (card.noForecast)
        return u"pas de prévision"_s;
    if (card.forecast && !card.forecast->unreadable.isEmpty())
        return BoardSummary::cutLongGroups(card.forecast->unreadable);
    return card.forecast ? u"prévision illisible"_s : u"—"_s;
}

QString forecastGroups(const QList<TafGroup> &all)
{
    QStringList written;
    for (qsizetype i = 0; i < all.size() && i < ShownGroups; ++i) {
        const QString escaped = BoardSummary::cutLongGroups(all[i].text).toHtmlEscaped();
        written.append(all[i].read ? escaped : u"<u>"_s + escaped + u"</u>"_s);
    }
    if (all.size() > ShownGroups)
        written.append(u"… (%1 groupes de plus)"_s.arg(all.size() - ShownGroups));
    return monospace(written);
}

QString visibility(const ObservationFacts &f)
{
    return f.visibilityMetres
        ? u"%1%3m (%2%3ft)"_s.arg(*f.visibilityMetres).arg(qRound(*f.visibilityMetres / 0.3048)).arg(Nbsp)
        : u"—"_s;
}

QString clouds(const ObservationFacts &f)
{
    return u"base "_s + feetAndMetres(f.cloudBaseFeet) + u", plafond "_s + feetAndMetres(f.ceilingFeet);
}

QString wind(const WindFacts &w)
{
    if (w.speedKt == 0)
        return u"calme"_s;
    if (!w.speedKt)
        return u"—"_s;
    QString text = w.variable ? u"variable"_s : w.direction ? QString::number(*w.direction) + u"°"_s : QString();
    text += u' ' + speed(*w.speedKt);
    if (w.gustKt)
        text += u", rafales "_s + speed(*w.gustKt);
    if (w.sectorFrom && w.sectorTo)
        text += u", variable de %1° à %2°"_s.arg(*w.sectorFrom).arg(*w.sectorTo);
    return text.trimmed();
}

QString temperature(const ObservationFacts &f)
{
    return optionalNumber(f.temperature, Nbsp + u"°C"_s) + u", point de rosée "_s
        + optionalNumber(f.dewPoint, Nbsp + u"°C"_s) + u", QNH "_s + optionalNumber(f.qnhHpa, Nbsp + u"hPa"_s);
}

QString weather(const ObservationFacts &f)
{
    QString more;
    QStringList words;
    for (const QString &code : shownPart(f.presentWeather, ShownWeather, &more))
        words.append(FrenchReading::weather(code));
    if (words.isEmpty())
        return u"—"_s;
    return BoardSummary::cutLongGroups(words.join(u", "_s)) + (more.isEmpty() ? QString() : u' ' + more);
}

QString reading(const QString &reportLine)
{
    // A group of 62,000 characters is cut first: it could not be wrapped.
    QString text = BoardSummary::cutLongGroups(bodyReading(reportLine));
    if (text.size() > ShownReading)
        text = text.left(ShownReading) + u" …"_s;
    return text.isEmpty() ? u"—"_s : text;
}

QString trend(const QString &reportLine, const ObservationFacts &f)
{
    if (f.trend.isEmpty())
        return u"—"_s;
    const TrendDirection direction = BoardSummary::trendOf(reportLine, f);
    return (direction == TrendDirection::None ? QString() : BoardSummary::arrow(direction) + u' ')
        + BoardSummary::cutLongGroups(f.trend);
}

QString reportGroups(const QString &reportLine, const QStringList &unread)
{
    QString more;
    const QStringList shown = shownPart(reportLine.split(u' ', Qt::SkipEmptyParts), ShownGroups, &more);
    QStringList groups;
    for (const QString &g : shown) {
        QString escaped = BoardSummary::cutLongGroups(g).toHtmlEscaped();
        QString bare = g;
        while (bare.endsWith(u'='))
            bare.chop(1);
        if (unread.contains(bare))
            escaped = u"<u>"_s + escaped + u"</u>"_s;
        groups.append(escaped);
    }
    if (!more.isEmpty())
        groups.append(more.toHtmlEscaped());
    return monospace(groups);
}

QString unreadTip(const QStringList &unread)
{
    if (unread.isEmpty())
        return QString();
    QString more;
    const QStringList shown = shownPart(unread, ShownGroups, &more);
    return PlainText::forToolTip(
        {u"Groupes non lus : "_s + BoardSummary::cutLongGroups(shown.join(u' ')) + u' ' + more});
}

} // namespace StationCardText
