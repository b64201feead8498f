#include "plaintext.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Outside text on one line of the window: controls made blanks, and cut
// with "…" only past its bound.
class TestPlainText : public QObject
{
    Q_OBJECT

private slots:
    void forDisplay_data();
    void forDisplay();
    void toolTipShowsMarkupLiterally();
};

void TestPlainText::forDisplay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown");
    QTest::newRow("under the bound") << u"LFSN"_s << 5 << u"LFSN"_s;
    QTest::newRow("exactly at the bound: whole, no mark") << u"LFSN1"_s << 5 << u"LFSN1"_s;
    QTest::newRow("one past the bound: cut, marked") << u"LFSN12"_s << 5 << u"LFSN1…"_s;
    QTest::newRow("the default bound, exactly") << QString(PlainText::DefaultLimit, u'x') << int(PlainText::DefaultLimit)
                                                << QString(PlainText::DefaultLimit, u'x');
    QTest::newRow("the default bound, one past")
        << QString(PlainText::DefaultLimit + 1, u'x') << int(PlainText::DefaultLimit)
        << QString(PlainText::DefaultLimit, u'x') + u'…';
    QTest::newRow("line breaks and tabs become blanks") << u"A\r\nB\tC"_s << 20 << u"A  B C"_s;
    QTest::newRow("bidirectional controls become blanks") << u"A\u202EB\u2066C"_s << 20 << u"A B C"_s;
    QTest::newRow("line and paragraph separators") << u"A\u2028B\u2029C"_s << 20 << u"A B C"_s;
    QTest::newRow("a pair kept whole") << u"A\U0001F600B"_s << 20 << u"A\U0001F600B"_s;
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
    QCOMPARE(PlainText::forToolTip({u"<b>LFSN</b> & co"_s, u"A\nB"_s}),
             u"<p style='white-space:pre-wrap'>&lt;b&gt;LFSN&lt;/b&gt; &amp; co<br>A B</p>"_s);
}

QTEST_GUILESS_MAIN(TestPlainText)
#include "tst_plaintext.moc"
