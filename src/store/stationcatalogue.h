#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The world's reporting stations as Debian's weather-util-data lists them in
// stations.gz: an INI-like file of sections such as
//
//   [lfsn]
//   description = Nancy / Essey, France
//   location = (0.8496845, 0.1085013)
//
// with the location in radians (latitude, longitude), or "None". Read once,
// when somebody looks for a station, never at start-up.

struct CatalogueStation
{
    QString code;     // "LFSN"
    QString name;     // "Nancy / Essey"
    QString country;  // "France"
    std::optional<double> latitude;   // radians
    std::optional<double> longitude;  // radians
};

struct StationCatalogue
{
    QList<CatalogueStation> stations;  // in the file's order
    QString error;                     // French; empty when the list was read
};

// Where Debian puts the list.
inline constexpr char DefaultCatalogueFile[] = "/usr/share/weather-util/stations.gz";

// Reads a list in that format, gzip-compressed or plain. A section without a
// four-character code or a description is left out; a missing or unreadable
// location is no location. A file that cannot be read gives no stations and
// says why in French.
StationCatalogue readStationCatalogue(const QString &path);
// The same from text already in memory.
QList<CatalogueStation> parseStationCatalogue(QStringView text);

// A code a person may type for a station the list does not hold: four
// letters or digits ("LFJL", "K1V4").
bool isStationCode(QStringView text);

// Great-circle distance in kilometres from Nancy-Essey; none without a location.
std::optional<int> kilometresFromNancy(const CatalogueStation &station);

// Lower case without accents: "Épinal" and "EPINAL" both give "epinal".
QString foldForSearch(QStringView text);

// The stations a query names, the best first: the code itself, then codes
// that begin with it, then names with a word that begins with it, then names
// that hold it; nearer Nancy first among equals. Each word of the query must
// match ("metz nancy"). At most `limit` results.
QList<CatalogueStation> searchStations(const QList<CatalogueStation> &stations, QStringView query, int limit = 50);
