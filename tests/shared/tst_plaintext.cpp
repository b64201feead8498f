#include "plaintext.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestPlainText : public QObject
{
    Q_OBJECT

private slots:
    void namesAreCleaned_data();
    void namesAreCleaned();
};

void TestPlainText::namesAreCleaned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("a plain name, accents kept") << u"Épinal-Mirecourt"_s << u"Épinal-Mirecourt"_s;
    QTest::newRow("a name beyond the BMP kept") << u"Gare 🚉"_s << u"Gare 🚉"_s;
    QTest::newRow("NUL inside") << u"Nan\u0000cy"_s << u"Nancy"_s;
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
    QTest::newRow("markup stays text, cleaning is not escaping")
        << u"<img src=/dev/zero>"_s << u"<img src=/dev/zero>"_s;
    QTest::newRow("controls alone leave nothing") << u"\u202E\u0007\u0000"_s << QString();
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
