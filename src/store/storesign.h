#pragma once

#include <QString>

class ObservationStore;

// What the main window says of the history: a short line that reads whole
// in the window's width, and the whole text (paths, every clause) for the
// sign's tool tip and the board.
struct StoreSign
{
    QString shortText;
    QString fullText;

    bool isEmpty() const { return fullText.isEmpty(); }
};

// A text of the store (open()'s message, takeNotice()) as a sign: its first
// clause without the paths, which the whole text keeps.
StoreSign storeSign(const QString &fullText, const ObservationStore &store);

// After a write or a retry that failed with `error` (the cause, in French):
// the rows waiting in memory, or the row not kept, and the oldest lost past
// the most kept.
StoreSign storeWaitSign(const ObservationStore &store, const QString &error);
