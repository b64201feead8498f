/*
 * Turns a station card's model into the card's texts, holding no state, so the functions can be
 * called in any order. Small helpers in the unnamed namespace format instants, speeds and lists
 * cut to a limit; the public functions build one line each for the observation, the last fetch,
 * the forecast and its periods. Report facts are chosen from MetarGroups by kind and read through
 * FrenchReading, so a group the lines above already say is left out of the reading. Most plain
 * texts pass through groupedDigits last, after any cutting; the report and forecast as written are
 * escaped group by group and wrapped in a monospace span.
 */
#include "stationcardtext.h"

#include "boardsummary.h"
#include "frenchreading.h"
#include "legaltime.h"
#include "metargroups.h"
#include "plaintext.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace StationCardText {

namespace {

// The no-break space binds a number to its unit; the narrow one separates thousands in
// groupedDigits.
const QChar Nbsp(0x00a0);
const QChar NarrowNbsp(0x202f);

// An empty value shows "—" and drops its unit.
QString optionalNumber(const std::optional<int> &value, const QString &unit)
{
    return value ? QString::number(*value) + unit : u"—"_s;
}

// "12/12/2026 11 h 30 UTC".
QString utcText(const QDateTime &when)
{
    // An invalid instant shows "—"; the date is taken after toUTC, so a local clock never moves it
    // to another day.
    return when.isValid() ? when.toUTC().toString(u"dd/MM/yyyy "_s) + utcHourText(when) : u"—"_s;
}

// Nancy's clocks at that UTC instant: "12 h 30 à Nancy", the date too when
// it is not the UTC one.
QString nancyText(const QDateTime &utc)
{
    const QDateTime u = utc.toUTC();
    const LegalTime::Moment local = LegalTime::parisFromUtc({u.date(), u.time().hour(), u.time().minute()});
    const QString day = local.date == u.date() ? QString() : local.date.toString(u"dd/MM/yyyy "_s);
    // The date is prefixed only when the local date differs from the UTC date, as near midnight
    // UTC; otherwise the hour alone is shown.
    return day + hourText(local.hour, local.minute) + u" à Nancy"_s;
}

// "le 12/12 à 11 h".
QString dayHour(const QDateTime &utc, bool withMinutes)
{
    const QDateTime u = utc.toUTC();
    // Without minutes, -1 is passed in place of the minute.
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
    // `more` is always written: cleared when every group fits, so callers test it for emptiness.
    // With 130 groups and a limit of 120, the first 120 come back and `more` reads "… (10 groupes
    // de plus)".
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
    // %2 appears twice, so both units get the same no-break space.
    return u"%1%2kt (%3%2km/h)"_s.arg(knots).arg(Nbsp).arg(knotsToKmh(knots));
}

// The body's groups of these kinds, read as the French reading reads them.
// The groups are views into `reportLine`.
QStringList bodyWords(const QString &reportLine, std::initializer_list<GroupKind> kinds, bool keep)
{
    const MetarGroups all(reportLine);
    QVarLengthArray<MetarGroup, 48> chosen;
    // Only groups before bodyEnd are looked at; with keep true the listed kinds are chosen, with
    // keep false every other kind, which is how reading leaves out what the lines above say. The
    // first 48 chosen groups need no heap.
    for (qsizetype i = 0; i < all.bodyEnd; ++i) {
        const bool listed = std::find(kinds.begin(), kinds.end(), all.groups[i].kind) != kinds.end();
        if (listed == keep)
            chosen.append(all.groups[i]);
    }
    return FrenchReading::words(chosen.constData(), chosen.constData() + chosen.size());
}

bool isWordCharacter(QChar c)
{
    // A slash counts as part of a word, so the digits of "R27/P1500" stay as written.
    return c.isLetterOrNumber() || c == u'/';
}

QString monospace(const QStringList &escapedGroups)
{
    // The groups must already be escaped: the span makes the result rich text.
    return u"<span style=\"font-family: monospace\">"_s + escapedGroups.join(u' ') + u"</span>"_s;
}

} // namespace

QString observed(const BoardObservation &o)
{
    const QString dateLineNote = StationBoard::dateLineNote(o);
    // Without a valid time the date line's note and the correction mark still follow "heure
    // inconnue".
    return (o.observedUtc.isValid() ? utcText(o.observedUtc) + u", "_s + nancyText(o.observedUtc)
                                    : u"heure inconnue"_s)
        + (dateLineNote.isEmpty() ? QString() : u" — "_s + dateLineNote) + (o.corrected ? u" — corrigé"_s : QString());
}

QString lastFetch(const std::optional<FetchOutcome> &outcome)
{
    if (!outcome)
        return u"pas encore"_s;
    // A failed fetch adds its reason after "échec : ".
    return utcText(outcome->whenUtc) + (outcome->succeeded ? u", réussi"_s : u", échec : "_s + outcome->reason);
}

QString age(const StationBoard &board, int station)
{
    const Freshness freshness = board.freshness(station);
    const QString age = board.ageText(station);
    // An old or mute report shows its age then the freshness word, or the word alone when no age
    // is known; an unpublished one shows only the word; any other freshness shows the age alone.
    if (freshness == Freshness::Old || freshness == Freshness::Mute)
        return age.isEmpty() ? StationBoard::freshnessText(freshness)
                             : age + u" — "_s + StationBoard::freshnessText(freshness);
    if (freshness == Freshness::Unpublished)
        return StationBoard::freshnessText(freshness);
    return age;
}

QString forecastHead(const TafForecast &t, ForecastAge age, const QDateTime &nowUtc)
{
    // The age counts seconds from issue to now; the issue time keeps its minutes.
    QString head = u"émise %1 UTC (%2)"_s.arg(dayHour(t.issuedUtc, true), ::ageText(t.issuedUtc.secsTo(nowUtc)));
    if (t.amended)
        head += u", amendée"_s;
    // NIL wins over cancelled, and the validity is written only for a forecast that is neither.
    if (t.nil)
        head += u" : pas de prévision (NIL)"_s;
    else if (t.cancelled)
        head += u" : annulée"_s;
    else
        head += u", valable du %1 au %2 UTC"_s.arg(dayAndHour(t.validFromUtc), dayAndHour(t.validToUtc));
    // The age mark comes last, after the validity or the NIL or cancelled note.
    if (age == ForecastAge::Expired)
        head += u" — périmée"_s;
    else if (age == ForecastAge::Old)
        head += u" — ancienne"_s;
    return head;
}

QString groupedDigits(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size();) {
        // A non-digit, or a digit that follows a letter, digit or slash, is copied as is: only a
        // run of digits that begins a word is looked at.
        if (!text[i].isDigit() || (i > 0 && isWordCharacter(text[i - 1]))) {
            out.append(text[i++]);
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end].isDigit())
            ++end;
        const qsizetype length = end - i;
        // "1,4 km" and "0,5" keep their digits; so does "121130Z".
        const bool alone = end == text.size() || !isWordCharacter(text[end]);
        // Runs shorter than five digits, or glued to a following word character, are copied whole.
        if (length < 5 || !alone) {
            out.append(QStringView(text).sliced(i, length));
        } else {
            for (qsizetype k = 0; k < length; ++k) {
                // A narrow space goes before each digit with a multiple of three digits left after
                // it: "12000" becomes "12 000", "1234567" becomes "1 234 567".
                if (k > 0 && (length - k) % 3 == 0)
                    out.append(NarrowNbsp);
                out.append(text[i + k]);
            }
        }
        i = end;
        // "400 ft": the unit stays with its number.
        static const QStringList Units = {u"ft"_s, u"m"_s, u"km"_s, u"kt"_s, u"hPa"_s, u"°C"_s, u"SM"_s, u"inHg"_s,
                                          u"km/h"_s, u"m/s"_s, u"min"_s, u"h"_s};
        // A single space followed by a unit becomes a no-break space and is skipped, whether or
        // not the digits were grouped; the unit word ends at a space, a comma or a closing
        // parenthesis, so "km/h" is one word. A run glued to a word character never gets here with
        // a space after it.
        if (end + 1 < text.size() && text[end] == u' ') {
            qsizetype wordEnd = end + 1;
            while (wordEnd < text.size() && !text[wordEnd].isSpace() && text[wordEnd] != u',' && text[wordEnd] != u')')
                ++wordEnd;
            if (Units.contains(QStringView(text).sliced(end + 1, wordEnd - end - 1))) {
                out.append(Nbsp);
                i = end + 1;
            }
        }
    }
    return out;
}

QString countdown(qint64 seconds)
{
    // Seconds are rounded up to minutes: 61 s is 2 min; zero or negative is 0 and shows "dans 1
    // min" below.
    const qint64 minutes = (std::max<qint64>(seconds, 0) + 59) / 60;
    // Close at hand, to the minute; within the hour, to five minutes;
    // within three hours, to the half hour; further, to the hour.
    if (minutes < 10)
        return u"dans %1 min"_s.arg(std::max<qint64>(minutes, 1));
    qint64 rounded = 0;
    // To the nearest five: 22 gives 20, 23 gives 25; the bound of 58 keeps the result under an
    // hour, as 57 gives 55.
    if (minutes < 58)
        return u"dans %1 min"_s.arg((minutes + 2) / 5 * 5);
    // To the half hour: 100 gives 90, "dans 1 h 30"; 58 gives 60, "dans 1 h". From 165 on, to the
    // hour: 239 gives 240, "dans 4 h".
    if (minutes < 165)
        rounded = (minutes + 15) / 30 * 30;
    else
        rounded = (minutes + 30) / 60 * 60;
    // Minutes past the hour are padded to two digits.
    return rounded % 60 == 0 ? u"dans %1 h"_s.arg(rounded / 60)
                             : u"dans %1 h %2"_s.arg(rounded / 60).arg(rounded % 60, 2, 10, QChar(u'0'));
}

QString periodWhen(const TafPeriod &period, const QDateTime &nowUtc)
{
    switch (BoardSummary::periodTime(period, nowUtc)) {
    // An empty text is what forecastPeriods uses to drop a finished period.
    case BoardSummary::PeriodTime::Finished: return QString();
    case BoardSummary::PeriodTime::Current: return u"en cours"_s;
    case BoardSummary::PeriodTime::Coming: break;
    }
    return countdown(nowUtc.secsTo(period.fromUtc));
}

QList<PeriodLine> forecastPeriods(const TafForecast &t, ForecastAge age, const QDateTime &nowUtc)
{
    QList<PeriodLine> lines;
    // An expired forecast yields no lines, not even its temperatures.
    if (age == ForecastAge::Expired)
        return lines;
    for (const TafPeriod &p : t.periods) {
        const QString when = periodWhen(p, nowUtc);
        if (!when.isEmpty())
            lines.append({when, groupedDigits(BoardSummary::cutLongGroups(p.text))});
    }
    // Temperatures come after the periods with an empty when, which the card shows with no dash.
    for (const QString &temperature : t.temperatures)
        lines.append({QString(), groupedDigits(BoardSummary::cutLongGroups(temperature))});
    return lines;
}

QString noForecast(const StationCard &card)
{
    // Checked in order: no forecast at all, the text of an unreadable one, a forecast that is
    // there but not read, nothing.
    if (card.noForecast)
        return u"pas de prévision"_s;
    if (card.forecast && !card.forecast->unreadable.isEmpty())
        return BoardSummary::cutLongGroups(card.forecast->unreadable);
    return card.forecast ? u"prévision illisible"_s : u"—"_s;
}

QString forecastGroups(const QList<TafGroup> &all)
{
    QStringList written;
    // At most ShownGroups groups; each is cut and escaped before an unread one is wrapped in <u>,
    // so the group's own characters never become markup.
    for (qsizetype i = 0; i < all.size() && i < ShownGroups; ++i) {
        const QString escaped = BoardSummary::cutLongGroups(all[i].text).toHtmlEscaped();
        written.append(all[i].read ? escaped : u"<u>"_s + escaped + u"</u>"_s);
    }
    if (all.size() > ShownGroups)
        written.append(u"… (%1 groupes de plus)"_s.arg(all.size() - ShownGroups));
    return monospace(written);
}

QString visibility(const QString &reportLine, const ObservationFacts &f)
{
    QString text = BoardSummary::visibilityText(f.visibilityMetres);
    // The first visibility is the one above; a second one or one with a
    // direction ("1500SW") is the lowest.
    QStringList words = bodyWords(reportLine, {GroupKind::Visibility, GroupKind::MinimumVisibility}, true);
    if (!words.isEmpty())
        words.removeFirst();
    for (const QString &w : std::as_const(words))
        text += u", "_s + w;
    return groupedDigits(text);
}

QString clouds(const QString &reportLine, const ObservationFacts &f)
{
    // Layers under the reading's words; the ceiling, which the flight
    // category reads, is the first broken or overcast one ("FEW040 BKN100":
    // 10000 ft), and the sky seen through the fog (VV) is one too.
    QStringList layers = bodyWords(reportLine, {GroupKind::Cloud, GroupKind::VerticalVisibility, GroupKind::NoCloud}, true);
    // CAVOK stands in only when no layer was read and the body has exactly one CAVOK group.
    if (layers.isEmpty() && bodyWords(reportLine, {GroupKind::Cavok}, true).size() == 1)
        layers.append(u"pas de nuage significatif (CAVOK)"_s);
    const QString ceiling = u"plafond (première couche BKN/OVC) : "_s
        + (f.ceilingFeet ? FrenchReading::feetWithMetres(*f.ceilingFeet) : u"aucun"_s);
    // The layers and the ceiling go on two lines; with no layer the ceiling stands alone, with no
    // leading line break.
    return groupedDigits(BoardSummary::cutLongGroups(layers.join(u", "_s)) + (layers.isEmpty() ? QString() : u"\n"_s)
                         + ceiling);
}

QString wind(const WindFacts &w)
{
    // speedKt is optional: comparing with 0 is true only when it holds zero, so a calm wind and an
    // unknown one differ.
    if (w.speedKt == 0)
        return u"calme"_s;
    if (!w.speedKt)
        return u"—"_s;
    // A variable wind, else a direction, else nothing; trimmed drops the leading space left when
    // neither is known.
    QString text = w.variable ? u"variable"_s : w.direction ? QString::number(*w.direction) + u"°"_s : QString();
    text += u' ' + speed(*w.speedKt);
    if (w.gustKt)
        text += u", rafales "_s + speed(*w.gustKt);
    // The sector is written only when both ends are known.
    if (w.sectorFrom && w.sectorTo)
        text += u", variable de %1° à %2°"_s.arg(*w.sectorFrom).arg(*w.sectorTo);
    return text.trimmed();
}

QString temperature(const ObservationFacts &f)
{
    // Each missing value shows "—" on its own, so the others still show.
    return optionalNumber(f.temperature, Nbsp + u"°C"_s) + u", point de rosée "_s
        + optionalNumber(f.dewPoint, Nbsp + u"°C"_s) + u", QNH "_s + optionalNumber(f.qnhHpa, Nbsp + u"hPa"_s);
}

QString weather(const ObservationFacts &f)
{
    QString more;
    QStringList words;
    // At most ShownWeather codes are read; the count of the rest follows the list.
    for (const QString &code : shownPart(f.presentWeather, ShownWeather, &more))
        words.append(FrenchReading::weather(code));
    if (words.isEmpty())
        return u"—"_s;
    return BoardSummary::cutLongGroups(words.join(u", "_s)) + (more.isEmpty() ? QString() : u' ' + more);
}

QString reading(const QString &reportLine)
{
    // The lines above say these groups already.
    const QStringList words = bodyWords(reportLine,
                                        {GroupKind::Wind, GroupKind::WindSector, GroupKind::Cavok, GroupKind::Visibility,
                                         GroupKind::MinimumVisibility, GroupKind::WholeMiles, GroupKind::Miles,
                                         GroupKind::Weather, GroupKind::Cloud, GroupKind::VerticalVisibility,
                                         GroupKind::NoCloud, GroupKind::Temperatures, GroupKind::Pressure,
                                         GroupKind::Colour},
                                        false);
    // A group of 62,000 characters is cut first: it could not be wrapped.
    QString text = BoardSummary::cutLongGroups(words.join(u", "_s));
    // The cut counts characters of the joined text after long groups were cut; groupedDigits runs
    // after it, on the text that is shown.
    if (text.size() > ShownReading)
        text = text.left(ShownReading) + u" …"_s;
    return text.isEmpty() ? u"—"_s : groupedDigits(text);
}

QString trend(const QString &reportLine, const ObservationFacts &f)
{
    // No trend shows "—"; an arrow leads the text only when the trend has a direction.
    if (f.trend.isEmpty())
        return u"—"_s;
    const TrendDirection direction = BoardSummary::trendOf(reportLine, f);
    return (direction == TrendDirection::None ? QString() : BoardSummary::arrow(direction) + u' ')
        + groupedDigits(BoardSummary::cutLongGroups(f.trend));
}

QString reportGroups(const QString &reportLine, const QStringList &unread)
{
    QString more;
    const QStringList shown = shownPart(reportLine.split(u' ', Qt::SkipEmptyParts), ShownGroups, &more);
    QStringList groups;
    for (const QString &g : shown) {
        QString escaped = BoardSummary::cutLongGroups(g).toHtmlEscaped();
        QString bare = g;
        // Trailing '=' is stripped before the lookup, so "BKN012=" at the end of a report matches
        // "BKN012" among the unread groups; the shown text keeps it.
        while (bare.endsWith(u'='))
            bare.chop(1);
        if (unread.contains(bare))
            escaped = u"<u>"_s + escaped + u"</u>"_s;
        groups.append(escaped);
    }
    // The count of the groups left out is escaped and joined like a group.
    if (!more.isEmpty())
        groups.append(more.toHtmlEscaped());
    return monospace(groups);
}

QString unreadTip(const QStringList &unread)
{
    // Empty when every group was read, so the label gets no tool tip.
    if (unread.isEmpty())
        return QString();
    QString more;
    const QStringList shown = shownPart(unread, ShownGroups, &more);
    return PlainText::forToolTip(
        {u"Groupes non lus : "_s + BoardSummary::cutLongGroups(shown.join(u' ')) + u' ' + more});
}

} // namespace StationCardText
