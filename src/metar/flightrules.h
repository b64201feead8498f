#pragma once

#include <QString>

#include <array>
#include <optional>

// The two ways the board rates a report, in one place: the airfield colour
// state, read from the visibility and the base of the lowest cloud layer
// that counts (SCT or more), and the flight category, read from the
// visibility and the ceiling (BKN, OVC or VV). Their thresholds, names,
// ranks and "the worse of two" are here and nowhere else; the facts, the
// forecasts, the board and its look all ask this module.

enum class ColourState { None, Blu, Wht, Grn, Ylo1, Ylo2, Amb, Red };
enum class FlightCategory { None, Vfr, Mvfr, Ifr, Lifr };

namespace FlightRules {

// A colour state's minima: a report has the best state whose visibility
// and cloud base it both reaches (a report without a cloud base reaches
// every base); below AMB's it is RED.
struct ColourMinima
{
    ColourState state;
    int metres;
    int feet;
};
inline constexpr std::array<ColourMinima, 6> ColourStateMinima = {{{ColourState::Blu, 8000, 2500},
                                                                    {ColourState::Wht, 5000, 1500},
                                                                    {ColourState::Grn, 3700, 700},
                                                                    {ColourState::Ylo1, 2500, 500},
                                                                    {ColourState::Ylo2, 1600, 300},
                                                                    {ColourState::Amb, 800, 200}}};

// The flight categories' limits, in statute miles turned to metres: LIFR
// under 1 mile or a ceiling under 500 ft, IFR under 3 miles or 1,000 ft,
// MVFR at 5 miles or 3,000 ft or less, VFR above.
inline constexpr int LifrBelowMetres = 1609;
inline constexpr int LifrBelowFeet = 500;
inline constexpr int IfrBelowMetres = 4828;
inline constexpr int IfrBelowFeet = 1000;
inline constexpr int MvfrUpToMetres = 8047;
inline constexpr int MvfrUpToFeet = 3000;

} // namespace FlightRules

// None without a visibility.
ColourState colourStateOf(std::optional<int> visibilityMetres, std::optional<int> cloudBaseFeet);
FlightCategory flightCategoryOf(std::optional<int> visibilityMetres, std::optional<int> ceilingFeet);

// "BLU" … "RED"; empty for None.
QString colourStateName(ColourState state);
// "VFR", "MVFR", "IFR", "LIFR"; empty for None.
QString flightCategoryName(FlightCategory category);

// What a state or category means, in a line: "AMB : visibilité sous
// 1 600 m ou base des nuages sous 300 ft, avec au moins 800 m et 200 ft";
// empty for None.
QString colourStateMeaning(ColourState state);
QString flightCategoryMeaning(FlightCategory category);

// From the worst (RED 1, LIFR 1) to the best (BLU 7, VFR 4); None ranks 0,
// below every state.
int colourStateRank(ColourState state);
int flightCategoryRank(FlightCategory category);

// The worse of two; None only when both are None.
ColourState worseState(ColourState a, ColourState b);
FlightCategory worseCategory(FlightCategory a, FlightCategory b);
// Whether `a` is a state worse than the state `b`; never with None.
bool isWorse(ColourState a, ColourState b);

// AMB and RED, and LIFR: said urgently wherever they show.
bool isCritical(ColourState state);
bool isCritical(FlightCategory category);
