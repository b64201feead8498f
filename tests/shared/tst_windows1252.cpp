/*
 * Tests the Windows1252 conversion in both directions. Known characters must map to fixed bytes
 * and back again. Each of the 256 byte values must survive a decode and encode round trip, and
 * each character outside the code page must become one question mark.
 */
#include "windows1252.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestWindows1252 : public QObject
{
    Q_OBJECT

private slots:
    void bytesOfKnownCharacters_data();
    void bytesOfKnownCharacters();
    void everyByteRoundTrips();
    void unmappableCharactersBecomeQuestionMarks();
};

void TestWindows1252::bytesOfKnownCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << u"Plafond  : \r\n"_s << QByteArray("Plafond  : \r\n");
    QTest::newRow("french accents") << u"éàèê"_s << QByteArray("\xE9\xE0\xE8\xEA");
    QTest::newRow("euro sign") << u"€"_s << QByteArray("\x80");
    QTest::newRow("curly quotes") << u"\u2018\u2019"_s << QByteArray("\x91\x92");
    QTest::newRow("y diaeresis") << u"\u0178"_s << QByteArray("\x9F");
}

void TestWindows1252::bytesOfKnownCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Windows1252::fromUnicode(text), bytes);
    QCOMPARE(Windows1252::toUnicode(bytes), text);
}

void TestWindows1252::everyByteRoundTrips()
{
    QByteArray all;
    // Every byte value appears once, in order; each must decode to exactly one character for the
    // size check below to hold.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = Windows1252::toUnicode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(Windows1252::fromUnicode(text), all);
}

void TestWindows1252::unmappableCharactersBecomeQuestionMarks()
{
    QCOMPARE(Windows1252::fromUnicode(u"a\u0416b"_s), QByteArray("a?b"));
    // A pair outside the BMP gives one question mark, not one for each half.
    QCOMPARE(Windows1252::fromUnicode(u"x\U0001F600y"_s), QByteArray("x?y"));
    // A lone surrogate half cannot be mapped either, so it also becomes a question mark.
    QCOMPARE(Windows1252::fromUnicode(u"\xD800"_s), QByteArray("?"));
}

QTEST_GUILESS_MAIN(TestWindows1252)
#include "tst_windows1252.moc"
