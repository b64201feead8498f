#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The report server's answers and the bulletin file carry one byte per
// character in the Windows-1252 code page; inside the program text is QString.
// Qt 6.4 has no codec for it, so this is the one place where bytes and text meet.
namespace Windows1252 {

// Every byte maps to one character. The five bytes the code page leaves
// undefined (81, 8D, 8F, 90, 9D) map to the control characters of the same
// value, as Windows itself does, so no byte is ever lost.
QString toUnicode(QByteArrayView bytes);

// Characters the code page cannot hold become '?'. Surrogate pairs count as
// one character and give one '?'.
QByteArray fromUnicode(QStringView text);

} // namespace Windows1252
