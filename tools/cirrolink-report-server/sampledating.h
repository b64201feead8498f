#pragma once

#include <QByteArray>
#include <QDateTime>

// A sample station file moved in time so that its date line falls on
// `nowUtc`'s half hour: the date line, the report's "121100Z", a forecast's
// validity "1212/1312", its "FM130900" and "TX12/1214Z", all by the same
// shift. A first demo then shows fresh reports, not ones days old.
// A file without a date line is returned as it is.
QByteArray datedToNow(const QByteArray &file, const QDateTime &nowUtc);
