/*
 * Reads the station list, a gzip file or a plain one, made of "[CODE]" sections with description=
 * and location= keys, into CatalogueStation records, and searches them. readStationCatalogue
 * unpacks the file with gunzip, then parseStationCatalogue walks its lines, opening a station at
 * each valid code header and filling name, country and position from the keys; finish() cleans the
 * texts and drops stations left without a name. searchStations folds the query and each name with
 * foldForSearch, gives each station the rank of its weakest word match from matchRank, and breaks
 * ties by great-circle distance from Nancy-Essey, with unplaced stations last.
 */
#include "stationcatalogue.h"

#include "plaintext.h"

#include <QFile>
#include <QLocale>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double NancyLatitude = 0.8496845;   // radians, Nancy-Essey
constexpr double NancyLongitude = 0.1085013;
constexpr double EarthRadiusKm = 6371.0;
// Checked before each chunk is appended, so the unpacked bytes never pass this cap and a stream
// that keeps unpacking cannot fill memory.
constexpr qint64 MaxCatalogueBytes = 64 * 1024 * 1024;  // the real list is about 1.3 MB

// Gives the unpacked bytes, or nullopt with `error` set in French for a missing or unreadable
// file, a read error, a list past the cap or a stream that fails at its close.
std::optional<QByteArray> gunzip(const QString &path, QString *error)
{
    QFile file(path);
    // A missing file and a file that cannot be read get different messages; only an open error on
    // a file that does not exist counts as missing.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.error() == QFileDevice::OpenError && !file.exists()
            ? u"la liste des stations est introuvable (%1)"_s.arg(path)
            : u"la liste des stations ne peut pas être lue (%1 : %2)"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    // gzdopen takes the descriptor over; a plain file is read as it is.
    gzFile gz = gzdopen(dup(file.handle()), "rb");
    if (!gz) {
        *error = u"la liste des stations ne peut pas être lue (%1)"_s.arg(path);
        return std::nullopt;
    }
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const int n = gzread(gz, chunk, sizeof chunk);
        // A negative count is a zlib read error; both failures close the stream before returning.
        if (n < 0 || bytes.size() + n > MaxCatalogueBytes) {
            gzclose(gz);
            *error = u"la liste des stations est abîmée (%1)"_s.arg(path);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(chunk, n);
    }
    // A stream cut in the middle reads as far as it goes; only the close tells.
    if (gzclose(gz) != Z_OK) {
        *error = u"la liste des stations est abîmée (%1)"_s.arg(path);
        return std::nullopt;
    }
    return bytes;
}

// Decimal radians within ±limit; text that is not a number, NaN, infinity or out of range gives
// nullopt.
std::optional<double> radians(QStringView text, double limit)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > limit)
        return std::nullopt;
    return value;
}

// "(0.8496845, 0.1085013)"; "None" for a station nobody placed.
void readLocation(QStringView value, CatalogueStation &station)
{
    value = value.trimmed();
    if (!value.startsWith(u'(') || !value.endsWith(u')'))
        return;
    value = value.mid(1, value.size() - 2);
    const qsizetype comma = value.indexOf(u',');
    if (comma < 0)
        return;
    // Latitude is bounded by π/2 and longitude by π; both are set only when both read, so a
    // station has both or neither.
    const auto latitude = radians(value.left(comma), M_PI / 2);
    const auto longitude = radians(value.mid(comma + 1), M_PI);
    if (latitude && longitude) {
        station.latitude = latitude;
        station.longitude = longitude;
    }
}

// A region code is one to three uppercase letters or digits, such as "GES".
bool isRegionCode(QStringView part)
{
    return !part.isEmpty() && part.size() <= 3
        && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isUpper() || c.isDigit(); });
}

// "Nancy / Essey, France"; "Épinal-Mirecourt Airport, Épinal/Mirecourt, GES, FR"
// (a region and the country's ISO code); "unknown station in Solomon Islands".
void readDescription(QStringView value, CatalogueStation &station)
{
    value = value.trimmed();
    static constexpr QStringView Unknown = u"unknown station in ";
    // "unknown station in Solomon Islands" gives the name "station sans nom" and the country
    // "Solomon Islands".
    if (value.startsWith(Unknown)) {
        station.name = u"station sans nom"_s;
        station.country = value.mid(Unknown.size()).trimmed().toString();
        return;
    }
    QList<QStringView> parts;
    for (QStringView part : value.tokenize(u','))
        parts.append(part.trimmed());
    // With no comma the whole text is the name and the country stays empty.
    if (parts.size() < 2) {
        station.name = value.toString();
        return;
    }
    QStringView country = parts.takeLast();
    // Two uppercase letters are read as an ISO code: "FR" gives QLocale's name for France, and an
    // unknown code is kept as written. In the Épinal example, "GES" is then dropped, leaving
    // "Épinal-Mirecourt Airport, Épinal/Mirecourt"; a region code is dropped only when another
    // part remains.
    if (country.size() == 2 && country.at(0).isUpper() && country.at(1).isUpper()) {
        const QLocale::Territory territory = QLocale::codeToTerritory(country);
        station.country = territory == QLocale::AnyTerritory ? country.toString() : QLocale::territoryToString(territory);
        if (parts.size() > 1 && isRegionCode(parts.last()))
            parts.removeLast();
    } else {
        station.country = country.toString();
    }
    QStringList names;
    for (QStringView part : parts)
        names.append(part.toString());
    station.name = names.join(u", "_s);
}

// 0 for the exact code, 1 for a code prefix, 2 for a match at the start of a word in the name, 3
// for one only inside a word, -1 for none. A match inside a word does not stop the search, since a
// later one may start a word.
int matchRank(const QString &foldedCode, const QString &foldedName, QStringView word)
{
    if (foldedCode == word)
        return 0;
    if (foldedCode.startsWith(word))
        return 1;
    qsizetype at = foldedName.indexOf(word);
    int rank = -1;
    while (at >= 0) {
        const bool wordStart = at == 0 || !foldedName.at(at - 1).isLetterOrNumber();
        if (wordStart)
            return 2;
        rank = 3;
        at = foldedName.indexOf(word, at + 1);
    }
    return rank;
}

} // namespace

// A "[" line that is not a valid four-character code leaves no current station, so its key lines
// are skipped until the next header. Keys other than description and location are ignored, and a
// repeated key overwrites the earlier value.
QList<CatalogueStation> parseStationCatalogue(QStringView text)
{
    QList<CatalogueStation> stations;
    std::optional<CatalogueStation> current;
    auto finish = [&] {
        // The list is outside text: a name holding ESC or a right-to-left
        // override never reaches a window, a notification or a file.
        if (current) {
            current->name = PlainText::cleanName(current->name);
            current->country = PlainText::cleanName(current->country);
        }
        // Cleaning runs before this test, so a name that cleans to nothing also drops the station.
        if (current && !current->name.isEmpty())
            stations.append(*current);
        current.reset();
    };
    for (QStringView line : text.tokenize(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            finish();
            if (line.endsWith(u']') && isStationCode(line.mid(1, line.size() - 2))) {
                current.emplace();
                current->code = line.mid(1, line.size() - 2).toString().toUpper();
            }
            continue;
        }
        if (!current)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;  // a broken line: the rest of the section still counts
        const QStringView key = line.left(equals).trimmed();
        const QStringView value = line.mid(equals + 1);
        if (key == u"description")
            readDescription(value, *current);
        else if (key == u"location")
            readLocation(value, *current);
    }
    finish();
    return stations;
}

StationCatalogue readStationCatalogue(const QString &path)
{
    StationCatalogue catalogue;
    const auto bytes = gunzip(path, &catalogue.error);
    if (!bytes)
        return catalogue;
    catalogue.stations = parseStationCatalogue(QString::fromUtf8(*bytes));
    if (catalogue.stations.isEmpty())
        catalogue.error = u"la liste des stations ne contient aucune station (%1)"_s.arg(path);
    return catalogue;
}

// Exactly four ASCII letters or digits in either case; parseStationCatalogue stores the code in
// upper case.
bool isStationCode(QStringView text)
{
    return text.size() == 4 && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    });
}

std::optional<int> kilometresFromNancy(const CatalogueStation &station)
{
    if (!station.latitude || !station.longitude)
        return std::nullopt;
    const double dLat = *station.latitude - NancyLatitude;
    const double dLon = *station.longitude - NancyLongitude;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(NancyLatitude) * std::cos(*station.latitude) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Haversine formula; std::min holds sqrt(a) at 1 when rounding pushes it just past, so asin
    // stays defined. A station at Nancy's own coordinates gives 0 km.
    return int(std::lround(2 * EarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)))));
}

QString foldForSearch(QStringView text)
{
    // NFKD splits "É" into "E" and a non-spacing accent; the loop drops the accent and the final
    // case fold gives "e".
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        // Letters that carry no accent to drop but that people type plainly:
        // "Sauðárkrókur" is looked for as "saudarkrokur".
        switch (c.toLower().unicode()) {
        case 0x00F0: folded.append(u'd'); break;        // ð
        case 0x00FE: folded.append(u"th"); break;       // þ
        case 0x00E6: folded.append(u"ae"); break;       // æ
        case 0x0153: folded.append(u"oe"); break;       // œ
        case 0x00F8: folded.append(u'o'); break;        // ø
        case 0x0142: folded.append(u'l'); break;        // ł
        case 0x0111: folded.append(u'd'); break;        // đ
        case 0x0131: folded.append(u'i'); break;        // ı
        default: folded.append(c); break;
        }
    }
    return folded.toCaseFolded();
}

QList<CatalogueStation> searchStations(const QList<CatalogueStation> &stations, QStringView query, int limit)
{
    QStringList words;
    for (QStringView word : foldForSearch(query).tokenize(u' ', Qt::SkipEmptyParts))
        words.append(word.toString());
    if (words.isEmpty() || limit <= 0)
        return {};

    struct Hit
    {
        int rank;
        int distance;
        qsizetype index;
    };
    QList<Hit> hits;
    for (qsizetype i = 0; i < stations.size(); ++i) {
        const CatalogueStation &station = stations.at(i);
        const QString code = station.code.toCaseFolded();
        const QString name = foldForSearch(station.name);
        // Every word must match the code or the name, and a station ranks by its worst word:
        // "nancy essey" matched as word starts ranks 2.
        int worst = 0;
        for (const QString &word : words) {
            const int rank = matchRank(code, name, word);
            if (rank < 0) {
                worst = -1;
                break;
            }
            worst = std::max(worst, rank);
        }
        if (worst >= 0)
            hits.append({worst, kilometresFromNancy(station).value_or(INT_MAX), i});
    }
    // The stable sort keeps catalogue order among stations of equal rank and distance.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
        return std::tie(a.rank, a.distance) < std::tie(b.rank, b.distance);
    });
    QList<CatalogueStation> found;
    for (qsizetype i = 0; i < hits.size() && i < limit; ++i)
        found.append(stations.at(hits.at(i).index));
    return found;
}
