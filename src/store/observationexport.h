#pragma once

#include <QString>

#include <functional>

// Writes a station's kept observations to a CSV file as observationsCsv()
// lays it out, a row at a time as they are read, so ten years take no more
// memory than a day. It runs on a thread of its own (the board's export):
// it reads the file through a connection of its own, read-only, and never
// touches the running store. The rows go to a temporary file beside the
// target, renamed over it once whole and on disk: cancelled or failed, the
// target is left as it was and no part of a file stays behind.
enum class ExportOutcome { Written, Cancelled, Failed };

// Told every few hundred rows, from the exporting thread; false cancels.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

// `error` says why in French when it failed.
ExportOutcome exportObservationsCsv(const QString &storePath, const QString &station, const QString &target,
                                    const ExportProgress &progress, QString *error);
