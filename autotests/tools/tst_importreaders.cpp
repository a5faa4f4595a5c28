// The readers of other address books' exports, on small fixtures that each
// show one shape of a format, and their writers: what a record becomes, every
// encoding, CSV quoting, dates, bad input, and round trips through each format.

#include "csvtable.h"
#include "googlecsvwriter.h"
#include "importdate.h"
#include "importencoding.h"
#include "importreader.h"
#include "ldifreader.h"
#include "ldifwriter.h"
#include "outlookcsvwriter.h"
#include "vcardwriter.h"

#include <QFile>
#include <QTest>

#include <algorithm>

namespace
{
// A file that cannot be opened gives the same empty array as an empty file, so nothing fails here.
// A misspelt name only shows up later, in the checks of the test that uses the data.
QByteArray fixture(const QString &name)
{
    // The macro has to expand to a string literal, because it is joined with the neighbouring
    // literal inside QStringLiteral at compile time.
    QFile file(QStringLiteral(AMITY_TEST_SOURCEDIR "/importdata/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A card's content lines, unfolded, without BEGIN, END and VERSION.
QStringList linesOf(const VCard &card)
{
    QStringList lines;
    for (const VCardProperty &property : card.properties()) {
        if (property.name() != QLatin1String("VERSION")) {
            // The card is always written with version 4.0 syntax, whatever version it holds
            // itself, so expected lines in the tests are in that syntax too.
            QByteArray line = VCardWriter::writeProperty(property, QStringLiteral("4.0"), "\r\n");
            // A fold is a line break plus one space, and both go. This happens on the bytes,
            // before decoding, so a fold between the bytes of one UTF-8 character would do no
            // harm.
            line.replace("\r\n ", "");
            // Trimming takes off the final CR LF, but also blanks at the end of a value. Two cards
            // that differ only in such blanks therefore look equal to every test that compares
            // through this function.
            lines.append(QString::fromUtf8(line).trimmed());
        }
    }
    return lines;
}

// Makes the messages of failed checks readable: first each card with the source line it was read
// from, then the problems marked with exclamation marks.
QString textOf(const ImportResult &result)
{
    QString text;
    for (const ImportResult::Card &card : result.cards) {
        text += QStringLiteral("--- line %1\n").arg(card.line)
            + linesOf(card.card).join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    for (const ImportResult::Problem &problem : result.problems) {
        text += QStringLiteral("!!! line %1: %2\n").arg(problem.line).arg(problem.message);
    }
    return text;
}

// The cards as sorted lines each, for comparing cards whatever their properties' order.
QVector<QStringList> sortedCards(const ImportResult &result)
{
    QVector<QStringList> cards;
    for (const ImportResult::Card &card : result.cards) {
        QStringList lines = linesOf(card.card);
        // Only the lines within one card are sorted. The cards keep their order, so a comparison
        // still fails when cards change places. The UID line is among them, as linesOf() leaves
        // out nothing but VERSION, so equal cards have equal UIDs too.
        std::sort(lines.begin(), lines.end());
        cards.append(lines);
    }
    return cards;
}

// Drops the source line numbers, which an export has no use for, and keeps the order of the cards.
QVector<VCard> cardsOf(const ImportResult &result)
{
    QVector<VCard> cards;
    for (const ImportResult::Card &card : result.cards) {
        cards.append(card.card);
    }
    return cards;
}

// The cards as the export command writes them in @p kind.
QByteArray exportAs(ImportFormat::Kind kind, const QVector<VCard> &cards)
{
    // VCard and Unknown both leave the switch and are written as vCards below. There is no default
    // branch, so a compiler can warn when a format is added to the enumeration and not handled
    // here.
    switch (kind) {
    case ImportFormat::GoogleCsv:
        return GoogleCsvWriter::write(cards);
    case ImportFormat::OutlookCsv:
        return OutlookCsvWriter::write(cards);
    case ImportFormat::Ldif:
        return LdifWriter::write(cards);
    case ImportFormat::VCard:
    case ImportFormat::Unknown:
        break;
    }
    // A vCard file is simply one card after the other, so the written cards are joined without
    // anything in between.
    QByteArray vcf;
    for (const VCard &card : cards) {
        vcf += VCardWriter::write(card);
    }
    return vcf;
}

// Encodes by hand, one 16-bit unit at a time, so that byte order and mark can be chosen
// separately. For é, U+00E9, the bytes are E9 00 in little-endian and 00 E9 in big-endian order.
QByteArray utf16(const QString &text, bool bigEndian, bool mark)
{
    QByteArray out;
    // The mark is put in front as an ordinary character and goes through the same loop, which
    // gives it the right byte order by itself: FF FE for little-endian, FE FF for big-endian.
    const QString marked = mark ? QChar(0xfeff) + text : text;
    for (const QChar ch : marked) {
        const char high = char(ch.unicode() >> 8);
        const char low = char(ch.unicode() & 0xff);
        // The braces call the constructor taking a count and a character, so each array is one
        // byte long. It also keeps zero bytes, which make up the high half of every ASCII
        // character.
        out += bigEndian ? QByteArray{1, high} + QByteArray{1, low}
                         : QByteArray{1, low} + QByteArray{1, high};
    }
    return out;
}
} // namespace

// Qt Test finds the private slots by name and runs each test once for every row that the slot of
// the same name with _data adds. The two names have to stay in step. The class holds no data, so
// no test depends on another having run before it.
class ImportReadersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void records_data();
    void records();
    void problems_data();
    void problems();
    void encodings_data();
    void encodings();
    void csvCells_data();
    void csvCells();
    void dates_data();
    void dates();
    void roundTrip_data();
    void roundTrip();
    void versionFourCardsStayAsTheyAre_data();
    void versionFourCardsStayAsTheyAre();
    void outlookFilledInColumns_data();
    void outlookFilledInColumns();
    void strayControlCharacters();
    void ldifDistinguishedNames();
    void sameRecordSameUid();
    void propertyNamedFields_data();
    void propertyNamedFields();
    void boundedInput_data();
    void boundedInput();
};

void ImportReadersTest::records_data()
{
    // A plain string literal streamed into a row is stored as a QString, which is why these
    // columns are declared as QString. The declared type must match the one given to QFETCH in the
    // test.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    // The position of the card in the result, counted from 0. Several rows look at different cards
    // of the same file this way.
    QTest::addColumn<int>("card");
    // Lines that have to be among those of the card. They need not be all of them, so a row can
    // single out what it is about.
    QTest::addColumn<QStringList>("lines");

    // The values are in their written form: a comma in text is escaped with a backslash, a line
    // break is a backslash and n, but in a parameter such as LABEL it is ^n. A birthday without a
    // year is written with two hyphens in place of it, so --0517 is 17 May.
    QTest::newRow("google older: names, multi-value, primary, groups")
        << "google-old.csv"
        << "google-csv" << 0
        << QStringList{
               QStringLiteral("FN:Amélie Sørensen"),
               QStringLiteral("N:Sørensen;Amélie;;Dr.;"),
               QStringLiteral("NICKNAME:Amy"),
               QStringLiteral("BDAY:--0517"),
               QStringLiteral("NOTE:Met at the \"Fête\"\\, Lyon\\nsecond line"),
               QStringLiteral("PHOTO:https://photos.example.com/amelie.jpg"),
               QStringLiteral("X-SYSTEM-GROUP:myContacts"),
               QStringLiteral("CATEGORIES:Friends,Climbing"),
               QStringLiteral("EMAIL;TYPE=home;PREF=1:amelie@example.org"),
               QStringLiteral("EMAIL;TYPE=home:amy@example.net"),
               QStringLiteral("EMAIL;TYPE=work:a.sorensen@example.com"),
               QStringLiteral("TEL;TYPE=cell:+33 6 12 34 56 78"),
               QStringLiteral("TEL;X-LABEL=Boat:+33 4 72 00 00 01"),
               QStringLiteral("ADR;TYPE=home;LABEL=12 Rue Mercière^n69002 Lyon:;;12 Rue "
                              "Mercière;Lyon;;69002;France"),
               QStringLiteral("ORG:Atelier Sørensen;Design"),
               QStringLiteral("TITLE:Director"),
               QStringLiteral("ROLE:Runs the studio"),
               QStringLiteral("URL;X-LABEL=Blog:https://amelie.example.org"),
               QStringLiteral("ANNIVERSARY:20100612"),
               QStringLiteral("X-CUSTOM;X-LABEL=Shoe size:38"),
               QStringLiteral("RELATED;VALUE=text;TYPE=spouse:Jonas Sørensen"),
               QStringLiteral("IMPP;X-SERVICE-TYPE=Jabber;TYPE=home:amelie@jabber.example.org"),
               QStringLiteral("X-BILLING-INFORMATION;X-COLUMN=Billing Information:Invoice monthly"),
           };
    // A column without a property of its own is kept as an X- property. Its name is made from the
    // header, upper-cased and with hyphens for spaces, and X-COLUMN holds the header as it was:
    // Yomi Name becomes X-YOMI-NAME with X-COLUMN=Yomi Name.
    QTest::newRow("google older: non-Latin name, phonetic names")
        << "google-old.csv"
        << "google-csv" << 1
        << QStringList{QStringLiteral("FN:山田 太郎"),
                       QStringLiteral("N:山田;太郎;;;"),
                       QStringLiteral("X-PHONETIC-FIRST-NAME:たろう"),
                       QStringLiteral("X-PHONETIC-LAST-NAME:やまだ"),
                       QStringLiteral("X-YOMI-NAME;X-COLUMN=Yomi Name:やまだ たろう"),
                       QStringLiteral("BDAY:19800102"),
                       QStringLiteral("EMAIL:taro@example.jp")};
    // The two ADR lines with the same type are the two addresses of one cell: Stockholm and
    // Göteborg each have to become a property. Graduation has no type in vCard, so its name is
    // kept as an X-LABEL on an X-EVENT.
    QTest::newRow("google newer: labels, two addresses in one cell, event without year")
        << "google-new.csv"
        << "google-csv" << 0
        << QStringList{QStringLiteral("FN:Bruno Maria Andersson Jr."),
                       QStringLiteral("N:Andersson;Bruno;Maria;;Jr."),
                       QStringLiteral("ORG:Nordic Freight;Logistics"),
                       QStringLiteral("TITLE:Buyer"),
                       QStringLiteral("BDAY:19751130"),
                       QStringLiteral("CATEGORIES:Work"),
                       QStringLiteral("X-SYSTEM-GROUP:starred"),
                       QStringLiteral("X-FILE-AS;X-COLUMN=File As:Andersson Bruno"),
                       QStringLiteral("EMAIL;TYPE=work;PREF=1:bruno@nordic.example.com"),
                       QStringLiteral("TEL;TYPE=work:+46 8 123 456 78"),
                       QStringLiteral("TEL;TYPE=work,fax:+46 8 123 456 79"),
                       QStringLiteral("ADR;TYPE=work:;;Kungsgatan 4;Stockholm;;111 43;Sweden"),
                       QStringLiteral("ADR;TYPE=work:;;Box 12;Göteborg;;411 01;Sweden"),
                       QStringLiteral("URL;TYPE=work:https://nordic.example.com"),
                       QStringLiteral("X-EVENT;X-LABEL=Graduation:--0601"),
                       QStringLiteral("RELATED;VALUE=text;X-LABEL=Manager:Kari Lund")};
    // The apostrophe and the space in Manager's Name both turn into hyphens in the property name,
    // giving X-MANAGER-S-NAME, while X-COLUMN keeps the header unchanged.
    QTest::newRow("outlook english: phones, addresses, month-first date, empty date")
        << "outlook-en.csv"
        << "outlook-csv" << 0
        << QStringList{QStringLiteral("FN:Ms. Dana Whitfield"),
                       QStringLiteral("N:Whitfield;Dana;;Ms.;"),
                       QStringLiteral("ORG:Acme\\, Inc.;R&D"),
                       QStringLiteral("TITLE:Engineer"),
                       QStringLiteral("EMAIL:dana@example.com"),
                       QStringLiteral("EMAIL:dana.w@example.net"),
                       QStringLiteral("TEL;TYPE=cell:+1 617 555 0199"),
                       QStringLiteral("TEL;TYPE=home:+1 617 555 0101"),
                       QStringLiteral("TEL;TYPE=work:+1 617 555 0140"),
                       QStringLiteral("ADR;TYPE=work:;;1 Main St;Boston;MA;02110;USA"),
                       QStringLiteral("URL:https://acme.example.com"),
                       QStringLiteral("BDAY:19800517"),
                       QStringLiteral("NOTE:Prefers e-mail"),
                       QStringLiteral("RELATED;VALUE=text;TYPE=spouse:Chris Whitfield"),
                       QStringLiteral("X-OFFICE-LOCATION;X-COLUMN=Office Location:Building 4"),
                       QStringLiteral("X-MANAGER-S-NAME;X-COLUMN=Manager's Name:Lee Park")};
    QTest::newRow("outlook english: an ambiguous date read month first")
        << "outlook-en.csv"
        << "outlook-csv" << 1 << QStringList{QStringLiteral("BDAY:19900304")};
    // Here the expected day is 3 April, where the month-first file above expects 4 March. Both
    // cards are the second of their file, so the order has to hold for the whole file and not just
    // for the row that settles it.
    QTest::newRow("outlook: a day-first file decided by its one clear date")
        << "outlook-dayfirst.csv"
        << "outlook-csv" << 1 << QStringList{QStringLiteral("BDAY:19900403")};
    // The semicolon at the end of ORG is an empty second part, the department. Curly quotes and
    // the dash in the note check characters that Windows-1252 has and Latin-1 does not.
    QTest::newRow("outlook german, Windows-1252, semicolons")
        << "outlook-de.csv"
        << "outlook-csv" << 0
        << QStringList{QStringLiteral("FN:Herr Jürgen Müller"),
                       QStringLiteral("ORG:Bäckerei Müller;"),
                       QStringLiteral("TITLE:Meister"),
                       QStringLiteral("ADR;TYPE=work:;;Hauptstraße 5;München;;80331;Deutschland"),
                       QStringLiteral("TEL;TYPE=cell:+49 171 2345678"),
                       QStringLiteral("BDAY:19700403"),
                       QStringLiteral("NOTE:„Beste Brezen“ – seit 1950"),
                       QStringLiteral("CATEGORIES:Kunden"),
                       QStringLiteral("X-BENUTZER-1;X-COLUMN=Benutzer 1:Stammkunde")};
    // Nothing in the call names the encoding, so the Japanese text only comes out right if it is
    // recognised from the bytes.
    QTest::newRow("outlook: Shift_JIS without a declaration")
        << "outlook-sjis.csv"
        << "outlook-csv" << 0
        << QStringList{QStringLiteral("FN:太郎 山田"), QStringLiteral("NOTE:やまだ")};
    // The long note has to come back as one value without a break or an extra space where the file
    // continued it on the next line.
    QTest::newRow("thunderbird: attributes, continuation, split birthday, photo")
        << "thunderbird.ldif"
        << "ldif" << 0
        << QStringList{QStringLiteral("FN:Wei Hoffmann"),
                       QStringLiteral("N:Hoffmann;Wei;;;"),
                       QStringLiteral("NICKNAME:Wei"),
                       QStringLiteral("ORG:Hoffmann Übersetzungen;"),
                       QStringLiteral("EMAIL;PREF=1:wei@example.org"),
                       QStringLiteral("EMAIL:wei.hoffmann@example.com"),
                       QStringLiteral("TEL;TYPE=work:+49 30 1234 5678"),
                       QStringLiteral("TEL;TYPE=home:+49 30 8765 4321"),
                       QStringLiteral("TEL;TYPE=cell:+49 160 1234567"),
                       QStringLiteral("ADR;TYPE=home:;;Torstraße 1;Berlin;;10119;Germany"),
                       QStringLiteral("TITLE:Translator"),
                       QStringLiteral("URL;TYPE=work:https://hoffmann.example.org"),
                       QStringLiteral("BDAY:19840229"),
                       QStringLiteral("NOTE:A note that is long enough to be continued on the "
                                      "next line by Thunderbird's export."),
                       QStringLiteral("X-CUSTOM1;X-COLUMN=custom1:Mandarin"),
                       QStringLiteral("CATEGORIES:Book Club,Translators")};
    // This is the second card of the same file, and it shares the category Book Club with the
    // first one. The birthday --1224 is 24 December without a year.
    QTest::newRow("thunderbird: base64 names, birthday without a year")
        << "thunderbird.ldif"
        << "ldif" << 1
        << QStringList{QStringLiteral("FN:Ørjan Løkke"), QStringLiteral("N:Løkke;Ørjan;;;"),
                       QStringLiteral("CATEGORIES:Book Club"), QStringLiteral("BDAY:--1224"),
                       QStringLiteral("X-MODIFYTIMESTAMP;X-COLUMN=modifytimestamp:1700000000")};
    // The lines are expected in version 4.0 form although the source is 2.1, so the encoded text
    // has to be decoded and the preferred number marked with PREF=1.
    QTest::newRow("vcard 2.1: quoted-printable, Android nickname and events, photo")
        << "phone-21.vcf"
        << "vcard" << 0
        << QStringList{QStringLiteral("FN:Jürgen Müller"),
                       QStringLiteral("N:Müller;Jürgen;;;"),
                       QStringLiteral("TEL;TYPE=cell;PREF=1:+491712345678"),
                       QStringLiteral("TEL;TYPE=home:089 1234567"),
                       QStringLiteral("EMAIL;TYPE=home:juergen@example.de"),
                       QStringLiteral("NOTE:First line\\nSecond line\\, with a comma"),
                       QStringLiteral("NICKNAME:Jogi"),
                       QStringLiteral("BDAY:19700403"),
                       QStringLiteral("ANNIVERSARY:19950819"),
                       QStringLiteral("X-EVENT;X-LABEL=First job:20010901")};
    QTest::newRow("vcard 2.1: quoted-printable without a charset")
        << "phone-21.vcf"
        << "vcard" << 1
        << QStringList{QStringLiteral("N:Genève;René;;;"), QStringLiteral("FN:René Genève"),
                       QStringLiteral("TEL;TYPE=work,voice:+41 22 123 45 67")};
    // The item1 and item2 prefixes tie a label to the property it belongs to and must survive the
    // import. The label text, with its odd signs around Other, is kept exactly as it stands, and
    // the UID of the source is kept instead of a new one.
    QTest::newRow("vcard 3.0 from a Mac: groups, labels, year left out, anniversary")
        << "mac.vcf"
        << "vcard" << 0
        << QStringList{QStringLiteral("FN:Rosa Chen"),
                       QStringLiteral("item1.EMAIL;TYPE=internet;PREF=1:rosa@chen.example.com"),
                       QStringLiteral("item1.X-ABLABEL:_$!<Other>!$_"),
                       QStringLiteral("item2.X-ABLABEL:studio"),
                       QStringLiteral("BDAY:--0708"),
                       QStringLiteral("ANNIVERSARY:20090912"),
                       QStringLiteral("X-SOCIALPROFILE;TYPE=mastodon:https://social.example/@rosa"),
                       QStringLiteral("UID:8A3C0F4E-1B2D-4C5E-9F60-7182A3B4C5D6")};
}

// Reads the whole fixture and then looks at one card of it. The general checks come first, so that
// a file that was not read at all is reported as such and not as a missing line.
void ImportReadersTest::records()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(int, card);
    QFETCH(QStringList, lines);

    // Unknown and the empty encoding name leave both the format and the encoding to be detected
    // from the data, as no file name is passed on either.
    const ImportResult result = ImportReader::read(fixture(file), ImportFormat::Unknown, QString());
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.format, format);
    // This covers the whole file, not just the card looked at: a problem in any record of the
    // fixture fails every row that uses it.
    QVERIFY2(result.problems.isEmpty(), qPrintable(textOf(result)));
    // Keeps at() below within bounds, since an index past the end would stop the whole test
    // program instead of failing one row.
    QVERIFY(card < result.cards.size());
    const QStringList actual = linesOf(result.cards.at(card).card);
    // Order does not matter and further lines are allowed. A property that should not be there
    // goes unnoticed here; the tests that compare complete lists catch that.
    for (const QString &line : lines) {
        QVERIFY2(actual.contains(line),
                 qPrintable(QStringLiteral("missing %1 in\n%2").arg(line, actual.join('\n'))));
    }
    // Every card is complete: a formatted name and a UID, each once.
    QCOMPARE(result.cards.at(card).card.properties(QStringLiteral("FN")).size(), 1);
    QCOMPARE(result.cards.at(card).card.properties(QStringLiteral("UID")).size(), 1);
    // The result is a version 4.0 card for each source, be it a CSV row, an LDIF record or a card
    // of version 2.1 or 3.0.
    QCOMPARE(result.cards.at(card).card.version(), QStringLiteral("4.0"));
}

// Each row mixes good and bad records or checks that good ones raise no problem. The names are
// those of the cards still expected, in order, and the numbers are the source lines, counted from
// 1, at which problems are reported.
void ImportReadersTest::problems_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("problemLines");

    QTest::newRow("broken csv rows")
        << fixture(QStringLiteral("broken.csv"))
        << QStringList{QStringLiteral("Gina Okafor"), QStringLiteral("Hugo Lindqvist")}
        << QList<int>{4, 7};
    QTest::newRow("broken vcards")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Fine\r\nEND:VCARD\r\n"
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN broken\r\nEND:VCARD\r\n"
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Also fine\r\nEND:VCARD\r\n")
        << QStringList{QStringLiteral("Fine"), QStringLiteral("Also fine")} << QList<int>{7};
    // No problem is expected. The check of the VALUE parameter is in the loop at the end of the
    // test; the photo only has to be read without complaint.
    QTest::newRow("vcard 4.0: a phone number given as a URI stays one")
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Uri Tel\r\n"
                      "TEL;VALUE=uri;TYPE=cell:tel:+1-555-0100\r\n"
                      "PHOTO;VALUE=uri:https://example.org/p.jpg\r\nEND:VCARD\r\n")
        << QStringList{QStringLiteral("Uri Tel")} << QList<int>{};
    QTest::newRow("ldif list without members")
        << QByteArray("dn: cn=A\ncn: A\n\ndn: cn=Empty\nobjectclass: groupOfNames\ncn: Empty\n")
        << QStringList{QStringLiteral("A")} << QList<int>{4};
    QTest::newRow("ldif record without name: value")
        << QByteArray("dn: cn=A\nobjectclass: person\ncn: A\n\ndn: cn=B\nthis is no attribute\n\n"
                      "dn: cn=C\ncn: C\n")
        << QStringList{QStringLiteral("A"), QStringLiteral("C")} << QList<int>{5};
}

void ImportReadersTest::problems()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, problemLines);

    const ImportResult result = ImportReader::read(data, ImportFormat::Unknown, QString());
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // The names are collected in the order of the cards, so the comparison also finds a card that
    // is missing, doubled or out of place.
    QStringList read;
    for (const ImportResult::Card &card : result.cards) {
        read.append(card.card.property(QStringLiteral("FN")).text());
    }
    QCOMPARE(read, names);
    QList<int> lines;
    for (const ImportResult::Problem &problem : result.problems) {
        lines.append(problem.line);
    }
    QCOMPARE(lines, problemLines);
    // Whatever the source said explicitly about a value's type is kept.
    for (const ImportResult::Card &card : result.cards) {
        // This runs for every row but only has something to check where a number begins with tel:,
        // which is the row with the URI. The others pass through it untouched.
        for (const VCardProperty &tel : card.card.properties(QStringLiteral("TEL"))) {
            if (tel.value().startsWith(QLatin1String("tel:"))) {
                QCOMPARE(tel.parameterValues(QStringLiteral("VALUE")),
                         QStringList{QStringLiteral("uri")});
            }
        }
    }
}

// Every row holds the same record in another encoding, so the test can expect the same name and
// note throughout. In the row with the mark inside, the mark stands right before Amélie and has to
// vanish from the name. Its bytes and the letters Am are separate literals, because the A would
// otherwise be read as one more digit of the last hex escape.
void ImportReadersTest::encodings_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("encoding");

    // The text has accented letters and curly quotes in cells that are compared later. Text in
    // plain ASCII would come out the same in UTF-8 and Windows-1252 and show nothing.
    const QString text = QStringLiteral(
        "First Name,Last Name,E-mail Address,Notes\r\nAmélie,Sørensen,a@example.org,Café “Zoë”\r\n");
    QTest::newRow("UTF-8") << text.toUtf8() << "UTF-8";
    QTest::newRow("UTF-8 with a mark") << QByteArray("\xef\xbb\xbf" + text.toUtf8()) << "UTF-8";
    // Two exports joined: the second one's mark lands in the middle.
    QTest::newRow("UTF-8 with a mark inside") << QByteArray(text.toUtf8())
                                                     .replace("Am",
                                                              "\xef\xbb\xbf"
                                                              "Am")
                                              << "UTF-8";
    // Without a mark only the bytes tell the byte order. Every other byte of the ASCII part is
    // zero, so these rows also make sure that zero bytes alone do not get a file refused as
    // binary.
    QTest::newRow("UTF-16LE") << utf16(text, false, false) << "UTF-16LE";
    QTest::newRow("UTF-16LE with a mark") << utf16(text, false, true) << "UTF-16LE";
    QTest::newRow("UTF-16BE") << utf16(text, true, false) << "UTF-16BE";
    QTest::newRow("UTF-16BE with a mark") << utf16(text, true, true) << "UTF-16BE";
    // The bytes 93 and 94 are the curly quotes in Windows-1252 but control characters in Latin-1,
    // so this row tells the two apart. The data is not valid UTF-8 either, since E9 is followed by
    // a plain letter.
    QTest::newRow("Windows-1252") << QByteArray(
        "First Name,Last Name,E-mail Address,Notes\r\nAm\xe9lie,S\xf8rensen,"
        "a@example.org,Caf\xe9 \x93Zo\xeb\x94\r\n")
                                  << "Windows-1252";
}

void ImportReadersTest::encodings()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, encoding);

    const ImportResult result = ImportReader::read(data, ImportFormat::Unknown, QString());
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // The name is compared as text and used again below as an argument, so what the reader reports
    // must also be a name it accepts.
    QCOMPARE(result.encoding, encoding);
    QCOMPARE(result.cards.size(), 1);
    QCOMPARE(result.cards.constFirst().card.property(QStringLiteral("FN")).text(),
             QStringLiteral("Amélie Sørensen"));
    QCOMPARE(result.cards.constFirst().card.property(QStringLiteral("NOTE")).text(),
             QStringLiteral("Café “Zoë”"));

    // An encoding given overrides the detection.
    const ImportResult forced = ImportReader::read(data, ImportFormat::Unknown, encoding);
    // For the rows with a mark, the mark must also be dropped when the encoding is given. Left in
    // place, it would become part of the first header, First Name. The comparison includes the
    // UIDs.
    QCOMPARE(sortedCards(forced), sortedCards(result));
}

void ImportReadersTest::csvCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("rows");

    // A doubled quote inside a quoted cell stands for one quote, and the comma and the CR LF in
    // quotes belong to the cell. The line break is expected as a single LF.
    QTest::newRow("quotes, commas and line breaks")
        << QStringLiteral("a,b,c\r\n\"x, y\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n")
        << QList<QStringList>{{"a", "b", "c"}, {"x, y", "say \"hi\"", "two\nlines"}};
    // Within quotes a lone CR and a lone LF both become LF and do not end the row, though the rows
    // themselves end in CR LF.
    QTest::newRow("bare CR and LF in quoted cells of a CR LF file")
        << QStringLiteral("a,b\r\n\"1\r2\",\"3\n4\"\r\nc,d\r\n")
        << QList<QStringList>{{"a", "b"}, {"1\n2", "3\n4"}, {"c", "d"}};
    // CR CR LF counts as one line end. Taken as two, it would leave blank rows between the records
    // and two breaks instead of one in the quoted cell.
    QTest::newRow("CR CR LF line ends")
        << QStringLiteral("a,b\r\r\nc,d\r\r\n\"e\r\r\nf\",g\r\r\n")
        << QList<QStringList>{{"a", "b"}, {"c", "d"}, {"e\nf", "g"}};
    // The text splits into four rows: a,b, then a blank one, then a single comma, then c with a
    // comma after it. The blank one is dropped, but the lone comma is a row of two empty cells and
    // stays.
    QTest::newRow("lone CRs, blank rows, empty cells")
        << QStringLiteral("a,b\r\r,\rc,\r") << QList<QStringList>{{"a", "b"}, {"", ""}, {"c", ""}};
    // The separator is found from the text, as parse() is given nothing else. The semicolon in
    // quotes does not split its cell, and the first row therefore has three cells, not four.
    QTest::newRow("semicolons") << QStringLiteral("a;b;\"c;d\"\nx;\"y\";z\n")
                                << QList<QStringList>{{"a", "b", "c;d"}, {"x", "y", "z"}};
    // More semicolons or tabs in quoted cells of the first row than it has commas.
    QTest::newRow("quoted semicolons and tabs")
        << QStringLiteral("\"a;b;c\",\"d\te\tf\tg\"\r\n1,2\r\n")
        << QList<QStringList>{{"a;b;c", "d\te\tf\tg"}, {"1", "2"}};
}

void ImportReadersTest::csvCells()
{
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, rows);

    const CsvTable table = CsvTable::parse(text);
    QList<QStringList> actual;
    for (const CsvTable::Row &row : table.rows) {
        QVERIFY2(row.error.isEmpty(), qPrintable(row.error));
        actual.append(row.cells);
    }
    QCOMPARE(actual, rows);
    // What formatRow() writes reads back the same.
    QString written;
    // The rows are joined with nothing in between, so formatRow() has to end each one itself. Only
    // the cells are compared afterwards: the separator and the quoting may differ from those of
    // the first text.
    for (const QStringList &row : rows) {
        written += CsvTable::formatRow(row);
    }
    QList<QStringList> again;
    for (const CsvTable::Row &row : CsvTable::parse(written).rows) {
        again.append(row.cells);
    }
    QCOMPARE(again, rows);
}

// An empty expected date means that the text is not taken as a date. The order given only matters
// where day and month are both plain numbers in front of the year; the ISO forms are read the same
// either way.
void ImportReadersTest::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dayFirst");
    QTest::addColumn<QString>("date");

    QTest::newRow("iso") << "1980-05-17" << false << "19800517";
    QTest::newRow("iso with a time") << "1980-05-17T00:00:00Z" << false << "19800517";
    QTest::newRow("basic") << "19800517" << false << "19800517";
    QTest::newRow("no year") << "--05-17" << false << "--0517";
    // Without a year there is nothing to rule out 29 February, so it is accepted here. With the
    // year 1981, further down, it is refused, because that is no leap year.
    QTest::newRow("no year, 29 February") << "--0229" << false << "--0229";
    QTest::newRow("month first") << "5/17/1980" << false << "19800517";
    QTest::newRow("day first") << "17.05.1980" << true << "19800517";
    // Both numbers could be a month, so the flag alone decides: 03 is the day and 04 the month,
    // which gives 3 April, 0403.
    QTest::newRow("day first, slashes") << "03/04/1990" << true << "19900403";
    // The year 80 is expected to be completed to 1980, so a year of two digits is not taken
    // literally.
    QTest::newRow("two-digit year") << "5/17/80" << false << "19800517";
    QTest::newRow("no such day") << "2/30/1980" << false << "";
    QTest::newRow("29 February of a common year") << "1981-02-29" << false << "";
    QTest::newRow("text") << "spring 1980" << false << "";
}

void ImportReadersTest::dates()
{
    QFETCH(QString, text);
    QFETCH(bool, dayFirst);
    QFETCH(QString, date);

    // The table holds a plain bool, a type Qt Test can store without further declaration, and it
    // is turned into the enumeration only here.
    QCOMPARE(ImportDate::toVCard(
                 text, dayFirst ? ImportDate::Order::DayFirst : ImportDate::Order::MonthFirst),
             date);
}

// Pairs each of the eight files with each of the four formats, 32 rows in all. Files that are
// meant to raise problems do not belong here, since the test expects none from reading its own
// export.
void ImportReadersTest::roundTrip_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");

    for (const char *file :
         {"google-old.csv", "google-new.csv", "outlook-en.csv", "outlook-de.csv",
          "outlook-dayfirst.csv", "thunderbird.ldif", "phone-21.vcf", "mac.vcf"}) {
        for (const char *format : {"google-csv", "outlook-csv", "ldif", "vcard"}) {
            QTest::addRow("%s as %s", file, format) << file << format;
        }
    }
}

void ImportReadersTest::roundTrip()
{
    QFETCH(QString, file);
    QFETCH(QString, format);

    const ImportResult first = ImportReader::read(fixture(file), ImportFormat::Unknown, QString());
    // Without this check an unreadable fixture could pass in the rows that only compare the number
    // of cards, with zero on both sides.
    QVERIFY(!first.cards.isEmpty());
    const ImportFormat::Kind kind = ImportFormat::fromName(format);
    const QByteArray exported = exportAs(kind, cardsOf(first));
    // The exported text is read without naming its format, so the writers have to produce headers
    // or attributes that the detection recognises.
    const ImportResult again = ImportReader::read(exported, ImportFormat::Unknown, QString());
    QVERIFY2(again.problems.isEmpty(), qPrintable(textOf(again)));
    QCOMPARE(again.format, format);
    // The short check applies when the target is another format and not vCard. So google-old.csv
    // written as LDIF only has to keep its number of cards, while the same file written as
    // google-csv or vcard has to come back with every property.
    if (first.format != format && kind != ImportFormat::VCard) {
        // Another format keeps what it has columns or attributes for; each card stays one card.
        QCOMPARE(again.cards.size(), first.cards.size());
        return;
    }
    QCOMPARE(sortedCards(again), sortedCards(first));
    // And a second export is the very same text.
    QCOMPARE(exportAs(kind, cardsOf(again)), exported);
}

// The lines given here are placed between FN and UID of a card and must come back untouched, in
// the same order and with their parameters in the same order.
void ImportReadersTest::versionFourCardsStayAsTheyAre_data()
{
    QTest::addColumn<QStringList>("lines");

    // What the import itself writes, so that a vCard export reads back as the same cards.
    QTest::newRow("parameters after TYPE") << QStringList{
        QStringLiteral("ADR;TYPE=home;LABEL=1 Main St^nBoston:;;1 Main St;Boston;;;")};
    QTest::newRow("PREF before TYPE")
        << QStringList{QStringLiteral("TEL;PREF=1;TYPE=cell:+1 617 555 0101")};
    // In a version 4.0 card the line stays what it is, although its content names a nickname, and
    // must not be turned into a NICKNAME property.
    QTest::newRow("an Android field") << QStringList{
        QStringLiteral("X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Jogi;1;;;;;;;;;;;;;")};
    // The first value could be read as a date, but VALUE=text says that it is text. It must not be
    // changed into one, as the choice between 5 June and May 6 would be a guess.
    QTest::newRow("a date kept as text")
        << QStringList{QStringLiteral("BDAY;VALUE=text:5/6/1980"),
                       QStringLiteral("ANNIVERSARY;VALUE=text:spring 2001")};
}

void ImportReadersTest::versionFourCardsStayAsTheyAre()
{
    QFETCH(QStringList, lines);

    // With FN and UID given, the reader has no need to add either, so the lines sent in are the
    // complete expected result.
    const QStringList card =
        QStringList{QStringLiteral("FN:Ann Lee")} + lines + QStringList{QStringLiteral("UID:ann")};
    const QByteArray data = "BEGIN:VCARD\r\nVERSION:4.0\r\n"
        + card.join(QStringLiteral("\r\n")).toUtf8() + "\r\nEND:VCARD\r\n";
    const ImportResult result = ImportReader::read(data, ImportFormat::Unknown, QString());
    QCOMPARE(result.cards.size(), 1);
    // Unlike records(), this compares the whole list including its order. VERSION is not in the
    // expected lines because linesOf() leaves it out.
    QCOMPARE(linesOf(result.cards.constFirst().card), card);
}

// The lines are the complete card except for its UID, and they have to be listed in sorted order,
// as the test compares them with a sorted list.
void ImportReadersTest::outlookFilledInColumns_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("lines");

    // What Outlook writes into these columns for every contact says nothing;
    // anything else there is kept.
    QTest::newRow("english, nothing filled in by hand")
        << QByteArray("\"First Name\",\"Last Name\",\"E-mail Address\",\"E-mail Type\","
                      "\"E-mail Display Name\",\"Gender\",\"Priority\",\"Private\","
                      "\"Sensitivity\",\"Birthday\"\r\n\"John\",\"Doe\",\"john@example.com\","
                      "\"SMTP\",\"John Doe (john@example.com)\",\"Unspecified\",\"Normal\","
                      "\"False\",\"Normal\",\"0/0/00\"\r\n")
        << QStringList{QStringLiteral("EMAIL:john@example.com"), QStringLiteral("FN:John Doe"),
                       QStringLiteral("N:Doe;John;;;")};
    // Both kinds of column occur here: SMTP is dropped, while the display name and the sensitivity
    // Privat say something and are kept. The header with a colon needs quotes as a parameter
    // value, and its colon and space together give a single hyphen in the property name. The date
    // 3.4.1990 is 3 April.
    QTest::newRow("german, Windows-1252, values of the contact's own")
        << QByteArray("\"Vorname\";\"Nachname\";\"E-Mail-Adresse\";\"E-Mail-Typ\";"
                      "\"E-Mail: Angezeigter Name\";\"Geschlecht\";\"Vertraulichkeit\";"
                      "\"Geburtstag\"\r\n\"Anna\";\"Schmidt\";\"anna@example.de\";\"SMTP\";"
                      "\"B\xfcro Anna\";\"Weiblich\";\"Privat\";\"3.4.1990\"\r\n")
        << QStringList{QStringLiteral("BDAY:19900403"),
                       QStringLiteral("EMAIL:anna@example.de"),
                       QStringLiteral("FN:Anna Schmidt"),
                       QStringLiteral("GENDER:F"),
                       QStringLiteral("N:Schmidt;Anna;;;"),
                       QStringLiteral("X-E-MAIL-ANGEZEIGTER-NAME;X-COLUMN=\"E-Mail: Angezeigter "
                                      "Name\":Büro Anna"),
                       QStringLiteral("X-VERTRAULICHKEIT;X-COLUMN=Vertraulichkeit:Privat")};
    // 05/06/1970 could be either order and no other date in the file settles it. Expected is 5
    // June, 0605. Normale and Faux are the French words for values that are left out.
    QTest::newRow("french, semicolons, an ambiguous date read day first")
        << QStringLiteral("Prénom;Nom;Adresse de messagerie;Type de messagerie;Sexe;Priorité;"
                          "Privé;Anniversaire\r\nLuc;Martin;luc@example.fr;SMTP;Masculin;Normale;"
                          "Faux;05/06/1970\r\n")
               .toUtf8()
        << QStringList{QStringLiteral("BDAY:19700605"), QStringLiteral("EMAIL:luc@example.fr"),
                       QStringLiteral("FN:Luc Martin"), QStringLiteral("GENDER:M"),
                       QStringLiteral("N:Martin;Luc;;;")};
}

void ImportReadersTest::outlookFilledInColumns()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, lines);

    const ImportResult result = ImportReader::read(data, ImportFormat::Unknown, QString());
    QCOMPARE(result.format, QStringLiteral("outlook-csv"));
    QCOMPARE(result.cards.size(), 1);
    QStringList actual = sortedCards(result).constFirst();
    // The UID is not written in the table, as these records have none of their own and get one
    // that is made for them. remove_if() only moves the remaining lines to the front; erase() then
    // cuts off the rest.
    actual.erase(
        std::remove_if(actual.begin(), actual.end(),
                       [](const QString &line) { return line.startsWith(QLatin1String("UID:")); }),
        actual.end());
    // The lists must match completely, so a filled-in column that slips through as an extra X-
    // property fails the test.
    QCOMPARE(actual, lines);
    // Outlook's own export of the card reads back as the same card.
    const ImportResult again = ImportReader::read(
        exportAs(ImportFormat::OutlookCsv, cardsOf(result)), ImportFormat::Unknown, QString());
    // Here the UIDs are compared as well, so the export has to lead back to the same one and not
    // to a new one.
    QCOMPARE(sortedCards(again), sortedCards(result));
}

// The string literal is split after the escape 7f, because the b that follows is a hex digit and
// would be read as part of it.
void ImportReadersTest::strayControlCharacters()
{
    // No vCard value holds them, and the export of a card with enough of them
    // would read as binary data: they are left out, and a row of nothing else
    // is no card. (The long row, one cell too wide, keeps the file itself text.)
    const QByteArray data = "First Name,Last Name,Notes\r\nAnn\x01,Lee,a" + QByteArray(20, '\x1b')
        + "\x7f"
          "b\r\n\x02,\x03,\x04\r\nx,y,z,"
        + QByteArray(3000, 'w') + "\r\n";
    const ImportResult result = ImportReader::read(data, ImportFormat::Unknown, QString());
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // Only the row of Ann is left: the second row is empty without its control characters, and the
    // third has four cells under three headers.
    QCOMPARE(result.cards.size(), 1);
    const QStringList lines = linesOf(result.cards.constFirst().card);
    QVERIFY2(lines.contains(QStringLiteral("FN:Ann Lee")), qPrintable(lines.join('\n')));
    // The note is an a, twenty escape characters, one delete character and a b, so only the two
    // letters remain, with no blank in their place.
    QVERIFY2(lines.contains(QStringLiteral("NOTE:ab")), qPrintable(lines.join('\n')));
    const ImportResult again = ImportReader::read(exportAs(ImportFormat::VCard, cardsOf(result)),
                                                  ImportFormat::Unknown, QString());
    // The exported card must be accepted as text and recognised as a vCard again, and nothing of
    // it may change on the way.
    QCOMPARE(sortedCards(again), sortedCards(result));
}

// Builds the card directly, without a reader, so that the name holds each of the characters that
// have a meaning in a dn: comma, equals sign and quote.
void ImportReadersTest::ldifDistinguishedNames()
{
    // A comma in the name would split the dn into two values for Thunderbird.
    VCard card(QStringLiteral("4.0"));
    VCardProperty fn(QStringLiteral("FN"), QString());
    // The name goes in through setText() and is compared below through text(), so the test deals
    // with plain text at both ends and not with the escaped value.
    fn.setText(QStringLiteral("Acme, Inc. = \"best\""));
    card.appendProperty(fn);
    card.appendProperty(
        VCardProperty(QStringLiteral("EMAIL"), QStringLiteral("info@acme.example")));
    const QByteArray ldif = LdifWriter::write({card});
    // Each special character within the name has a backslash in front, while the comma before mail
    // has none, since that one does separate the two parts. The doubled backslashes in the literal
    // are single ones in the file.
    QVERIFY2(ldif.startsWith("dn: cn=Acme\\, Inc. \\= \\\"best\\\",mail=info@acme.example\n"),
             ldif.constData());
    const ImportResult again = ImportReader::read(ldif, ImportFormat::Unknown, QString());
    QCOMPARE(again.cards.size(), 1);
    QCOMPARE(again.cards.constFirst().card.property(QStringLiteral("FN")).text(),
             QStringLiteral("Acme, Inc. = \"best\""));
}

// The records a and b have the same values under the same headers and only the columns change
// places. In c just the end of the address differs, which has to be enough for another UID.
void ImportReadersTest::sameRecordSameUid()
{
    // The UID of a record without one comes from its content: the same again, in
    // another column order, gives the same UID; another record another one.
    const QByteArray a = "First Name,Last Name,E-mail Address\r\nGina,Okafor,gina@example.com\r\n";
    const QByteArray b = "E-mail Address,Last Name,First Name\r\ngina@example.com,Okafor,Gina\r\n";
    const QByteArray c = "First Name,Last Name,E-mail Address\r\nGina,Okafor,gina@example.net\r\n";
    // value(0) gives a default card when nothing was read, where at(0) would stop the program, so
    // a failed read ends in a failed check below.
    const auto uidOf = [](const QByteArray &data) {
        return ImportReader::read(data, ImportFormat::Unknown, QString()).cards.value(0).card.uid();
    };
    // This has to come first: if reading failed for both, two empty UIDs would be equal and the
    // next comparison would prove nothing.
    QVERIFY(!uidOf(a).isEmpty());
    QCOMPARE(uidOf(b), uidOf(a));
    QVERIFY(uidOf(c) != uidOf(a));
}

// In the LDIF row cn has already given the card its name, so the attribute FN becomes X-FN, and of
// the two UIDs the first one wins. In the row with the dates, 5/17/2005 can only be month first,
// as there is no month 17, and gives 20050517.
void ImportReadersTest::propertyNamedFields_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("lines");

    // A field named like a property that a card has once: the first one is
    // that property, another is kept beside it as an X- property.
    QTest::newRow("ldif attributes named FN and UID")
        << QByteArray("dn: cn=Ann\ncn: Ann\nFN: Ann Other\nUID: one\nUID: two\n")
        << QStringList{QStringLiteral("FN:Ann"), QStringLiteral("X-FN;X-COLUMN=FN:Ann Other"),
                       QStringLiteral("UID:one"), QStringLiteral("X-UID;X-COLUMN=UID:two")};
    // A date field is read as a date whatever it is called.
    QTest::newRow("ldif attribute named BDAY in extended form")
        << QByteArray("dn: cn=Ann\ncn: Ann\nBDAY: 1980-05-17\nANNIVERSARY: 5/17/2005\n")
        << QStringList{QStringLiteral("BDAY:19800517"), QStringLiteral("ANNIVERSARY:20050517")};
    // An FN column wins over the name that could be put together from first and last name, so Ann
    // Lee is not expected. For the birthday the first column counts: Birthday gives BDAY, and the
    // later BDAY column is kept as X-BDAY with its own value.
    QTest::newRow("csv columns named FN and BDAY")
        << QByteArray("First Name,Last Name,E-mail Address,Birthday,FN,BDAY\r\n"
                      "Ann,Lee,ann@example.org,5/17/1980,Ann the Second,--0101\r\n")
        << QStringList{QStringLiteral("FN:Ann the Second"), QStringLiteral("BDAY:19800517"),
                       QStringLiteral("X-BDAY;X-COLUMN=BDAY:--0101")};
}

void ImportReadersTest::propertyNamedFields()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, lines);

    const ImportResult result = ImportReader::read(data, ImportFormat::Unknown, QString());
    QCOMPARE(result.cards.size(), 1);
    const VCard card = result.cards.constFirst().card;
    const QStringList actual = linesOf(card);
    for (const QString &line : lines) {
        QVERIFY2(actual.contains(line),
                 qPrintable(QStringLiteral("missing %1 in\n%2").arg(line, actual.join('\n'))));
    }
    // At most one is allowed rather than exactly one, since not every record here has a birthday
    // or a structured name. This catches a doubled property, which the search for lines above
    // would not notice.
    for (const char *single : {"FN", "UID", "BDAY", "N"}) {
        QVERIFY(card.properties(QLatin1String(single)).size() <= 1);
    }
}

// With an error given, its text has to occur in the result's error and the counts are not used.
// With no error, a card count of 0 has a special meaning in the test, described at the row that
// uses it.
void ImportReadersTest::boundedInput_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("problems");

    QByteArray wide = "First Name,Last Name,E-mail Address";
    // Together with the three known columns this makes 10,003. The header is otherwise valid and a
    // good row follows, so the width is the only reason to refuse the file.
    for (int i = 0; i < 10000; ++i) {
        wide += ",Column " + QByteArray::number(i);
    }
    wide += "\r\nGina,Okafor,gina@example.com\r\n";
    QTest::newRow("10,000 columns") << wide << "the header row cannot be read" << 0 << 0;

    QByteArray binary;
    for (int i = 0; i < 4096; ++i) {
        // The factor is odd, so any 256 steps in a row give every byte value exactly once, and the
        // 4096 bytes hold each value 16 times. The data is the same in every run, and the largest
        // product, about 32 million, fits an int.
        binary += char((i * 7919) & 0xff);
    }
    QTest::newRow("binary data") << binary << "binary data" << 0 << 0;
    // A known first line must not be enough to have the rest accepted as a vCard.
    QTest::newRow("binary after a vCard start")
        << QByteArray("BEGIN:VCARD\r\n" + binary) << "binary data" << 0 << 0;

    // One line continued far beyond the limit, between two good records.
    QByteArray loop = "dn: cn=A\ncn: A\n\ndn: cn=B\ncn: B\ndescription: x\n";
    // Made in one piece: growing it line by line costs minutes under the sanitizers.
    const QByteArray continuation = ' ' + QByteArray(1023, 'y') + '\n';
    // Each line adds 1023 characters once its leading space is taken off. The division rounds
    // down, so one more line is needed to pass the limit, and the second extra one leaves a
    // margin.
    loop += continuation.repeated((LdifReader::MaxLineLength / 1023) + 2);
    // The blank line ends the overlong record, and C after it has to be read again. That gives the
    // two cards, A and C, and the one problem, B.
    loop += "\ndn: cn=C\ncn: C\n";
    QTest::newRow("ldif continuation loop") << loop << "" << 2 << 1;

    // One cell longer than the limit, between two good rows.
    QByteArray longCell = "First Name,Notes\r\nA,a\r\nB,\"";
    // The ten characters above the limit make sure that it is exceeded, and using the constant
    // keeps the row right if the limit changes.
    longCell += QByteArray(CsvTable::MaxCellLength + 10, 'z');
    longCell += "\"\r\nC,c\r\n";
    // The zeros are not the expected counts. They send the test into its branch for files that are
    // not recognised, where the real numbers are written out.
    QTest::newRow("csv cell beyond the limit") << longCell << "" << 0 << 0;
}

void ImportReadersTest::boundedInput()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, error);
    QFETCH(int, cards);
    QFETCH(int, problems);

    const ImportResult result = ImportReader::read(data, ImportFormat::Unknown, QString());
    if (!error.isEmpty()) {
        // Only a part of the message is looked for, so its wording can change around that part
        // without breaking the test.
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
        QVERIFY(result.cards.isEmpty());
        return;
    }
    // A new row with no error and no cards would end up here too and be held to the numbers below,
    // which fit the row with the long cell only.
    if (cards == 0) {
        // Not recognised without a known header: read as an Outlook CSV it is bounded too.
        const ImportResult csv = ImportReader::read(data, ImportFormat::OutlookCsv, QString());
        // The rows A and C are read although B between them is refused, so the reader has to find
        // the end of the overlong cell.
        QCOMPARE(csv.cards.size(), 2);
        QCOMPARE(csv.problems.size(), 1);
        QCOMPARE(csv.problems.constFirst().line, 3);
        return;
    }
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // With the present rows only the LDIF one gets this far, as the others have returned above.
    QCOMPARE(result.cards.size(), cards);
    QCOMPARE(result.problems.size(), problems);
}

// The tests run with a QCoreApplication and so need no display. The generated file included after
// it is required because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(ImportReadersTest)
#include "tst_importreaders.moc"
