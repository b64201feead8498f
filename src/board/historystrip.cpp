/*
 * Builds a station's 48-hour strip from timed reports and maps times and values to drawing
 * positions. hours() cuts the clock back to its whole hour, lays the slots out back from there,
 * and drops each report into the slot of its own hour, where the latest report wins. xOf and
 * hourAt convert between time and horizontal position over the same 48 hours. The y functions
 * place values on log scales whose marks are the colour-state thresholds.
 */
#include "historystrip.h"

#include "observationfacts.h"

#include <algorithm>
#include <cmath>

namespace HistoryStrip {

namespace {

// Cuts the moment back to its whole UTC hour: 14:37:20 becomes 14:00:00.
QDateTime hourStart(const QDateTime &utc)
{
    const QDateTime u = utc.toUTC();
    return QDateTime(u.date(), QTime(u.time().hour(), 0), Qt::UTC);
}

// The clamp keeps the logarithm finite and the result within 0..height. For example, 1000 m on the
// 50..10000 scale gives share = ln 20 / ln 200 ≈ 0.565, so y ≈ 0.435 × height.
double logPosition(int value, int lowest, int highest, double height)
{
    const double v = std::clamp(double(value), double(lowest), double(highest));
    const double share = (std::log(v) - std::log(double(lowest))) / (std::log(double(highest)) - std::log(double(lowest)));
    return height * (1.0 - share);
}

} // namespace

QList<Hour> hours(const QList<std::pair<QDateTime, QString>> &observations, const QDateTime &nowUtc)
{
    // The first slot starts 47 hours before the current hour, so the 48th slot is the hour that
    // holds nowUtc.
    const QDateTime first = hourStart(nowUtc).addSecs(-3600LL * (Hours - 1));
    QList<Hour> strip(Hours);
    for (int i = 0; i < Hours; ++i)
        strip[i].startUtc = first.addSecs(3600LL * i);
    for (const auto &[observed, report] : observations) {
        if (!observed.isValid())
            continue;
        const qint64 index = first.secsTo(hourStart(observed)) / 3600;
        // This drops reports from before the first slot, and reports from the hour after the
        // current one or later.
        if (first.secsTo(observed) < 0 || index >= Hours)
            continue;
        Hour &slot = strip[index];
        // The hour's last report stands for it.
        if (!slot.gap && observed < slot.observedUtc)
            continue;
        const ObservationFacts f = observationFacts(report);
        slot.gap = false;
        slot.observedUtc = observed;
        slot.state = f.colourState;
        slot.visibilityMetres = f.visibilityMetres;
        slot.ceilingFeet = f.ceilingFeet;
        slot.report = report;
    }
    return strip;
}

double xOf(const QDateTime &utc, const QDateTime &firstHourUtc, double width)
{
    // With a width of 480, a moment 90 minutes after the first slot's start gives 480 × 5400 /
    // 172800 = 15.
    return width * double(firstHourUtc.secsTo(utc)) / (3600.0 * Hours);
}

int hourAt(double x, double width)
{
    // The width check avoids a division by zero. x == width lies past the end of the last slot.
    if (x < 0 || x >= width || width <= 0)
        return -1;
    return int(x * Hours / width);
}

double yOfMetres(int metres, double height)
{
    return logPosition(metres, LowestMetres, HighestMetres, height);
}

double yOfFeet(int feet, double height)
{
    return logPosition(feet, LowestFeet, HighestFeet, height);
}

QList<int> metreMarks()
{
    QList<int> marks;
    // Prepending lists the thresholds in the reverse of the order of ColourStateMinima.
    for (const FlightRules::ColourMinima &m : FlightRules::ColourStateMinima)
        marks.prepend(m.metres);
    return marks;
}

QList<int> feetMarks()
{
    QList<int> marks;
    for (const FlightRules::ColourMinima &m : FlightRules::ColourStateMinima)
        marks.prepend(m.feet);
    return marks;
}

} // namespace HistoryStrip
