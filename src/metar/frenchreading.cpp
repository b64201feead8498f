/*
 * Reads the groups of a cut report into French phrases. writeWords walks a range of MetarGroup. By
 * each group's kind, it hands the text to an append helper that decodes it and writes into the
 * Words buffer that Parts gives out. Parts either joins the parts into one string with a separator
 * or collects them as a list; words, appendWords and bodyText only choose the form, run writeWords
 * and call finish. Weather codes go through weather(), which builds a noun phrase from the
 * Phenomena table and makes its adjectives agree. Change groups, remarks and unknown groups can be
 * gathered as written into an unread list; station, time and similar groups are skipped silently.
 */
#include "frenchreading.h"

#include "numberreading.h"

#include <QVarLengthArray>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using GroupReading::allDigits;
using GroupReading::digitsValue;
using NumberReading::appendWholeNumber;

namespace {

// The words of a reading as they are written: a buffer on the stack, appended
// to inline, made into one QString at the end. (QString::append is a call
// into the library with its checks: a report's forty-odd pieces cost more
// there than the reading itself.)
class Words
{
public:
    Words &operator+=(QStringView text)
    {
        m_text.append(text.utf16(), text.size());
        return *this;
    }
    Words &operator+=(char16_t c)
    {
        m_text.append(c);
        return *this;
    }
    Words &operator+=(QChar c) { return *this += c.unicode(); }
    Words &append(QStringView text) { return *this += text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    void clear() { m_text.clear(); }
    // Copies the buffer into a new string, taking each UTF-16 unit as one QChar.
    QString toString() const { return QString(reinterpret_cast<const QChar *>(m_text.constData()), m_text.size()); }
    void appendTo(QString &out) const { out.append(reinterpret_cast<const QChar *>(m_text.constData()), m_text.size()); }

private:
    // 512 UTF-16 units are held inline; a longer reading grows onto the heap as a QVarLengthArray
    // does.
    QVarLengthArray<char16_t, 512> m_text;
};

// A noun of the weather table with what its adjectives agree with.
struct Noun
{
    // Two letters and a terminator; phenomenon compares only the two letters.
    char16_t code[3];
    const char16_t *words;
    // feminine and plural choose which of an Adjective's four forms follows the noun.
    bool feminine;
    bool plural;
};

constexpr Noun Phenomena[] = {
    {u"DZ", u"bruine", true, false},
    {u"RA", u"pluie", true, false},
    {u"SN", u"neige", true, false},
    {u"SG", u"neige en grains", true, false},
    {u"IC", u"cristaux de glace", false, true},
    {u"PL", u"granules de glace", false, true},
    {u"GR", u"grêle", true, false},
    {u"GS", u"grésil", false, false},
    {u"UP", u"précipitations inconnues", true, true},
    {u"BR", u"brume", true, false},
    {u"FG", u"brouillard", false, false},
    {u"FU", u"fumée", true, false},
    {u"VA", u"cendres volcaniques", true, true},
    {u"DU", u"poussière généralisée", true, false},
    {u"SA", u"sable", false, false},
    {u"HZ", u"brume sèche", true, false},
    {u"PY", u"embruns", false, true},
    {u"PO", u"tourbillons de poussière ou de sable", false, true},
    {u"SQ", u"grains", false, true},
    {u"FC", u"nuage en entonnoir", false, false},
    {u"SS", u"tempête de sable", true, false},
    {u"DS", u"tempête de poussière", true, false},
};

// Linear search. nullptr for any pair not in the table, which makes phenomena give up on the whole
// code.
const Noun *phenomenon(QStringView code)
{
    for (const Noun &n : Phenomena) {
        if (code == QStringView(n.code, 2))
            return &n;
    }
    return nullptr;
}

// An adjective agreeing with its noun: ("fort", "forte", "forts", "fortes").
struct Adjective
{
    const char16_t *masculine;
    const char16_t *feminine;
    const char16_t *masculinePlural;
    const char16_t *femininePlural;

    QString agreeing(bool feminine, bool plural) const
    {
        return QString::fromUtf16(plural ? (feminine ? femininePlural : masculinePlural)
                                         : (feminine ? this->feminine : masculine));
    }
};

constexpr Adjective Light = {u"faible", u"faible", u"faibles", u"faibles"};
constexpr Adjective Heavy = {u"fort", u"forte", u"forts", u"fortes"};
constexpr Adjective Recent = {u"récent", u"récente", u"récents", u"récentes"};
constexpr Adjective Freezing = {u"verglaçant", u"verglaçante", u"verglaçants", u"verglaçantes"};
constexpr Adjective Icing = {u"givrant", u"givrante", u"givrants", u"givrantes"};
constexpr Adjective Partial = {u"partiel", u"partielle", u"partiels", u"partielles"};
constexpr Adjective Drifting = {u"chassé près du sol", u"chassée près du sol", u"chassés près du sol",
                                u"chassées près du sol"};
constexpr Adjective Blowing = {u"soulevé par le vent", u"soulevée par le vent", u"soulevés par le vent",
                               u"soulevées par le vent"};

struct Phrase
{
    QString words;
    bool feminine = false;
    bool plural = false;
};

void addAdjective(Phrase &p, const Adjective &a)
{
    p.words += u' ' + a.agreeing(p.feminine, p.plural);
}

// "DZ", "RASN", "SHRAGS" without the descriptor: "pluie et neige".
std::optional<Phrase> phenomena(QStringView codes)
{
    // Reads the code two letters at a time. An empty code yields an empty phrase rather than
    // nullopt, which lets weather() read a bare descriptor such as "TS".
    Phrase p;
    const qsizetype count = codes.size() / 2;
    bool allFeminine = true;
    for (qsizetype k = 0; k < count; ++k) {
        const Noun *n = phenomenon(codes.sliced(2 * k, 2));
        if (!n)
            return std::nullopt;
        if (k > 0)
            p.words += k + 1 == count ? u" et "_s : u", "_s;
        p.words += QStringView(n->words);
        allFeminine = allFeminine && n->feminine;
        p.plural = n->plural;
        p.feminine = n->feminine;
    }
    // Several nouns make a plural that is feminine only when every noun is: "RASN" is feminine
    // plural, "RAGS" masculine plural because grésil is masculine.
    if (count > 1) {
        p.plural = true;
        p.feminine = allFeminine;
    }
    return p;
}

void appendMetres(Words &out, int metres)
{
    appendWholeNumber(out, metres);
    out += u" m";
}

void appendFeetWithMetres(Words &out, int feet)
{
    appendWholeNumber(out, feet);
    out += u" ft (";
    // Metres are rounded to the nearest ten: 1500 ft is 457.2 m, or 45.72 tens, which rounds to
    // 46, giving 460 m.
    appendWholeNumber(out, std::lround(feet * 0.3048 / 10.0) * 10);
    out += u" m)";
}

void appendDistance(Words &out, int metres)
{
    // 9999, the top coded visibility, and anything above it read as 10 km or more.
    if (metres >= 9999) {
        out += u"10 km ou plus";
        return;
    }
    if (metres < 5000) {
        appendMetres(out, metres);
        return;
    }
    // From 5000 m the distance is given in kilometres with one decimal after a comma. 6500 gives
    // 65 tenths, "6,5 km"; 7000 gives 70 tenths, and the zero decimal is dropped: "7 km".
    const int tenths = int(std::lround(metres / 100.0));
    appendWholeNumber(out, tenths / 10);
    if (tenths % 10 != 0) {
        out += u',';
        appendWholeNumber(out, tenths % 10);
    }
    out += u" km";
}

QStringView compassWords(QStringView point)
{
    static constexpr std::pair<const char16_t *, const char16_t *> Points[] = {
        {u"N", u"le nord"},   {u"NE", u"le nord-est"}, {u"E", u"l'est"},     {u"SE", u"le sud-est"},
        {u"S", u"le sud"},    {u"SW", u"le sud-ouest"}, {u"W", u"l'ouest"}, {u"NW", u"le nord-ouest"}};
    for (const auto &[code, words] : Points) {
        if (point == QStringView(code))
            return QStringView(words);
    }
    // A point not in the table is returned as written.
    return point;
}

int knotsToKmh(int knots)
{
    return int(std::lround(knots * 1.852));
}

// In knots the `speed` argument is not used and `knots` is written, 15 kt giving 27.78, so 28
// km/h. In metres per second the km/h figure is speed × 3.6, so 10 m/s gives 36 km/h.
void appendSpeed(Words &out, int speed, int knots, bool metresPerSecond)
{
    if (metresPerSecond) {
        appendWholeNumber(out, speed);
        out += u" m/s (";
        appendWholeNumber(out, std::lround(speed * 3.6));
    } else {
        appendWholeNumber(out, knots);
        out += u" kt (";
        appendWholeNumber(out, knotsToKmh(knots));
    }
    out += u" km/h)";
}

void appendWind(Words &out, QStringView t)
{
    const GroupReading::Wind w = GroupReading::wind(t);
    // A group with no speed read counts as unmeasured, even when it is marked measured.
    if (!w.measured || !w.speed) {
        out += u"vent non mesuré";
        return;
    }
    // Calm only when no gust is given; a zero speed with a gust is read out in full.
    if (*w.speed == 0 && !w.gust) {
        out += u"vent calme";
        return;
    }
    out += u"vent ";
    if (w.variable) {
        out += u"de direction variable";
    } else if (w.direction) {
        appendWholeNumber(out, *w.direction, 3);
        out += u"°";
    } else {
        out += u"de direction inconnue";
    }
    out += u' ';
    appendSpeed(out, *w.speed, *w.speedKt, w.metresPerSecond);
    if (w.gust) {
        out += u", rafales ";
        appendSpeed(out, *w.gust, *w.gustKt, w.metresPerSecond);
    }
}

// "1 1/2" and "SM": the miles as written, with "plus de"/"moins de" for P and M.
void appendMiles(Words &out, QStringView whole, QStringView t)
{
    // P and M become the bound, which is repeated inside the parentheses: "P6SM" reads "visibilité
    // plus de 6 SM (plus de …)".
    QStringView bound;
    QStringView m = t.chopped(2);
    if (m.startsWith(u'P')) {
        bound = u"plus de ";
        m = m.sliced(1);
    } else if (m.startsWith(u'M')) {
        bound = u"moins de ";
        m = m.sliced(1);
    }
    // The whole-mile group just before, if any, is added to this group's miles: "1" then "1/2SM"
    // is 1.5 miles, written "1 1/2 SM".
    double miles = GroupReading::statuteMiles(t).value_or(0);
    if (!whole.isEmpty())
        miles += digitsValue(whole);
    out += u"visibilité ";
    out += bound;
    if (!whole.isEmpty()) {
        out += whole;
        out += u' ';
    }
    out += m;
    out += u" SM (";
    out += bound;
    // Miles past 10 km are said as they are: "15SM" is 24 km.
    const int metres = GroupReading::milesToMetres(miles);
    if (metres >= 9999) {
        appendWholeNumber(out, std::lround(metres / 1000.0));
        out += u" km";
    } else {
        appendDistance(out, metres);
    }
    out += u')';
}

void appendRunwayRange(Words &out, QStringView t)
{
    // t is "R", the runway, a slash, then the value: one distance or two joined by V, an optional
    // FT, then an optional trend letter after an optional slash.
    const qsizetype slash = t.indexOf(u'/');
    const QStringView runway = t.sliced(1, slash - 1);
    QStringView value = t.sliced(slash + 1);
    const bool feet = value.contains(u"FT");
    // Reads an optional P or M, then exactly four digits, and moves value past them, so each call
    // leaves value at whatever follows its distance.
    const auto distance = [&value, &out, feet] {
        if (value.startsWith(u'P')) {
            out += u"plus de ";
            value = value.sliced(1);
        } else if (value.startsWith(u'M')) {
            out += u"moins de ";
            value = value.sliced(1);
        }
        const int number = digitsValue(value.first(4));
        value = value.sliced(4);
        if (feet)
            appendFeetWithMetres(out, number);
        else
            appendMetres(out, number);
    };
    out += u"portée visuelle de piste ";
    out += runway;
    out += u" : ";
    const qsizetype v = value.indexOf(u'V');
    // A range such as "0600V1000FT/U" reads the first distance, skips the V and reads the second:
    // from 600 ft (180 m) to 1000 ft (300 m), rising.
    if (v > 0) {
        out += u"de ";
        distance();
        value = value.sliced(1);  // the V
        out += u" à ";
        distance();
    } else {
        distance();
    }
    // FT and then the slash come after the last distance, so both are removed before the trend
    // letter is matched; any other remainder adds nothing.
    if (value.startsWith(u"FT"))
        value = value.sliced(2);
    if (value.startsWith(u'/'))
        value = value.sliced(1);
    if (value == u"U")
        out += u", en hausse";
    else if (value == u"D")
        out += u", en baisse";
    else if (value == u"N")
        out += u", sans changement";
}

void appendRunwayState(Words &out, QStringView t)
{
    // The snow closure of the whole aerodrome is matched before any slash is looked for.
    if (t == u"R/SNOCLO") {
        out += u"aérodrome fermé par la neige";
        return;
    }
    const qsizetype slash = t.indexOf(u'/');
    const QStringView runway = t.sliced(1, slash - 1);
    const QStringView state = t.sliced(slash + 1);
    if (state.startsWith(u"CLRD")) {
        out += u"piste ";
        out += runway;
        out += u" dégagée";
        return;
    }
    // Any state other than a cleared runway is not decoded and is shown in its coded form.
    out += u"état de la piste ";
    out += runway;
    out += u" signalé (";
    out += state;
    out += u')';
}

void appendCloud(Words &out, QStringView t)
{
    const GroupReading::Layer l = GroupReading::layer(t);
    // A vertical visibility replaces the layer: the sky is obscured and only the height is read.
    if (l.amount == u"VV") {
        out += u"ciel invisible, visibilité verticale ";
        if (l.feet)
            appendFeetWithMetres(out, *l.feet);
        else
            out += u"non mesurée";
        return;
    }
    // Any amount other than these four reads as not observed.
    out += l.amount == u"FEW"   ? u"quelques nuages"
        : l.amount == u"SCT"    ? u"nuages épars"
        : l.amount == u"BKN"    ? u"nuages fragmentés"
        : l.amount == u"OVC"    ? u"ciel couvert"
                                : u"nuages en quantité non observée";
    if (l.type == u"CB")
        out += u" de cumulonimbus";
    else if (l.type == u"TCU")
        out += u" de cumulus bourgeonnants";
    if (l.feet) {
        out += u" à ";
        appendFeetWithMetres(out, *l.feet);
    } else {
        out += u" à hauteur inconnue";
    }
    // The "///" type is said last, after the height.
    if (l.type == u"///")
        out += u" (type non observé)";
}

void appendTemperatures(Words &out, QStringView t)
{
    const qsizetype slash = t.indexOf(u'/');
    const auto air = GroupReading::signedTemperature(t.first(slash));
    const auto dew = GroupReading::signedTemperature(t.sliced(slash + 1));
    out += u"température ";
    appendWholeNumber(out, air.value_or(0));
    out += u" °C";
    // An unreadable dew point is left out.
    if (dew) {
        out += u", point de rosée ";
        appendWholeNumber(out, *dew);
        out += u" °C";
    }
}

void appendPressure(Words &out, QStringView t)
{
    // Q gives hectopascals directly. Otherwise the digits are hundredths of an inch of mercury:
    // 2992 reads 29,92 inHg, and 29.92 × 33.8639 = 1013.2, so 1013 hPa.
    const int value = digitsValue(t.sliced(1));
    out += u"QNH ";
    if (t[0] == u'Q') {
        appendWholeNumber(out, value);
        out += u" hPa";
        return;
    }
    appendWholeNumber(out, value / 100);
    out += u',';
    appendWholeNumber(out, value % 100, 2);
    out += u" inHg (";
    appendWholeNumber(out, std::lround(value / 100.0 * 33.8639));
    out += u" hPa)";
}

// Takes g by reference. It reads the WindShear groups after the current one, stopping at the end,
// at another kind or at a new "WS", then steps g back one so the caller's ++g lands on the first
// group not read. "WS R24 RWY06" reads "cisaillement de vent piste 24, 06".
void appendWindShear(Words &out, const MetarGroup *&g, const MetarGroup *last)
{
    QStringList runways;
    bool all = false;
    for (++g; g < last && g->kind == GroupKind::WindShear && g->text != u"WS"; ++g) {
        if (g->text == u"ALL")
            all = true;
        else if (g->text.startsWith(u"RWY") && g->text.size() > 3)
            runways.append(g->text.sliced(3).toString());
        else if (g->text.startsWith(u'R') && g->text != u"RWY")
            runways.append(g->text.sliced(1).toString());
    }
    --g;
    // ALL makes the text name every runway, whatever runways were also listed; an RWY with no
    // number adds no runway.
    if (all)
        out += u"cisaillement de vent sur toutes les pistes";
    else if (runways.isEmpty())
        out += u"cisaillement de vent";
    else
        out += u"cisaillement de vent piste "_s + runways.join(u", "_s);
}

// Where the words of the groups go: one text with a separator between
// parts (the body's reading), or a list of parts. Each part is written in
// `m_words`, handed over when the next begins and at finish().
class Parts
{
public:
    // m_joinedEmpty is taken once, here. A target that already holds text gets the separator
    // before the first part too, which lets appendWords continue an existing line.
    Parts(QString *joined, QStringView separator, QStringList *list)
        : m_joined(joined), m_separator(separator), m_list(list), m_joinedEmpty(joined && joined->isEmpty())
    {
    }

    // Where the next part is written.
    Words &next()
    {
        // In the joined form every part after the first starts with the separator. The parts build
        // up in m_words and reach the target only at finish().
        if (m_joined) {
            if (!m_joinedEmpty || !m_words.isEmpty())
                m_words += m_separator;
            return m_words;
        }
        // In the list form a part is stored only when the next one opens, so the last part needs
        // finish().
        if (m_open)
            m_list->append(m_words.toString());
        m_open = true;
        m_words.clear();
        return m_words;
    }

    void finish()
    {
        if (m_joined)
            m_words.appendTo(*m_joined);
        else if (m_open)
            m_list->append(m_words.toString());
        m_open = false;
        // Clearing makes a second finish() add nothing.
        m_words.clear();
    }

private:
    QString *m_joined;
    QStringView m_separator;
    QStringList *m_list;
    bool m_joinedEmpty;
    bool m_open = false;
    Words m_words;
};

void writeWords(Parts &parts, const MetarGroup *first, const MetarGroup *last, QStringList *unread)
{
    QStringView whole;  // the "1" of "1 1/2SM"
    bool visibilitySeen = false;
    // The WindShear case moves g itself, past the groups it has read.
    for (const MetarGroup *g = first; g < last; ++g) {
        const QStringView t = g->text;
        switch (g->kind) {
        case GroupKind::ReportWord:
        case GroupKind::Station:
        case GroupKind::Time:
        case GroupKind::Validity:
        case GroupKind::Amended:
        case GroupKind::Cancelled:
        case GroupKind::ForecastTemperature:
        case GroupKind::ChangeTime:
        case GroupKind::FromWord:
            break;
        case GroupKind::Auto:
            parts.next() += u"observation automatique";
            break;
        case GroupKind::Corrected:
            parts.next() += u"message corrigé";
            break;
        case GroupKind::Nil:
            parts.next() += u"pas de message";
            break;
        case GroupKind::Wind:
            appendWind(parts.next(), t);
            break;
        case GroupKind::WindSector: {
            Words &out = parts.next();
            out += u"direction variable de ";
            out += t.first(3);
            out += u"° à ";
            out += t.sliced(4);
            out += u"°";
            break;
        }
        case GroupKind::Cavok:
            parts.next() += u"CAVOK : visibilité 10 km ou plus, pas de nuage significatif, pas de temps significatif";
            break;
        case GroupKind::Visibility: {
            Words &out = parts.next();
            // A visibility whose first four characters are not all digits is read as not measured.
            if (!allDigits(t.first(4))) {
                out += u"visibilité non mesurée";
            } else if (visibilitySeen && t.size() == 4) {
                // "1400 1000": the second is the lowest visibility, its direction not given.
                out += u"visibilité minimale ";
                appendDistance(out, digitsValue(t));
            } else {
                out += u"visibilité ";
                appendDistance(out, digitsValue(t.first(4)));
                if (t.size() > 4)  // NDV
                    out += u" (pas de variation selon la direction signalée)";
            }
            break;
        }
        case GroupKind::MinimumVisibility: {
            Words &out = parts.next();
            out += u"visibilité minimale ";
            appendDistance(out, digitsValue(t.first(4)));
            out += u" vers ";
            out += compassWords(t.sliced(4));
            break;
        }
        case GroupKind::WholeMiles:
            // `continue` skips the reset at the end of the loop, so the whole-miles number reaches
            // only the group right after it; any other group clears it.
            whole = t;
            continue;
        case GroupKind::Miles:
            appendMiles(parts.next(), whole, t);
            break;
        case GroupKind::RunwayRange:
            appendRunwayRange(parts.next(), t);
            break;
        case GroupKind::RunwayState:
            appendRunwayState(parts.next(), t);
            break;
        case GroupKind::Weather:
        case GroupKind::RecentWeather:
        case GroupKind::NotObserved:
            // Present weather, recent weather and the not-observed code all go to weather(), which
            // handles RE and "//" itself.
            parts.next() += FrenchReading::weather(t);
            break;
        case GroupKind::Cloud:
        case GroupKind::VerticalVisibility:
            appendCloud(parts.next(), t);
            break;
        case GroupKind::NoCloud:
            // Any other no-cloud code reads as no cloud below 12000 ft.
            parts.next() += t == u"NSC"   ? u"pas de nuage significatif"
                            : t == u"NCD" ? u"aucun nuage détecté"
                            : t == u"SKC" ? u"ciel clair"
                                          : u"aucun nuage sous 12000 ft (3660 m)";
            break;
        case GroupKind::NoWeather:
            parts.next() += u"fin du temps significatif";
            break;
        case GroupKind::Temperatures:
            appendTemperatures(parts.next(), t);
            break;
        case GroupKind::Pressure:
            appendPressure(parts.next(), t);
            break;
        case GroupKind::WindShear:
            appendWindShear(parts.next(), g, last);
            break;
        case GroupKind::Colour:
        {
            Words &out = parts.next();
            out += u"état ";
            out += t;
            break;
        }
        case GroupKind::Unknown:
        case GroupKind::Becoming:
        case GroupKind::Temporary:
        case GroupKind::Intermittent:
        case GroupKind::NoSignificantChange:
        case GroupKind::Probability:
        case GroupKind::From:
        case GroupKind::Until:
        case GroupKind::At:
        case GroupKind::Remark:
            // Change groups, remarks and unknown groups are not put into words. When unread is
            // given they are added to it as written, in report order.
            if (unread)
                unread->append(t.toString());
            break;
        }
        whole = {};
        // After any visibility, miles or CAVOK group, a bare four-digit visibility is read as the
        // minimum one.
        visibilitySeen = visibilitySeen || g->kind == GroupKind::Visibility || g->kind == GroupKind::Miles
            || g->kind == GroupKind::Cavok;
    }
}

} // namespace

namespace FrenchReading {

// Peels the code from the left in a fixed order: RE, then one of -, + or VC, then at most one
// descriptor, then the phenomenon pairs. Adjectives then follow the noun in the same order:
// descriptor, intensity, vicinity, recent. So "RE+TSRA" is a heavy thunderstorm with rain, said as
// recent.
QString weather(QStringView code)
{
    if (code == u"//")
        return u"temps présent non observé"_s;
    bool recent = false;
    if (code.startsWith(u"RE")) {
        recent = true;
        code = code.sliced(2);
    }
    const Adjective *intensity = nullptr;
    bool vicinity = false;
    if (code.startsWith(u'-')) {
        intensity = &Light;
        code = code.sliced(1);
    } else if (code.startsWith(u'+')) {
        intensity = &Heavy;
        code = code.sliced(1);
    } else if (code.startsWith(u"VC")) {
        vicinity = true;
        code = code.sliced(2);
    }
    QStringView descriptor;
    if (code.size() >= 2) {
        static constexpr std::array<QStringView, 8> Descriptors = {u"MI", u"BC", u"PR", u"DR",
                                                                   u"BL", u"SH", u"TS", u"FZ"};
        for (QStringView d : Descriptors) {
            if (code.first(2) == d) {
                descriptor = d;
                code = code.sliced(2);
                break;
            }
        }
    }
    const std::optional<Phrase> chain = phenomena(code);
    // A pair not in the table, or nothing left at all, returns the code as it stands once the
    // prefixes are removed.
    if (!chain || (chain->words.isEmpty() && descriptor.isEmpty()))
        return code.toString();

    // A tornado is the heavy funnel cloud.
    if (intensity == &Heavy && descriptor.isEmpty() && code == u"FC")
        return recent ? u"tornade ou trombe récente"_s : u"tornade ou trombe"_s;

    Phrase p = *chain;
    // The noun that an intensity qualifies: the precipitation of a
    // thunderstorm ("orage avec pluie forte"), the showers themselves.
    if (descriptor == u"SH") {
        p.words = chain->words.isEmpty() ? u"averses"_s : u"averses de "_s + chain->words;
        p.feminine = true;
        p.plural = true;
    } else if (descriptor == u"TS") {
        if (chain->words.isEmpty()) {
            p = {u"orage"_s, false, false};
        } else {
            // The phrase keeps the gender of what falls, so an intensity agrees with it: "+TSRA"
            // reads "orage avec pluie forte".
            p.words = u"orage avec "_s + chain->words;
        }
    } else if (descriptor == u"FZ") {
        if (chain->words.isEmpty())
            p = {u"phénomène givrant"_s, false, false};
        else
            addAdjective(p, code == u"FG" ? Icing : Freezing);
    } else if (descriptor == u"MI") {
        p.words += u" en couche mince"_s;
    } else if (descriptor == u"BC") {
        p.words = u"bancs de "_s + chain->words;
        // bancs is masculine plural, so later adjectives agree with it and not with the
        // phenomenon.
        p.feminine = false;
        p.plural = true;
    } else if (descriptor == u"PR") {
        addAdjective(p, Partial);
    } else if (descriptor == u"DR") {
        addAdjective(p, Drifting);
    } else if (descriptor == u"BL") {
        addAdjective(p, Blowing);
    }
    if (intensity)
        addAdjective(p, *intensity);
    // "VCSH", with no phenomenon, reads "averses au voisinage".
    if (vicinity)
        p.words += u" au voisinage"_s;
    if (recent)
        addAdjective(p, Recent);
    return p.words;
}

QString feetWithMetres(int feet)
{
    // A one-off Words buffer gives the helper's text to other files as a string.
    Words out;
    appendFeetWithMetres(out, feet);
    return out.toString();
}

QString visibilityDistance(int metres)
{
    Words out;
    appendDistance(out, metres);
    return out.toString();
}

QStringList words(const MetarGroup *first, const MetarGroup *last, QStringList *unread)
{
    // Each group that is read becomes one element, in report order; a whole-miles number is part
    // of the element for the fraction after it.
    QStringList list;
    Parts parts(nullptr, {}, &list);
    writeWords(parts, first, last, unread);
    parts.finish();
    return list;
}

void appendWords(QString &out, QStringView separator, const MetarGroup *first, const MetarGroup *last,
                 QStringList *unread)
{
    // Appends to out. When out already holds text, the separator also comes before the first part.
    Parts parts(&out, separator, nullptr);
    writeWords(parts, first, last, unread);
    parts.finish();
}

QString bodyText(const MetarGroups &groups)
{
    QString text;
    Parts parts(&text, u", ", nullptr);
    const MetarGroup *first = groups.groups.constData();
    // Only the groups before bodyEnd are read, joined by commas, and unread groups are not
    // collected.
    writeWords(parts, first, first + groups.bodyEnd, nullptr);
    parts.finish();
    return text;
}

} // namespace FrenchReading
