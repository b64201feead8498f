/*
 * Tests PlainText in its three uses. forDisplay turns each control, break or direction character
 * into one blank, replaces a lone surrogate half with the replacement character and adds the
 * ellipsis only past the limit. forToolTip escapes markup and wraps the texts in a pre-wrap
 * paragraph. cleanName removes controls and direction marks outright, makes a run of breaks one
 * blank, keeps markup as text and cuts at NameLimit.
 */
#include "plaintext.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Outside text on one line of the window: controls made blanks, and cut
// with "…" only past its bound; names cleaned of what would break or reorder
// the program's own texts.
class TestPlainText : public QObject
{
    Q_OBJECT

private slots:
    void forDisplay_data();
    void forDisplay();
    void toolTipShowsMarkupLiterally();
    void namesAreCleaned_data();
    void namesAreCleaned();
};

void TestPlainText::forDisplay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown");
    QTest::newRow("under the bound") << u"LFSN"_s << 5 << u"LFSN"_s;
    QTest::newRow("exactly at the bound: whole, no mark") << u"LFSN1"_s << 5 << u"LFSN1"_s;
    // With a limit of 5, the sixth character is dropped and the mark is added after the limit, so
    // the result is six characters long.
    QTest::newRow("one past the bound: cut, marked") << u"LFSN12"_s << 5 << u"LFSN1…"_s;
    QTest::newRow("the default bound, exactly") << QString(PlainText::DefaultLimit, u'x') << int(PlainText::DefaultLimit)
                                                << QString(PlainText::DefaultLimit, u'x');
    QTest::newRow("the default bound, one past")
        << QString(PlainText::DefaultLimit + 1, u'x') << int(PlainText::DefaultLimit)
        << QString(PlainText::DefaultLimit, u'x') + u'…';
    // Each of the three characters becomes its own blank, so CR and LF together give two.
    QTest::newRow("line breaks and tabs become blanks") << u"A\r\nB\tC"_s << 20 << u"A  B C"_s;
    QTest::newRow("bidirectional controls become blanks") << u"A\u202EB\u2066C"_s << 20 << u"A B C"_s;
    QTest::newRow("line and paragraph separators") << u"A\u2028B\u2029C"_s << 20 << u"A B C"_s;
    // A surrogate pair counts as one character and is kept whole.
    QTest::newRow("a pair kept whole") << u"A\U0001F600B"_s << 20 << u"A\U0001F600B"_s;
    // Only a half with no partner is replaced, and it still takes one place.
    QTest::newRow("a lone half replaced") << u"A"_s + QChar(0xD800) + u"B"_s << 20 << u"A\uFFFDB"_s;
}

void TestPlainText::forDisplay()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QTEST(PlainText::forDisplay(text, limit), "shown");
}

void TestPlainText::toolTipShowsMarkupLiterally()
{
    // Both texts go into one paragraph, joined by a br; the angle brackets and the ampersand are
    // escaped, and the newline inside the second text becomes a blank.
    QCOMPARE(PlainText::forToolTip({u"<b>LFSN</b> & co"_s, u"A\nB"_s}),
             u"<p style='white-space:pre-wrap'>&lt;b&gt;LFSN&lt;/b&gt; &amp; co<br>A B</p>"_s);
}

void TestPlainText::namesAreCleaned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("a plain name, accents kept") << u"Épinal-Mirecourt"_s << u"Épinal-Mirecourt"_s;
    QTest::newRow("a name beyond the BMP kept") << u"Gare 🚉"_s << u"Gare 🚉"_s;
    // Unlike forDisplay, cleanName drops the control character and leaves no blank in its place.
    QTest::newRow("NUL inside") << u"Nan\u0000cy"_s << u"Nancy"_s;
    // Only the escape and bell characters go; the printable rest of the sequence stays.
    QTest::newRow("escape sequence and bell")
        << u"Nancy\u001b]2;titre\u0007"_s << u"Nancy]2;titre"_s;
    QTest::newRow("C1 controls and DEL") << u"Na\u0085n\u009bcy\u007f"_s << u"Nancy"_s;
    QTest::newRow("right-to-left override") << u"\u202Eycnan"_s << u"ycnan"_s;
    QTest::newRow("every embedding, override and isolate")
        << u"\u202AN\u202Ba\u202Cn\u202Dc\u202Ey\u2066 \u2067E\u2068s\u2069sey"_s << u"Nancy Essey"_s;
    QTest::newRow("direction marks") << u"\u200ENancy\u200F\u061C"_s << u"Nancy"_s;
    QTest::newRow("tab and line breaks become one blank")
        << u"Nancy\t\r\n/\u2028Essey"_s << u"Nancy / Essey"_s;
    QTest::newRow("a lone surrogate") << (u"Nan"_s + QChar(0xD800) + u"cy"_s) << u"Nancy"_s;
    // cleanName changes no markup; the text comes back as given.
    QTest::newRow("markup stays text, cleaning is not escaping")
        << u"<img src=/dev/zero>"_s << u"<img src=/dev/zero>"_s;
    // Nothing printable remains, so the result is empty.
    QTest::newRow("controls alone leave nothing") << u"\u202E\u0007\u0000"_s << QString();
    // 5000 characters are cut to NameLimit, with the mark after them.
    QTest::newRow("a flood is cut") << QString(5000, u'A') << QString(PlainText::NameLimit, u'A') + u'…';
}

void TestPlainText::namesAreCleaned()
{
    QFETCH(QString, name);
    QFETCH(QString, cleaned);
    QCOMPARE(PlainText::cleanName(name), cleaned);
}

QTEST_GUILESS_MAIN(TestPlainText)
#include "tst_plaintext.moc"
