#include "textutil/apperror.h"
#include "textutil/codec64.h"
#include "textutil/des.h"
#include "textutil/gbk.h"
#include "textutil/keymaterial.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString testAlphabet =
    QStringLiteral("QWERTYUIOPasdfghjklZXCVBNMqwertyuiopASDFGHJKLzxcvbnm0987654321+/");

std::uint64_t fromHex(const char *hex)
{
    return QByteArray(hex).toULongLong(nullptr, 16);
}

KeyMaterial testKeys()
{
    return KeyMaterial({testAlphabet,
                        {QStringLiteral("QWERTYUIOP"), QStringLiteral("asdfg"),
                         QStringLiteral("hjklZX"), QStringLiteral("CVBNMqwert")},
                        QStringLiteral("yuiopASDFGHJKLzxcvbnm0987654321+")});
}
} // namespace

class TestCiphers : public QObject
{
    Q_OBJECT

private slots:
    void desKnownAnswers_data();
    void desKnownAnswers();
    void desRivestIteration();
    void cipherLengths_data();
    void cipherLengths();
    void encipherRefusesTrailingZeroByte();
    void decipherIgnoresPartialBlockAndTrailingZeros();
    void textRoundTripInGbk();
    void codecRoundTripOfRandomBytes();
    void codecEdgeCases();
    void codecAlphabetCheck_data();
    void codecAlphabetCheck();
    void keyMaterialShapes();
    void accountNameDoesNotChangeStoredPassword();
};

void TestCiphers::desKnownAnswers_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("cipher");

    QTest::newRow("textbook") << "133457799BBCDFF1"
                              << "0123456789ABCDEF"
                              << "85E813540F0AB405";
    QTest::newRow("zero output") << "0E329232EA6D0D73"
                                 << "8787878787878787"
                                 << "0000000000000000";
    QTest::newRow("now is t") << "0123456789ABCDEF"
                              << "4E6F772069732074"
                              << "3FA40E8A984D4815";
    // The S-box known answer tests of the NBS validation set.
    const char *sbox[][3] = {
        {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
        {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
        {"3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "AF37FB421F8C4095"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "86A560F10EC6D85B"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "0CD3DA020021DC09"},
        {"43297FAD38E373FE", "762514B829BF486A", "EA676B2CB7DB2B7A"},
        {"07A7137045DA2A16", "3BDD119049372802", "DFD64A815CAF1A0F"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "5C513C9C4886C088"},
        {"37D06BB516CB7546", "164D5E404F275232", "0A2AEEAE3FF4AB77"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "EF1BF03E5DFA575A"},
        {"584023641ABA6176", "004BD6EF09176062", "88BF0DB6D70DEE56"},
        {"025816164629B007", "480D39006EE762F2", "A1F9915541020B56"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "6FBF1CAFCFFD0556"},
        {"4FB05E1515AB73A7", "072D43A077075292", "2F22E49BAB7CA1AC"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "5A6B612CC26CCE4A"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "5F4C038ED12B2E41"},
        {"1C587F1C13924FEF", "305532286D6F295A", "63FAC0D034D9F793"},
    };
    for (const auto &row : sbox)
        QTest::addRow("s-box key %s", row[0]) << row[0] << row[1] << row[2];
}

void TestCiphers::desKnownAnswers()
{
    QFETCH(QString, key);
    QFETCH(QString, plain);
    QFETCH(QString, cipher);
    const DesBlockCipher des(QByteArray::fromHex(key.toLatin1()));
    QCOMPARE(des.encipher(fromHex(qPrintable(plain))), fromHex(qPrintable(cipher)));
    QCOMPARE(des.decipher(fromHex(qPrintable(cipher))), fromHex(qPrintable(plain)));

    // The text wrapper is plain ECB over the same blocks.
    const QByteArray twoBlocks = QByteArray::fromHex((plain + plain).toLatin1());
    const QByteArray keyBytes = QByteArray::fromHex(key.toLatin1());
    QCOMPARE(DesEncipherText(twoBlocks, keyBytes).toHex().toUpper(), (cipher + cipher).toLatin1());
}

// Rivest's self-checking iteration: alternately encipher and decipher a block with itself as key.
void TestCiphers::desRivestIteration()
{
    std::uint64_t x = fromHex("9474B8E8C73BCA7D");
    for (int i = 0; i < 16; ++i) {
        QByteArray key;
        for (int shift = 56; shift >= 0; shift -= 8)
            key.append(static_cast<char>((x >> shift) & 0xFF));
        const DesBlockCipher des(key);
        x = (i % 2 == 0) ? des.encipher(x) : des.decipher(x);
    }
    QCOMPARE(x, fromHex("1B1A2DDB4C642438"));
}

void TestCiphers::cipherLengths_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("cipherBytes");
    QTest::addColumn<int>("storedCharacters");

    QTest::newRow("1 byte") << "a" << 8 << 11;
    QTest::newRow("8 bytes") << "abcdefgh" << 8 << 11;
    QTest::newRow("9 bytes") << "abcdefghi" << 16 << 22;
    QTest::newRow("16 bytes") << "abcdefghijklmnop" << 16 << 22;
    QTest::newRow("17 bytes") << "abcdefghijklmnopq" << 24 << 32;
    QTest::newRow("4 Chinese characters are 8 bytes") << "淘宝密码" << 8 << 11;
    QTest::newRow("5 Chinese characters are 10 bytes") << "淘宝的密码" << 16 << 22;
}

void TestCiphers::cipherLengths()
{
    QFETCH(QString, password);
    QFETCH(int, cipherBytes);
    QFETCH(int, storedCharacters);
    const KeyMaterial keys = testKeys();
    const QByteArray cipher = DesEncipherText(ToGbk(password), keys.AccountKey(u"shop01"_s));
    QCOMPARE(cipher.size(), cipherBytes);
    QCOMPARE(keys.StoredPasswordText(password, u"shop01"_s).size(), storedCharacters);
}

void TestCiphers::encipherRefusesTrailingZeroByte()
{
    try {
        (void)DesEncipherText(QByteArray("abc\0", 4), "key");
        QFAIL("no error raised");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), u"Error: the last char is NULL char."_s);
    }
    QVERIFY(DesEncipherText(QByteArray(), "key").isEmpty());
}

void TestCiphers::decipherIgnoresPartialBlockAndTrailingZeros()
{
    const QByteArray cipher = DesEncipherText("secret", "k");
    QCOMPARE(cipher.size(), 8);
    QCOMPARE(DesDecipherText(cipher + "1234", "k"), QByteArray("secret"));
    // A short key is zero-filled; a long one counts with its first 8 bytes only.
    QCOMPARE(DesEncipherText("x", "k"), DesEncipherText("x", QByteArray("k\0\0\0\0\0\0\0", 8)));
    QCOMPARE(DesEncipherText("x", "12345678A"), DesEncipherText("x", "12345678B"));
}

void TestCiphers::textRoundTripInGbk()
{
    const KeyMaterial keys = testKeys();
    for (const QString &password : {u"p@ss'word"_s, u"淘宝密码123"_s, u"12345678"_s}) {
        const QString stored = keys.StoredPasswordText(password, u"买家01"_s);
        QVERIFY(keys.codec().isCodecText(stored));
        QCOMPARE(keys.PlainPassword(stored, u"买家01"_s), password);
    }
}

void TestCiphers::codecRoundTripOfRandomBytes()
{
    const Codec64 codec(testAlphabet);
    QRandomGenerator random(20261216);
    for (int length = 0; length < 200; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = static_cast<char>(random.bounded(256));
        const QString text = codec.Encode64(bytes);
        QCOMPARE(text.size(), (length * 8 + 5) / 6);
        QVERIFY(!text.contains(u'='));
        QCOMPARE(codec.Decode64(text), bytes);
    }
}

void TestCiphers::codecEdgeCases()
{
    const Codec64 codec(testAlphabet);
    QVERIFY(codec.Encode64({}).isEmpty());
    QVERIFY(codec.Decode64({}).isEmpty());
    const QString text = codec.Encode64("dorrik");
    QCOMPARE(codec.Decode64(text + u"=="_s), QByteArray("dorrik"));
    // Decoding stops at the first foreign character.
    QCOMPARE(codec.Decode64(text.left(4) + u"*"_s + text.mid(4)), QByteArray("dor"));
    // The standard order gives standard Base64 without the fill.
    const Codec64 standard(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"_s);
    QCOMPARE(standard.Encode64("any carnal pleas"), u"YW55IGNhcm5hbCBwbGVhcw"_s);
}

void TestCiphers::codecAlphabetCheck_data()
{
    QTest::addColumn<QString>("alphabet");
    QTest::addColumn<bool>("valid");

    QTest::newRow("private order") << testAlphabet << true;
    QTest::newRow("too short") << testAlphabet.left(63) << false;
    QTest::newRow("repeated symbol") << QString(testAlphabet).replace(u'Q', u'W') << false;
    QTest::newRow("quote instead of slash") << QString(testAlphabet).replace(u'/', u'\'') << false;
}

void TestCiphers::codecAlphabetCheck()
{
    QFETCH(QString, alphabet);
    QFETCH(bool, valid);
    QCOMPARE(Codec64::isValidAlphabet(alphabet), valid);
}

void TestCiphers::keyMaterialShapes()
{
    const KeyMaterial keys = testKeys();
    QCOMPARE(keys.BaseKey().size(), 23);
    QCOMPARE(keys.Decode64(keys.SealText()).size(), 24);
    QVERIFY(keys.DatabasePassword().size() <= 24);
    QVERIFY(keys.AccountKey(u"shop01"_s).startsWith(keys.BaseKey()));
    QVERIFY(keys.AccountKey(u"shop01"_s).endsWith(keys.SealText().toLatin1()));
}

void TestCiphers::accountNameDoesNotChangeStoredPassword()
{
    const KeyMaterial keys = testKeys();
    QCOMPARE(keys.StoredPasswordText(u"same"_s, u"buyer01"_s),
             keys.StoredPasswordText(u"same"_s, u"shop01:packer"_s));
}

QTEST_GUILESS_MAIN(TestCiphers)
#include "tst_ciphers.moc"
