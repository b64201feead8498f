#pragma once

#include <QStringView>
#include <QVarLengthArray>

#include <optional>

// The one reading of a report's or forecast's text into groups: each group is
// typed once, as a view into the text, and every reader (the seed's decoder,
// the facts, the French reading, the forecast reader) works on these groups.

enum class GroupKind : quint8 {
    Unknown,
    ReportWord,          // METAR, SPECI, TAF
    Auto,                // AUTO
    Corrected,           // COR, CCA…
    Amended,             // AMD
    Nil,                 // NIL
    Cancelled,           // CNL
    Station,             // LFSN
    Time,                // 061030Z
    Validity,            // 1306/1315
    Wind,                // 24010KT, VRB03KT, 27018G32KT, 24005MPS, /////KT
    WindSector,          // 180V240
    Cavok,               // CAVOK
    Visibility,          // 0800, 9999, 9999NDV
    MinimumVisibility,   // 1500SW
    WholeMiles,          // the "1" of "1 1/2SM"
    Miles,               // 10SM, 1/2SM, M1/4SM, P6SM
    RunwayRange,         // R26/0800U, R08L/P2000N, R26/0600V1200D
    RunwayState,         // R01L/290195 and other runway groups
    Weather,             // -SHRA, +TSRA, VCFG, FZFG
    RecentWeather,       // RERA
    NotObserved,         // //
    Cloud,               // BKN008CB, FEW040, SCT045///, BKN///
    VerticalVisibility,  // VV001, VV///
    NoCloud,             // NSC, NCD, SKC, CLR
    NoWeather,           // NSW
    Temperatures,        // 08/03, M02/M05, M02/
    Pressure,            // Q1015, A2992
    WindShear,           // WS, and the runway words after it (R27, ALL RWY)
    ForecastTemperature, // TX12/1214Z, TNM02/1306Z
    Becoming,            // BECMG
    Temporary,           // TEMPO
    Intermittent,        // INTER
    NoSignificantChange, // NOSIG
    Probability,         // PROB30
    From,                // FM1300, FM130800
    FromWord,            // a bare FM, its time in the next group ("FM 130800")
    ChangeTime,          // the "130800" after a bare FM
    Until,               // TL1500
    At,                  // AT1400
    Remark,              // RMK
    Colour,              // BLU, WHT, GRN, YLO1, YLO2, AMB, RED, BLACKBLU…
};

struct MetarGroup
{
    QStringView text;  // without blanks around it and without the end mark "="
    GroupKind kind = GroupKind::Unknown;
};

// Where a report's body ends: the first trend or remark word, including the
// military colour codes (a colour ends the body; "Q1015 WHT BECMG BLU").
bool isBodyEnd(GroupKind kind);

class MetarGroups
{
public:
    // `text` must outlive the groups: they are views into it. A headed text
    // (a report, a forecast) names its station first; a change group's
    // conditions do not ("SHRA" there is rain, not a station).
    explicit MetarGroups(QStringView text, bool headed = true);

    // Split at every blank (space, tab, line end), end marks dropped.
    QVarLengthArray<MetarGroup, 48> groups;
    // The text cut at each single space with nothing dropped, "" between two
    // spaces: the seed's decoder walks these pieces by position.
    QVarLengthArray<QStringView, 48> pieces;
    // The index in `groups` of the first trend or remark word; the size when none.
    qsizetype bodyEnd = 0;
};

namespace GroupReading {

bool allDigits(QStringView t);
// The number a run of digits gives, stopping at a billion rather than overflowing.
int digitsValue(QStringView t);

struct Wind
{
    bool measured = false;  // false for "/////KT"
    bool variable = false;
    std::optional<int> direction;
    std::optional<int> speedKt;
    std::optional<int> gustKt;
    bool metresPerSecond = false;
    std::optional<int> speed;  // as written, in its own unit
    std::optional<int> gust;
};
// Wind groups only.
Wind wind(QStringView t);

struct Layer
{
    QStringView amount;    // FEW, SCT, BKN, OVC, ///, or VV
    std::optional<int> feet;
    QStringView type;      // CB, TCU, ///, or empty
    bool counts() const;   // SCT, BKN, OVC, VV with a height
    bool ceiling() const;  // BKN, OVC, VV with a height
};
// Cloud and vertical visibility groups only.
Layer layer(QStringView t);

// Statute miles: "1/2SM" 0.5, "P6SM" 6; none past any real visibility.
std::optional<double> statuteMiles(QStringView t);
int milesToMetres(double miles);

// "M05" is -5, "05" is 5; none for anything else.
std::optional<int> signedTemperature(QStringView t);

} // namespace GroupReading
