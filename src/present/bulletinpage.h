#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

struct StationResults;

inline constexpr char BulletinFileName[] = "metar_visu_kv01.html";

// The bulletin of one station: a small HTML fragment whose bytes other tools
// read as they stand, so its fixed pieces never change. The texts that come
// from the server's answer are escaped for '&', '<' and '>' so that an answer
// cannot inject markup.
QString bulletinPage(QStringView displayName, const StationResults &results, int station);

// The page as the file holds it: Windows-1252, one byte per character.
QByteArray bulletinBytes(const QString &page);
