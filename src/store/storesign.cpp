/*
 * Turns the store's French status texts into a two-line sign: storeSign cuts a message down to its
 * first clause without paths for the short line, while storeWaitSign composes both lines itself
 * from the store's pending and dropped counts.
 */
#include "storesign.h"

#include "observationstore.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

StoreSign storeSign(const QString &fullText, const ObservationStore &store)
{
    // "Historique indisponible : /home/…/observations.sqlite (c'est un
    // dossier, pas un fichier)" reads "Historique indisponible : c'est un
    // dossier, pas un fichier"; what follows a " ; " is for the tool tip.
    QString text = fullText.section(u" ; "_s, 0, 0);
    const QString folder = QFileInfo(store.path()).path();
    // The broken path and the file path go before the folder: the folder is a prefix of the file
    // path, so removing it first would leave the file name behind.
    for (const QString &path : {store.brokenPath(), store.path(), folder}) {
        if (path.isEmpty())
            continue;
        text.replace(u" sous "_s + path, QString());
        text.replace(u' ' + path, QString());
    }
    // Once the path is gone, " : /home/…/observations.sqlite (c'est un dossier…)" has become " :
    // (c'est un dossier…)". Only then is the bare parenthesis unwrapped.
    if (text.contains(u" : ("_s) && text.endsWith(u')')) {
        text.replace(u" : ("_s, u" : "_s);
        text.chop(1);
    }
    return StoreSign{text, fullText};
}

StoreSign storeWaitSign(const ObservationStore &store, const QString &error)
{
    const qsizetype pending = store.pendingCount();
    StoreSign sign;
    if (pending > 0) {
        sign.shortText = u"Historique en attente : %1 ; %2 observation(s) en mémoire"_s.arg(error).arg(pending);
        sign.fullText = u"Historique en attente : %1 (%2) ; %3 observation(s) gardée(s) en mémoire, écrites dès que possible"_s
                            .arg(store.path(), error)
                            .arg(pending);
    } else {
        sign.shortText = u"Historique non enregistré : %1"_s.arg(error);
        sign.fullText = u"Historique non enregistré : %1 (%2)"_s.arg(store.path(), error);
    }
    // Both lines get the dropped count, whichever of the two branches above was taken.
    if (store.pendingDropped() > 0) {
        sign.shortText += u", %1 perdue(s)"_s.arg(store.pendingDropped());
        sign.fullText +=
            u" ; %1 plus ancienne(s) perdue(s), la mémoire d'attente étant pleine"_s.arg(store.pendingDropped());
    }
    return sign;
}
