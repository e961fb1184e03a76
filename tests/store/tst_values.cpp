// Numeric reading, value text and length counting.

#include "store/values.h"

#include <QTest>

#include <cfloat>
#include <cmath>
#include <limits>

// Checks the Values functions: reading a number from typed text, the text shown for stored values,
// plain number text that reads back exactly, length counting, and line-break conversion.
class TestValues : public QObject
{
    Q_OBJECT
private slots:
    void numericReading_data();
    void numericReading();
    void overflowRefused_data();
    void overflowRefused();
    void valueText_data();
    void valueText();
    void numberTextIsPlainAndReadsBack_data();
    void numberTextIsPlainAndReadsBack();
    void formLength_data();
    void formLength();
    void lineBreaks();
};

// Expected behaviour: blanks anywhere are skipped, the number ends at the first character that
// can't continue it, and text with no leading number reads 0 with ok set. For example "1.2.3"
// reads 1.2 and "7e-" reads 7, because the exponent needs a digit.
void TestValues::numericReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("integer") << "12" << 12.0;
    QTest::newRow("fraction") << "12.5" << 12.5;
    QTest::newRow("trailing unit") << "12万元" << 12.0;
    QTest::newRow("count with unit") << "3人" << 3.0;
    QTest::newRow("letters first") << "abc" << 0.0;
    QTest::newRow("chinese first") << "约12" << 0.0;
    QTest::newRow("leading blanks") << "  7" << 7.0;
    QTest::newRow("blanks inside") << "1 2 3" << 123.0;
    QTest::newRow("tab and line feed inside") << "1\t2\n3" << 123.0;
    QTest::newRow("crlf inside") << "4\r\n5" << 45.0;
    QTest::newRow("minus") << "-3.25" << -3.25;
    QTest::newRow("plus") << "+8" << 8.0;
    // One sign may be followed by blanks, but "--5" has no number after its first sign and reads
    // 0.
    QTest::newRow("blank after sign") << "- 4" << -4.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    QTest::newRow("exponent") << "1.5e3" << 1500.0;
    QTest::newRow("capital exponent") << "2E-2" << 0.02;
    QTest::newRow("exponent with plus") << "3e+2" << 300.0;
    QTest::newRow("dangling exponent") << "7e" << 7.0;
    QTest::newRow("dangling exponent sign") << "7e-" << 7.0;
    QTest::newRow("exponent then letters") << "1e2x" << 100.0;
    QTest::newRow("exponent without mantissa") << "e5" << 0.0;
    // A comma ends the number rather than grouping digits, so "1,000" reads 1.
    QTest::newRow("comma stops") << "1,000" << 1.0;
    // What an input method in full-width mode types reads as the characters it stands for.
    QTest::newRow("fullwidth digits") << "１２" << 12.0;
    QTest::newRow("fullwidth point") << "１２．５" << 12.5;
    QTest::newRow("fullwidth digits, ascii point") << "１２.５" << 12.5;
    QTest::newRow("fullwidth minus") << "－３．２５" << -3.25;
    QTest::newRow("fullwidth plus and exponent") << "＋１ｅ３" << 1000.0;
    QTest::newRow("fullwidth capital exponent, minus") << "２Ｅ－２" << 0.02;
    QTest::newRow("ideographic space skipped") << "　１　２" << 12.0;
    QTest::newRow("fullwidth with unit") << "１２．５万元" << 12.5;
    // Only forms of the characters a number has: the rest ends the number.
    QTest::newRow("ideographic full stop stops") << "１２。５" << 12.0;
    QTest::newRow("fullwidth comma stops") << "１，０００" << 1.0;
    QTest::newRow("other scripts' digits are not digits") << "\u0661\u0662" << 0.0;
    QTest::newRow("double sign") << "--5" << 0.0;
    // Underflow quietly reads zero, while overflow is refused; see overflowRefused.
    QTest::newRow("underflow reads zero") << "1e-400" << 0.0;
    QTest::newRow("zero") << "0" << 0.0;
    QTest::newRow("negative zero") << "-0" << 0.0;
}

// Every row must read with ok set. QCOMPARE on doubles is fuzzy, and the signbit check then
// rejects negative zero, so "-0" must give +0.
void TestValues::numericReading()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    const Values::Reading r = Values::numericReading(text);
    QVERIFY(r.ok);
    QCOMPARE(r.value, expected);
    QVERIFY(!std::signbit(r.value) || expected < 0);
}

// Each row overflows a double: by exponent, or with 400 nines, which is about 1e400.
void TestValues::overflowRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("huge exponent") << "1e400";
    QTest::newRow("negative huge") << "-9e999";
    QTest::newRow("many digits") << QString(400, QLatin1Char('9'));
}

void TestValues::overflowRefused()
{
    QFETCH(QString, text);
    const Values::Reading r = Values::numericReading(text);
    QVERIFY(!r.ok);
    QVERIFY(r.error.contains(QStringLiteral("超出")));
}

// Expected behaviour: an invalid or null variant and empty text give "", numbers give plain digits
// with no grouping or exponent, and text is returned as stored, blanks included.
void TestValues::valueText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("invalid") << QVariant() << "";
    QTest::newRow("null double") << QVariant(QMetaType::fromType<double>()) << "";
    QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>()) << "";
    QTest::newRow("empty text") << QVariant(QString()) << "";
    QTest::newRow("whole") << QVariant(3.0) << "3";
    QTest::newRow("zero") << QVariant(0.0) << "0";
    QTest::newRow("negative zero") << QVariant(-0.0) << "0";
    QTest::newRow("fraction") << QVariant(12.5) << "12.5";
    QTest::newRow("negative") << QVariant(-2.75) << "-2.75";
    QTest::newRow("shortest round trip") << QVariant(0.1) << "0.1";
    QTest::newRow("no grouping") << QVariant(1234567.0) << "1234567";
    QTest::newRow("large whole") << QVariant(123456789012345.0) << "123456789012345";
    QTest::newRow("integer type") << QVariant(qlonglong(42)) << "42";
    QTest::newRow("text as stored") << QVariant(QStringLiteral(" 北京 ")) << " 北京 ";
    QTest::newRow("small fraction without exponent") << QVariant(1e-4) << "0.0001";
    QTest::newRow("large whole without exponent") << QVariant(1e15) << "1000000000000000";
}

void TestValues::valueText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(Values::valueText(value), expected);
    // isBlank must agree with an empty valueText on every row; for example " 北京 " is not blank.
    QCOMPARE(Values::isBlank(value), expected.isEmpty());
}

// Expected texts are plain decimals carrying the shortest digits that read back to the same
// double, however large or small the value.
void TestValues::numberTextIsPlainAndReadsBack_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    const QString zeros300 = QString(300, QLatin1Char('0'));
    QTest::newRow("1e-4") << 1e-4 << "0.0001";
    QTest::newRow("1e15") << 1e15 << "1000000000000000";
    QTest::newRow("1e16") << 1e16 << "10000000000000000";
    QTest::newRow("1e21") << 1e21 << "1000000000000000000000";
    // Not exactly representable: the shortest digits, not the exact value.
    QTest::newRow("1e23") << 1e23 << QStringLiteral("1") + QString(23, QLatin1Char('0'));
    QTest::newRow("1.5e-7") << 1.5e-7 << "0.00000015";
    QTest::newRow("-2.5e-5") << -2.5e-5 << "-0.000025";
    QTest::newRow("123456.789") << 123456.789 << "123456.789";
    QTest::newRow("-0.0") << -0.0 << "0";
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.30000000000000004";
    // 2^53+2 = 9007199254740994 is an even integer above 2^53, where doubles can still hold even
    // integers. Its digits must print in full.
    QTest::newRow("2^53+2") << 9007199254740994.0 << "9007199254740994";
    QTest::newRow("-1e300") << -1e300 << QStringLiteral("-1") + zeros300;
    // DBL_MAX is about 1.7976931348623157e308: 17 significant digits and then 292 zeros, 309
    // digits in all.
    QTest::newRow("DBL_MAX") << DBL_MAX << QStringLiteral("17976931348623157") + QString(292, QLatin1Char('0'));
    // DBL_MIN is about 2.2250738585072014e-308. Its first significant digit is the 308th after the
    // point, hence 307 zeros.
    QTest::newRow("DBL_MIN") << DBL_MIN << QStringLiteral("0.") + QString(307, QLatin1Char('0')) + QStringLiteral("22250738585072014");
    QTest::newRow("largest subnormal") << std::nextafter(DBL_MIN, 0.0)
                                       << QStringLiteral("0.") + QString(307, QLatin1Char('0')) + QStringLiteral("2225073858507201");
    // The smallest subnormal's shortest digits are a single 5 in the 324th place after the point.
    // Reading 5e-324 back rounds to exactly that value.
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min()
                                        << QStringLiteral("0.") + QString(323, QLatin1Char('0')) + QStringLiteral("5");
    QTest::newRow("-smallest subnormal") << -std::numeric_limits<double>::denorm_min()
                                         << QStringLiteral("-0.") + QString(323, QLatin1Char('0')) + QStringLiteral("5");
}

// numberText and valueText must give the same text. numericReading must then turn that
// exponent-free text back into exactly the same double, with no negative zero.
void TestValues::numberTextIsPlainAndReadsBack()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    const QString text = Values::numberText(value);
    QCOMPARE(text, expected);
    QCOMPARE(Values::valueText(QVariant(value)), expected);
    // Read back by the forms' own reading: the very same number (zero
    // without its sign).
    const Values::Reading r = Values::numericReading(text);
    QVERIFY2(r.ok, qPrintable(r.error));
    // Exactly, not within QCOMPARE's tolerance for doubles.
    QVERIFY2(r.value == value, qPrintable(QString::number(r.value, 'g', 17)));
    QVERIFY(!std::signbit(r.value) || value < 0);
}

// Expected behaviour: length counts characters, not UTF-16 units. The row with two characters
// outside the BMP spans four units in a QString but counts 2, and each stored CRLF counts as two.
void TestValues::formLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("latin") << "abc" << 3;
    QTest::newRow("chinese") << "项目编号" << 4;
    QTest::newRow("outside BMP counts one") << QString::fromUtf8("\xF0\xA0\x80\x80\xF0\x9F\x98\x80") << 2;
    QTest::newRow("stored line break counts two") << "a\r\nb" << 4;
    QTest::newRow("blanks count") << "   " << 3;
}

void TestValues::formLength()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(Values::formLength(text), expected);
}

// Expected behaviour: each LF becomes CRLF, an existing CRLF is left as it is rather than doubled,
// and the reverse turns CRLF back into LF. For example "研究\n结论" stored is 4 characters plus CRLF,
// so its length is 6.
void TestValues::lineBreaks()
{
    QCOMPARE(Values::toStoredLineBreaks(QStringLiteral("a\nb\n")), QStringLiteral("a\r\nb\r\n"));
    QCOMPARE(Values::toStoredLineBreaks(QStringLiteral("a\r\nb")), QStringLiteral("a\r\nb"));
    QCOMPARE(Values::fromStoredLineBreaks(QStringLiteral("a\r\nb")), QStringLiteral("a\nb"));
    // A box's line break counts two once stored.
    QCOMPARE(Values::formLength(Values::toStoredLineBreaks(QStringLiteral("研究\n结论"))), 6);
}

QTEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
