/*
 * Turns a visibility and a cloud height into the airfield colour state and the flight category,
 * using the FlightRules thresholds, then turns each result into a name, a French line stating its
 * limits, and a rank. The meaning texts are built from the same constants the classifiers test, so
 * changing a threshold changes both. Ranks run from the worst upward. worseState, worseCategory
 * and isWorse compare through the ranks and treat None as no rating at all.
 */
#include "flightrules.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// No-break space, so neither the thousands groups nor a number and its unit are split across
// lines.
const QChar Nbsp(0x00a0);

// "1 600 m": thousands apart, the unit kept with its number.
QString measure(int value, QStringView unit)
{
    // Inserts a space every three digits, counting from the right: 1600 starts with at = 1 and
    // gives "1 600"; 800 starts with at = 0 and is left as it is.
    QString digits = QString::number(value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, Nbsp);
    return digits + Nbsp + unit.toString();
}

} // namespace

using namespace FlightRules;

// ColourStateMinima runs from BLU down to AMB, so the first entry reached is the best state. With
// 4000 m and a base of 800 ft, BLU and WHT fail on visibility and GRN (3700 m, 700 ft) is
// returned. A missing base passes every feet test, so the visibility alone decides.
ColourState colourStateOf(std::optional<int> visibilityMetres, std::optional<int> cloudBaseFeet)
{
    if (!visibilityMetres)
        return ColourState::None;
    for (const ColourMinima &m : ColourStateMinima) {
        if (*visibilityMetres >= m.metres && (!cloudBaseFeet || *cloudBaseFeet >= m.feet))
            return m.state;
    }
    return ColourState::Red;
}

// Tested from the worst category upward, so either condition alone pulls the result down. 5000 m
// with a ceiling of 900 ft passes both LIFR tests but is under 1000 ft, so it is IFR. Without a
// ceiling only the visibility counts.
FlightCategory flightCategoryOf(std::optional<int> visibilityMetres, std::optional<int> ceilingFeet)
{
    if (!visibilityMetres)
        return FlightCategory::None;
    const int metres = *visibilityMetres;
    const bool hasCeiling = ceilingFeet.has_value();
    const int feet = ceilingFeet.value_or(0);
    if ((hasCeiling && feet < LifrBelowFeet) || metres < LifrBelowMetres)
        return FlightCategory::Lifr;
    if ((hasCeiling && feet < IfrBelowFeet) || metres < IfrBelowMetres)
        return FlightCategory::Ifr;
    // MVFR includes its limits where LIFR and IFR exclude theirs, so exactly 8047 m or 3000 ft is
    // MVFR.
    if ((hasCeiling && feet <= MvfrUpToFeet) || metres <= MvfrUpToMetres)
        return FlightCategory::Mvfr;
    return FlightCategory::Vfr;
}

QString colourStateName(ColourState state)
{
    switch (state) {
    case ColourState::None: return QString();
    case ColourState::Blu: return u"BLU"_s;
    case ColourState::Wht: return u"WHT"_s;
    case ColourState::Grn: return u"GRN"_s;
    case ColourState::Ylo1: return u"YLO1"_s;
    case ColourState::Ylo2: return u"YLO2"_s;
    case ColourState::Amb: return u"AMB"_s;
    case ColourState::Red: return u"RED"_s;
    }
    return QString();
}

QString flightCategoryName(FlightCategory category)
{
    switch (category) {
    case FlightCategory::None: return QString();
    case FlightCategory::Vfr: return u"VFR"_s;
    case FlightCategory::Mvfr: return u"MVFR"_s;
    case FlightCategory::Ifr: return u"IFR"_s;
    case FlightCategory::Lifr: return u"LIFR"_s;
    }
    return QString();
}

QString colourStateMeaning(ColourState state)
{
    if (state == ColourState::None)
        return QString();
    // Each state is read against its own minima and the next better one's:
    // RED has no minima, BLU no better state.
    const ColourMinima *own = nullptr;
    const ColourMinima *better = nullptr;
    // own is the entry for the state; better is the last entry seen before it, which is the next
    // better state. RED has no entry, so own stays null and better ends at AMB, giving "sous 800 m
    // ou base des nuages sous 200 ft". For BLU, own is found first and better stays null.
    for (const ColourMinima &m : ColourStateMinima) {
        if (m.state == state)
            own = &m;
        else if (!own)
            better = &m;
    }
    const QString name = colourStateName(state) + u" : "_s;
    if (!better)
        return name + u"visibilité d'au moins %1 et base des nuages d'au moins %2"_s.arg(
                   measure(own->metres, u"m"), measure(own->feet, u"ft"));
    const QString below = u"visibilité sous %1 ou base des nuages sous %2"_s.arg(measure(better->metres, u"m"),
                                                                                   measure(better->feet, u"ft"));
    if (!own)
        return name + below;
    // GRN, for instance, reads below WHT's 5 000 m or 1 500 ft, with at least its own 3 700 m and
    // 700 ft.
    return name + below + u", avec au moins %1 et %2"_s.arg(measure(own->metres, u"m"), measure(own->feet, u"ft"));
}

QString flightCategoryMeaning(FlightCategory category)
{
    const QString name = flightCategoryName(category) + u" : "_s;
    switch (category) {
    case FlightCategory::None: return QString();
    case FlightCategory::Vfr:
        // The mile figures in parentheses are written into the texts and do not follow the
        // constants.
        return name + u"visibilité de plus de %1 (5 milles) et plafond au-dessus de %2"_s.arg(
                   measure(MvfrUpToMetres, u"m"), measure(MvfrUpToFeet, u"ft"));
    case FlightCategory::Mvfr:
        return name + u"visibilité de %1 (5 milles) ou moins ou plafond de %2 ou moins, avec au moins %3 et %4"_s.arg(
                   measure(MvfrUpToMetres, u"m"), measure(MvfrUpToFeet, u"ft"), measure(IfrBelowMetres, u"m"),
                   measure(IfrBelowFeet, u"ft"));
    case FlightCategory::Ifr:
        return name + u"visibilité sous %1 (3 milles) ou plafond sous %2, avec au moins %3 et %4"_s.arg(
                   measure(IfrBelowMetres, u"m"), measure(IfrBelowFeet, u"ft"), measure(LifrBelowMetres, u"m"),
                   measure(LifrBelowFeet, u"ft"));
    case FlightCategory::Lifr:
        return name + u"visibilité sous %1 (1 mille) ou plafond sous %2"_s.arg(measure(LifrBelowMetres, u"m"),
                                                                             measure(LifrBelowFeet, u"ft"));
    }
    return QString();
}

// A lower rank is worse. None ranks 0, below RED, which is why worseState and worseCategory test
// for None before comparing ranks.
int colourStateRank(ColourState state)
{
    switch (state) {
    case ColourState::None: return 0;
    case ColourState::Red: return 1;
    case ColourState::Amb: return 2;
    case ColourState::Ylo2: return 3;
    case ColourState::Ylo1: return 4;
    case ColourState::Grn: return 5;
    case ColourState::Wht: return 6;
    case ColourState::Blu: return 7;
    }
    return 0;
}

int flightCategoryRank(FlightCategory category)
{
    switch (category) {
    case FlightCategory::None: return 0;
    case FlightCategory::Lifr: return 1;
    case FlightCategory::Ifr: return 2;
    case FlightCategory::Mvfr: return 3;
    case FlightCategory::Vfr: return 4;
    }
    return 0;
}

ColourState worseState(ColourState a, ColourState b)
{
    if (a == ColourState::None)
        return b;
    if (b == ColourState::None)
        return a;
    // On equal ranks `a` is kept.
    return colourStateRank(b) < colourStateRank(a) ? b : a;
}

FlightCategory worseCategory(FlightCategory a, FlightCategory b)
{
    if (a == FlightCategory::None)
        return b;
    if (b == FlightCategory::None)
        return a;
    return flightCategoryRank(b) < flightCategoryRank(a) ? b : a;
}

// Strictly worse: equal states, or None on either side, give false.
bool isWorse(ColourState a, ColourState b)
{
    return a != ColourState::None && b != ColourState::None && colourStateRank(a) < colourStateRank(b);
}

bool isCritical(ColourState state)
{
    return state == ColourState::Amb || state == ColourState::Red;
}

bool isCritical(FlightCategory category)
{
    return category == FlightCategory::Lifr;
}
