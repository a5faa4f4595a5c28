// The vCard parser, writer and the mapping of contact keys onto card properties.
#include "vcard.h"
#include "vcarddocument.h"
#include "vcardfields.h"
#include "vcardparser.h"
#include "vcardwriter.h"

#include <amity/abstractcontact.h>

#include <QBuffer>
#include <QDate>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QUrl>

#include <sys/stat.h>

using Amity::AbstractContact;

namespace
{

// One card around @p body, whose lines end with CR LF.
QByteArray card(const QByteArray &body)
{
    return QByteArrayLiteral("BEGIN:VCARD\r\n") + body + QByteArrayLiteral("END:VCARD\r\n");
}

// Gives the base64 as one unbroken line, so a caller who wants folds has to cut it himself. The
// format matters for size: one bit per pixel keeps even a 5000 x 5000 picture small once PNG has
// compressed it.
QByteArray pngBase64(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    // A new QImage holds uninitialised pixels. Filling it gives the same bytes on each run and
    // lets PNG shrink the data to almost nothing.
    image.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64();
}

// Parses the data and hands back its first card by value, so the card outlives the document made
// here. A wrong count or a parse error only prints a warning. The test then has to fail through
// its own checks on the card.
VCard onlyCard(const QByteArray &data)
{
    const VCardDocument document = VCardParser::parse(data);
    // QVERIFY leaves a function with a plain return, which a function that returns a VCard cannot
    // do. Hence the warning, which lands in the log beside the check that fails later.
    if (document.cardCount() != 1 || document.hasErrors()) {
        qWarning() << "expected one clean card, got" << document.cardCount() << document.errors();
    }
    return document.card(0);
}

// Decodes the bytes just to see whether anything was left over; the decoded text is thrown away.
bool isValidUtf8(const QByteArray &data)
{
    QTextCodec::ConverterState state;
    // 106 is the registered MIB number of UTF-8. With a state passed in, a sequence cut off at the
    // end is held back as remaining instead of counted as invalid, so both counters have to be
    // zero. A lone "\xC3", for example, is the start of a two-byte character and shows up as
    // remaining.
    QTextCodec::codecForMib(106)->toUnicode(data.constData(), data.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// Splits at LF only, so each line keeps its CR: "a\r\nb\r\n" gives "a\r" and "b\r". Length limits
// and expected lines in the tests have to count that CR. Folded lines are not joined.
QList<QByteArray> physicalLines(const QByteArray &data)
{
    QList<QByteArray> lines = data.split('\n');
    // A text that ends with LF leaves an empty piece after the last split. It is no line, so it is
    // dropped; an empty line in the middle stays.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data adds, and
// runs it once if there is none. The class has no fields, so a row depends on nothing an earlier
// one did, and rows can be added or run singly.
class VCardParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cardShapes_data();
    void cardShapes();
    void partialParseKeepsWhatTheFullParseHas_data();
    void partialParseKeepsWhatTheFullParseHas();
    void unchangedCardsKeepTheirBytes_data();
    void unchangedCardsKeepTheirBytes();
    void brokenInput_data();
    void brokenInput();
    void severalCardsAndBrokenNeighbours();
    void embeddedPhotos_data();
    void embeddedPhotos();
    void photoUris_data();
    void photoUris();
    void editKeepsEveryOtherLine();
    void listEditKeepsParameters();
    void changedPropertyKeepsParameterValues_data();
    void changedPropertyKeepsParameterValues();
    void malformedParametersDoNotBreakRewrites_data();
    void malformedParametersDoNotBreakRewrites();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void refusedWrites_data();
    void refusedWrites();
    void picturesWrittenReadBack_data();
    void picturesWrittenReadBack();
    void changedDocumentsReadBackOrAreRefused_data();
    void changedDocumentsReadBackOrAreRefused();
};

// Each row is a whole file with one card, a contact key and the value that key must give. An
// invalid QVariant as the expected value means that the card has nothing for the key.
// unchangedCardsKeepTheirBytes_data() reuses these rows and puts each one twice into a larger
// text, so a row must hold exactly one card that parses without problems.
void VCardParserTest::cardShapes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    const QString name = AbstractContact::NameProperty;
    const QString email = AbstractContact::EmailProperty;
    const QString phone = AbstractContact::PhoneNumberProperty;

    // =FC is ü in Latin-1. There is no FN here, so the name is put together from N, which lists
    // the family name first: "Müller;Jürgen" becomes "Jürgen Müller".
    QTest::newRow("2.1 quoted-printable latin-1") << card(
        "VERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n")
                                                  << name
                                                  << QVariant(QStringLiteral("Jürgen Müller"));
    // The "=" at the line end joins "au " and "lait" without adding anything, while the encoded
    // =0D=0A is part of the text and comes out as a single "\n".
    QTest::newRow("2.1 quoted-printable soft line break") << card(
        "VERSION:2.1\r\nNOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9 au =\r\nlait=0D=0Asecond line\r\n")
                                                          << QStringLiteral("note")
                                                          << QVariant(QStringLiteral(
                                                                 "Café au lait\nsecond line"));
    // Read as UTF-8, the bytes C3 BC are one ü. A fallback to Latin-1 would give two characters
    // instead.
    QTest::newRow("2.1 unknown charset read as UTF-8") << card(
        "VERSION:2.1\r\nFN;CHARSET=X-NO-SUCH-CHARSET;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen\r\n")
                                                       << name
                                                       << QVariant(QStringLiteral("Jürgen"));
    // Byte 80 is the euro sign in windows-1252 but a control character in ISO-8859-1, so this row
    // fails if the two are treated as the same charset.
    QTest::newRow("2.1 windows-1252")
        << card("VERSION:2.1\r\nFN;CHARSET=windows-1252:Fran\xe7ois \x80\r\n") << name
        << QVariant(QStringLiteral("François €"));
    // vCard 2.1 allows a parameter value without its name, so QUOTED-PRINTABLE alone has to work
    // like ENCODING=QUOTED-PRINTABLE.
    QTest::newRow("2.1 bare quoted-printable parameter")
        << card("VERSION:2.1\r\nFN;QUOTED-PRINTABLE;CHARSET=UTF-8:Ana =C3=81lvarez\r\n") << name
        << QVariant(QStringLiteral("Ana Álvarez"));
    // The preferred number stands second, so simply taking the first TEL would give the wrong
    // answer.
    QTest::newRow("2.1 bare types pick PREF")
        << card("VERSION:2.1\r\nTEL;HOME;VOICE:555-1234\r\nTEL;WORK;PREF:555-9999\r\n") << phone
        << QVariant(QStringLiteral("555-9999"));
    // The list follows the order of the lines in the card; PREF does not move a number to the
    // front.
    QTest::newRow("2.1 every phone")
        << card("VERSION:2.1\r\nTEL;HOME;VOICE:555-1234\r\nTEL;WORK;PREF:555-9999\r\n")
        << AbstractContact::AllPhoneNumbersProperty
        << QVariant(QVariantList{QStringLiteral("555-1234"), QStringLiteral("555-9999")});
    // After a soft line break the leading blank belongs to the text. Taking it for the mark of a
    // fold would drop it and give "FuzzyNäme".
    QTest::newRow("2.1 soft line break before a blank")
        << card(
               "VERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Fuzzy=\r\n N=C3=A4me\r\n")
        << name << QVariant(QStringLiteral("Fuzzy Näme"));
    // The word in another parameter's value makes no soft line break of a fold after "=".
    QTest::newRow("4.0 quoted-printable named in a parameter value")
        << card("VERSION:4.0\r\nFN;X-NOTE=not QUOTED-PRINTABLE:Ann=\r\n Berg\r\n") << name
        << QVariant(QStringLiteral("Ann=Berg"));
    // Unfolding removes the line break and exactly one blank. The second blank is the space
    // between the words, so folds inside a phrase need two.
    QTest::newRow("3.0 folded line")
        << card("VERSION:3.0\r\nFN:Alexandra Katharina\r\n  von Testhausen\r\n") << name
        << QVariant(QStringLiteral("Alexandra Katharina von Testhausen"));
    // A tab marks a fold just as a blank does, and nothing may be left in its place: "addr" and
    // "ess" have to meet.
    QTest::newRow("3.0 folded with tab in the middle of a word")
        << card("VERSION:3.0\r\nEMAIL:long.addr\r\n\tess@example.org\r\n") << email
        << QVariant(QStringLiteral("long.address@example.org"));
    // Both \n and \N stand for a line break, and a doubled backslash for a single one. The blank
    // after \N is ordinary text, hence " six" at the start of the last line.
    QTest::newRow("3.0 text escapes")
        << card("VERSION:3.0\r\nNOTE:one\\ntwo\\, three\\; four\\\\ five\\N six\r\n")
        << QStringLiteral("note") << QVariant(QStringLiteral("one\ntwo, three; four\\ five\n six"));
    // The value has to be split at commas before its escapes are resolved. The other way round,
    // "Work, Inc." would fall into two groups.
    QTest::newRow("3.0 categories with escaped comma")
        << card("VERSION:3.0\r\nCATEGORIES:Friends,Work\\, Inc.,Family\r\n")
        << AbstractContact::GroupsProperty
        << QVariant(QVariantList{QStringLiteral("Friends"), QStringLiteral("Work, Inc."),
                                 QStringLiteral("Family")});
    // A list may be spread over several lines of the same name; the entries are joined in card
    // order.
    QTest::newRow("3.0 categories over two lines")
        << card("VERSION:3.0\r\nCATEGORIES:A,B\r\nCATEGORIES:C\r\n")
        << AbstractContact::GroupsProperty
        << QVariant(QVariantList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // PREF counts as one entry of a comma-separated TYPE list too, not only when it is the whole
    // value.
    QTest::newRow("3.0 TYPE=pref in a type list") << card(
        "VERSION:3.0\r\nEMAIL;TYPE=INTERNET:first@example.org\r\nEMAIL;TYPE=INTERNET,PREF:pref@example.org\r\n")
                                                  << email
                                                  << QVariant(QStringLiteral("pref@example.org"));
    QTest::newRow("3.0 no preference takes the first")
        << card("VERSION:3.0\r\nEMAIL:first@example.org\r\nEMAIL:second@example.org\r\n") << email
        << QVariant(QStringLiteral("first@example.org"));
    // The group prefix "item1." is not part of the property name, so the key still finds the line
    // as EMAIL.
    QTest::newRow("3.0 grouped property") << card(
        "VERSION:3.0\r\nitem1.EMAIL;type=INTERNET:grouped@example.org\r\nitem1.X-ABLabel:Other\r\n")
                                          << email
                                          << QVariant(QStringLiteral("grouped@example.org"));
    // N lists family, given, additional, prefix and suffix. The name shown is in reading order:
    // prefix, given, additional, family, suffix.
    QTest::newRow("3.0 name built from N")
        << card("VERSION:3.0\r\nN:Doe;John;Quincy;Dr.;Jr.\r\n") << name
        << QVariant(QStringLiteral("Dr. John Quincy Doe Jr."));
    // FN stands after N here, so the choice cannot depend on which of the two comes first.
    QTest::newRow("3.0 FN wins over N") << card("VERSION:3.0\r\nN:Doe;John;;;\r\nFN:Johnny D\r\n")
                                        << name << QVariant(QStringLiteral("Johnny D"));
    // An address does not stand in for a name: the key gives an invalid variant.
    QTest::newRow("3.0 no name at all")
        << card("VERSION:3.0\r\nEMAIL:x@example.org\r\n") << name << QVariant();
    // Only the first part of ORG is the organization; the units after the semicolons are left out.
    // The escaped comma has to survive as text.
    QTest::newRow("3.0 organization")
        << card("VERSION:3.0\r\nORG:ABC\\, Inc.;North;Marketing\r\n")
        << QStringLiteral("organization") << QVariant(QStringLiteral("ABC, Inc."));
    QTest::newRow("3.0 nickname list")
        << card("VERSION:3.0\r\nNICKNAME:Jim,Jimmie\r\n") << QStringLiteral("nickname")
        << QVariant(QStringLiteral("Jim"));
    QTest::newRow("3.0 birthday extended")
        << card("VERSION:3.0\r\nBDAY:1985-04-12\r\n") << QStringLiteral("birthday")
        << QVariant(QDate(1985, 4, 12));
    // The time and its zone are cut off without any conversion, so the day stays the one that was
    // written.
    QTest::newRow("3.0 birthday with time")
        << card("VERSION:3.0\r\nBDAY:1953-10-15T23:10:00Z\r\n") << QStringLiteral("birthday")
        << QVariant(QDate(1953, 10, 15));
    QTest::newRow("4.0 birthday basic")
        << card("VERSION:4.0\r\nBDAY:19850412\r\n") << QStringLiteral("birthday")
        << QVariant(QDate(1985, 4, 12));
    QTest::newRow("4.0 birthday on a leap day")
        << card("VERSION:4.0\r\nBDAY:20000229\r\n") << QStringLiteral("birthday")
        << QVariant(QDate(2000, 2, 29));
    // 2001 is no leap year. The text is returned as it stands instead of an invalid QDate, so
    // nothing the card says gets lost.
    QTest::newRow("birthday on no day is kept as text")
        << card("VERSION:4.0\r\nBDAY:2001-02-29\r\n") << QStringLiteral("birthday")
        << QVariant(QStringLiteral("2001-02-29"));
    QTest::newRow("birthday with other separators is kept as text")
        << card("VERSION:4.0\r\nBDAY:1985/04/12\r\n") << QStringLiteral("birthday")
        << QVariant(QStringLiteral("1985/04/12"));
    // The fifth character is the letter O, not a zero. It must not be skipped or read as a digit.
    QTest::newRow("birthday with a letter among the digits is kept as text")
        << card("VERSION:4.0\r\nBDAY:1985O412\r\n") << QStringLiteral("birthday")
        << QVariant(QStringLiteral("1985O412"));
    // A QDate needs a year, so a birthday without one can only be passed on as text.
    QTest::newRow("4.0 birthday without year")
        << card("VERSION:4.0\r\nBDAY:--0412\r\n") << QStringLiteral("birthday")
        << QVariant(QStringLiteral("--0412"));
    // ADR holds seven parts: post box, extended address, street, town, region, postal code,
    // country. The two empty ones leave no stray commas, and the postal code moves in front of the
    // town.
    QTest::newRow("3.0 address")
        << card("VERSION:3.0\r\nADR;TYPE=home:;;123 Main St;Springfield;IL;62701;USA\r\n")
        << QStringLiteral("all-address")
        << QVariant(QVariantList{QStringLiteral("123 Main St, 62701 Springfield, IL, USA")});
    QTest::newRow("3.0 urls") << card(
        "VERSION:3.0\r\nURL:https://example.org/a\r\nURL:https://example.org/b\r\n")
                              << QStringLiteral("all-url")
                              << QVariant(QVariantList{QStringLiteral("https://example.org/a"),
                                                       QStringLiteral("https://example.org/b")});
    // A lower PREF number ranks higher, and a line without PREF ranks behind the numbered ones.
    // The winner stands in the middle, so neither the first nor the last line happens to be right.
    QTest::newRow("4.0 PREF=1 wins") << card(
        "VERSION:4.0\r\nEMAIL;PREF=2:two@example.org\r\nEMAIL;PREF=1:one@example.org\r\nEMAIL:none@example.org\r\n")
                                     << email << QVariant(QStringLiteral("one@example.org"));
    QTest::newRow("4.0 quoted parameter with separators")
        << card("VERSION:4.0\r\nEMAIL;TYPE=work;LABEL=\"a;b:c\":q@example.org\r\n") << email
        << QVariant(QStringLiteral("q@example.org"));
    // The scheme "tel:" is dropped from the number, since a contact's phone number is no URI.
    QTest::newRow("4.0 tel uri") << card(
        "VERSION:4.0\r\nTEL;VALUE=uri;TYPE=cell:tel:+1-555-0100\r\n")
                                 << phone << QVariant(QStringLiteral("+1-555-0100"));
    // Only the first colon outside quotes ends the name; the ones inside the value stay.
    QTest::newRow("4.0 uid")
        << card("VERSION:4.0\r\nUID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\r\n")
        << QStringLiteral("uid")
        << QVariant(QStringLiteral("urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1"));
    QTest::newRow("bare LF and lower case markers")
        << QByteArray("begin:vcard\nversion:3.0\nfn:Lower Case\nend:vcard\n") << name
        << QVariant(QStringLiteral("Lower Case"));
    // The mark stands before BEGIN, outside the helper's text, because it only counts at the very
    // start of the data.
    QTest::newRow("byte order mark")
        << (QByteArray("\xEF\xBB\xBF") + card("VERSION:3.0\r\nFN:Bom Card\r\n")) << name
        << QVariant(QStringLiteral("Bom Card"));
    // EB opens a three-byte sequence in UTF-8, but a CR follows, so the value is not valid UTF-8
    // and is read as Latin-1.
    QTest::newRow("latin-1 without charset")
        << card("VERSION:3.0\r\nFN:Zo\xEB\r\n") << name << QVariant(QStringLiteral("Zoë"));
    QTest::newRow("utf-8 without charset") << card("VERSION:3.0\r\nFN:\xE5\xBC\xA0\xE4\xBC\x9F\r\n")
                                           << name << QVariant(QStringLiteral("张伟"));
    // Blank lines between properties are passed over. Compare "fold after a blank line" in
    // brokenInput_data(), where an indented line follows one and the card becomes invalid.
    QTest::newRow("blank line inside the card")
        << card("VERSION:3.0\r\n\r\nFN:Gap\r\n\r\n") << name << QVariant(QStringLiteral("Gap"));
    QTest::newRow("unknown key") << card("VERSION:3.0\r\nFN:X\r\n") << QStringLiteral("no-such-key")
                                 << QVariant();
    // CR alone ends lines here and folds still work: "Old", then CR and two blanks, gives "Old
    // Mac".
    QTest::newRow("CR line ends") << QByteArray(
        "BEGIN:VCARD\rVERSION:3.0\rFN:Old\r  Mac\rEMAIL:a@b.example\rEND:VCARD\r")
                                  << name << QVariant(QStringLiteral("Old Mac"));
    QTest::newRow("LF line ends") << QByteArray(
        "BEGIN:VCARD\nVERSION:3.0\nFN:Plain\n  Unix\nEND:VCARD\n")
                                  << name << QVariant(QStringLiteral("Plain Unix"));
}

// Reads each key twice, from the full parse and from a partial one, and both have to give the
// expected value. A reader in VCardFields that starts to use another property without naming it in
// propertiesRead() fails in the second step.
void VCardParserTest::cardShapes()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    const VCard parsed = onlyCard(data);
    QVERIFY(parsed.isValid());
    QCOMPARE(VCardFields::read(parsed, key), expected);
    // A contact reads such keys from a parse of only the properties they need.
    const QStringList names = VCardFields::propertiesRead(key);
    // The second check makes sense only for keys that name their properties. An unknown key, for
    // example, may have none to ask for.
    if (!names.isEmpty()) {
        QCOMPARE(VCardFields::read(VCardParser::parseProperties(data, names), key), expected);
    }
}

// Each row is one card and the property names to ask for. Many of the cards place lines that are
// not asked for where skipping them carelessly would change what follows; after these come the
// cards of the sample files.
void VCardParserTest::partialParseKeepsWhatTheFullParseHas_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("names");

    const QStringList name{QStringLiteral("FN"), QStringLiteral("N")};
    QTest::newRow("plain") << card("VERSION:3.0\r\nUID:u\r\nFN:Ann Berg\r\nN:Berg;Ann;;;\r\n"
                                   "EMAIL:a@b.c\r\n")
                           << name;
    // The names asked for are in upper case, while the card writes "fn" and "N" behind group
    // prefixes. Matching has to ignore both case and group.
    QTest::newRow("lower-case names and a group")
        << card("version:4.0\r\nitem1.fn:Ann\r\nemail:a@b.c\r\nItem2.N:Berg;Ann\r\n") << name;
    // The line "FN:not a name=" is still part of the quoted-printable NOTE, as the line before it
    // ends with a soft break. A partial parse may drop NOTE but has to follow its soft breaks, or
    // it would find a second name. The real FN is itself cut in the middle of the two bytes of ü.
    QTest::newRow("folded and quoted-printable lines")
        << card("VERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\r\nFN:not a name=\r\n\r\n"
                "FN;ENCODING=QUOTED-PRINTABLE:J=C3=\r\n=BCrgen\r\nN:Long;\r\n Name\r\n")
        << name;
    // Here the encoding is named only inside the value of another parameter. Both parses have to
    // agree on whether "FN:b" is a line of its own, and on what becomes of the "=" at the end of
    // "Ann=".
    QTest::newRow("quoted-printable named in a parameter value")
        << card("VERSION:4.0\r\nNOTE;X-A=QUOTED-PRINTABLE:a=\r\nFN:b\r\nFN;X-B=x "
                "QUOTED-PRINTABLE:Ann=\r\n Berg\r\n")
        << name;
    // The parameter names, the encoding and the blanks around names are all written unusually. If
    // the "=" at the line ends is taken as a soft break, the line " FN ;" still belongs to the
    // note, and the name with a tab behind it is the first real FN.
    QTest::newRow("lower-case quoted-printable and blanks around names")
        << card("VERSION:2.1\r\nnote ;charset=utf-8;encoding=quoted-printable:a=\r\nFN:b=\r\n"
                " FN ;Encoding=Quoted-Printable:Ren=C3=A9\r\nFN\t;X-A=1:Ann\r\n")
        << name;
    QTest::newRow("4.0 parameter escapes")
        << card("VERSION:4.0\r\nFN;X-A=\"a^'b\";LANGUAGE=de:Ann\r\nX-B;P=\"x:y\":z\r\n") << name;
    // The broken line belongs to no property asked for, yet it makes the card invalid. The partial
    // parse has to report it with the same reason.
    QTest::newRow("a broken line before the name")
        << card("VERSION:3.0\r\njust words\r\nFN:Ann\r\n") << name;
    // The trouble comes after the first name. A partial parse that stopped as soon as it had an FN
    // would call this card valid.
    QTest::newRow("a broken line after the name")
        << card("VERSION:3.0\r\nFN:Ann\r\nF N:x\r\nN:Berg;Ann\r\n") << name;
    // The group of a property that is not asked for has to be checked too, since it decides
    // whether the card is valid.
    QTest::newRow("an invalid group") << card("VERSION:3.0\r\na b.NOTE:x\r\nFN:Ann\r\n") << name;
    QTest::newRow("a quoted colon only") << card("X-A;P=\"a:b\"\r\nFN:Ann\r\n") << name;
    QTest::newRow("a fold that continues nothing")
        << card("VERSION:3.0\r\nNOTE:x\r\n\r\n NOTE:y\r\nFN:Ann\r\n") << name;
    // This row is written out by hand because card() would add the END that has to be missing.
    QTest::newRow("not closed") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n") << name;
    // One name is asked for and two lines carry it, in different case. Both have to be kept in
    // card order, each with its own parameters.
    QTest::newRow("photos among other lines")
        << card("VERSION:3.0\r\nFN:Ann\r\nPHOTO;VALUE=uri:file:///a.png\r\nphoto:x\r\n")
        << QStringList{QStringLiteral("PHOTO")};

    // Every card of the sample address books, as the files hold them: vCard
    // 2.1 with quoted-printable text, 3.0 and 4.0, with photos and folds.
    const QList<QStringList> readTogether{
        name, {QStringLiteral("EMAIL"), QStringLiteral("TEL")}, {QStringLiteral("PHOTO")}};
    // The folder comes from a macro set by the build, and folders below it are searched as well.
    // QDirIterator promises no order, so each row is named by file and card number.
    QDirIterator files(QStringLiteral(AMITY_SAMPLES_DIR), {QStringLiteral("*.vcf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    // Counts cards, not rows: each card adds one row for each entry in readTogether.
    int samples = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const VCardDocument document = VCardParser::parse(file.readAll());
        for (int i = 0; i < document.cardCount(); ++i) {
            for (const QStringList &names : readTogether) {
                QTest::addRow("%s card %d %s", qPrintable(QFileInfo(file).fileName()), i,
                              qPrintable(names.join(QLatin1Char(','))))
                    << document.card(i).rawText() << names;
            }
            ++samples;
        }
    }
    // With a wrong or empty folder the loop would add no rows and the test would still pass. This
    // check turns that into a failure.
    QVERIFY(samples > 100);
}

// The partial parse equals the full parse less the properties not asked for:
// the same validity and reason, and the same properties in the same order.
void VCardParserTest::partialParseKeepsWhatTheFullParseHas()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, names);

    // The rows include broken cards, so onlyCard() would be the wrong helper here: it would print
    // a warning for each of them.
    const VCard full = VCardParser::parse(data).card(0);
    const VCard partial = VCardParser::parseProperties(data, names);
    QCOMPARE(partial.isValid(), full.isValid());
    QCOMPARE(partial.errorString(), full.errorString());
    QVector<VCardProperty> expected;
    for (const VCardProperty &property : full.properties()) {
        // VERSION is expected even though no row asks for it, so the partial parse has to keep it
        // on its own accord.
        if (names.contains(property.name(), Qt::CaseInsensitive)
            || property.name().compare(QLatin1String("VERSION"), Qt::CaseInsensitive) == 0) {
            expected.append(property);
        }
    }
    const QVector<VCardProperty> kept = partial.properties();
    // Comparing the sizes first keeps at(i) in the loop within both lists, because a failed
    // QCOMPARE leaves the function at once.
    QCOMPARE(kept.size(), expected.size());
    for (int i = 0; i < kept.size(); ++i) {
        QCOMPARE(kept.at(i).name(), expected.at(i).name());
        QCOMPARE(kept.at(i).group(), expected.at(i).group());
        QCOMPARE(kept.at(i).value(), expected.at(i).value());
        QCOMPARE(kept.at(i).parameters(), expected.at(i).parameters());
        // The line number is the one in the whole text. Lines that a partial parse skips still
        // have to be counted, folds and soft breaks included.
        QCOMPARE(kept.at(i).line(), expected.at(i).line());
    }
    // A key can be compared only if the row asked for exactly the properties the key reads. With
    // fewer, the partial parse would rightly give less. The lists are compared as sets because
    // their order has no meaning.
    for (const QString &key : {AbstractContact::NameProperty, AbstractContact::PictureProperty}) {
        const QStringList read = VCardFields::propertiesRead(key);
        if (QSet<QString>(read.begin(), read.end()) == QSet<QString>(names.begin(), names.end())) {
            QCOMPARE(VCardFields::read(partial, key), VCardFields::read(full, key));
        }
    }
}

// Read card by card, @p data gives the cards and problems that @p document
// (its full parse) has, each card's text lying in @p data's own bytes.
static void compareCardByCard(const QByteArray &data, const VCardDocument &document)
{
    // parseOutline() hands over one card at a time and returns the problems at its end. The cards
    // are collected here so that they can be matched by index with those of the document.
    QVector<VCard> cards;
    const QStringList problems =
        VCardParser::parseOutline(data, [&cards](const VCard &card) { cards.append(card); });
    QCOMPARE(problems, document.errors());
    QCOMPARE(cards.size(), qsizetype(document.cardCount()));
    for (int i = 0; i < document.cardCount(); ++i) {
        const VCard expected = document.card(i);
        const QByteArray text = cards.at(i).rawText();
        QCOMPARE(text, expected.rawText());
        // The pointers show that the text is a slice of the data rather than a copy, so data has
        // to stay alive and unchanged while these cards are in use.
        QVERIFY(text.constData() >= data.constData()
                && text.constData() + text.size() <= data.constData() + data.size());
        QCOMPARE(cards.at(i).isValid(), expected.isValid());
        QCOMPARE(cards.at(i).uid(), expected.uid());
        QCOMPARE(cards.at(i).line(), expected.line());
    }
}

void VCardParserTest::unchangedCardsKeepTheirBytes_data()
{
    // Only the data column is used from these rows; the key and the expected value stay unread.
    cardShapes_data();
}

void VCardParserTest::unchangedCardsKeepTheirBytes()
{
    QFETCH(QByteArray, data);
    if (data.startsWith("\xEF\xBB\xBF")) {
        data = data.mid(3); // a byte order mark only counts at the start of a file
    }
    // Puts the same card in twice, with text before, between and after. The line break between the
    // copies also separates rows whose lines end with CR alone, and "trailing" ends without any
    // line break. The stray text counts as a problem, so the test does not ask for a document
    // without errors.
    const QByteArray framed =
        "leading text is not a card\r\n\r\n" + data + "\r\n" + data + "trailing";
    const VCardDocument document = VCardParser::parse(framed);
    QCOMPARE(document.cardCount(), 2);
    // Text outside the cards has to come back as well, not only the cards themselves.
    QCOMPARE(document.toByteArray(), framed);
    compareCardByCard(framed, document);
    // A check that fails inside compareCardByCard() leaves only that function. Asking here stops
    // this test too, so code added below does not run on after a failure.
    QVERIFY(!QTest::currentTestFailed());
}

// The errors column is the number of problems in the whole file, and errorText is how the first of
// them begins. Line numbers start at 1 and count physical lines. An empty errorText leaves the
// wording unchecked.
void VCardParserTest::brokenInput_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("validCards");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QString>("errorText");

    QTest::newRow("empty") << QByteArray() << 0 << 0 << QString();
    QTest::newRow("only blank lines") << QByteArray("\r\n\r\n  \r\n") << 0 << 0 << QString();
    // The problem is reported at the BEGIN of the open card, not at the end of the file where it
    // is noticed.
    QTest::newRow("no END at the end") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\n") << 0
                                       << 1 << QStringLiteral("line 1: card not closed");
    // A BEGIN inside an open card ends that card as broken and starts a new one, so one missing
    // END does not cost the next card. The second card is valid without a VERSION.
    QTest::newRow("no END before the next card")
        << (QByteArray("BEGIN:VCARD\r\nFN:A\r\n") + card("FN:B\r\n")) << 1 << 1
        << QStringLiteral("line 1: card not closed");
    QTest::newRow("line without colon")
        << card("VERSION:3.0\r\nFN:A\r\njust some words\r\n") << 0 << 1
        << QStringLiteral("line 4: content line without a colon");
    QTest::newRow("invalid name") << card("VERSION:3.0\r\nF N:A\r\n") << 0 << 1
                                  << QStringLiteral("line 3: invalid property name");
    QTest::newRow("text outside a card") << (QByteArray("hello\r\n") + card("FN:A\r\n")) << 1 << 1
                                         << QStringLiteral("line 1: text outside a card");
    QTest::newRow("stray END") << (card("FN:A\r\n") + "END:VCARD\r\n") << 1 << 1
                               << QStringLiteral("line 4: text outside a card");
    // The length is given because the first byte is NUL: built from the bare literal, the
    // QByteArray would end there and be empty.
    QTest::newRow("binary garbage") << QByteArray("\x00\x01\xff\xfe garbage", 13) << 0 << 1
                                    << QStringLiteral("line 1: text outside a card");
    QTest::newRow("quoted colon only") << card("X-A;P=\"a:b\"\r\n") << 0 << 1
                                       << QStringLiteral("line 2: content line without a colon");
    QTest::newRow("fold after a blank line")
        << card("VERSION:3.0\r\nFN:A\r\n\r\n NOTE:x\r\n") << 0 << 1
        << QStringLiteral("line 5: a folded line continues no property");
}

void VCardParserTest::brokenInput()
{
    QFETCH(QByteArray, data);
    QFETCH(int, validCards);
    QFETCH(int, errors);
    QFETCH(QString, errorText);

    const VCardDocument document = VCardParser::parse(data);
    int valid = 0;
    // Broken cards are in the list too, so the valid ones have to be counted separately.
    for (const VCard &c : document.cards()) {
        valid += c.isValid() ? 1 : 0;
    }
    QCOMPARE(valid, validCards);
    QCOMPARE(document.errors().size(), errors);
    QCOMPARE(document.hasErrors(), errors > 0);
    if (!errorText.isEmpty()) {
        // first() needs a list that is not empty. The count was compared above, and each row with
        // a text expects one problem. Only the beginning is compared, which leaves room for
        // details after it.
        QVERIFY2(document.errors().first().startsWith(errorText),
                 qPrintable(document.errors().first()));
    }
    // Whatever did not parse is still there when the document is written back.
    QCOMPARE(document.toByteArray(), data);
    compareCardByCard(data, document);
    QVERIFY(!QTest::currentTestFailed());
}

// A broken card must neither disturb its neighbours nor shift their line numbers.
void VCardParserTest::severalCardsAndBrokenNeighbours()
{
    const QByteArray data = card("VERSION:3.0\r\nFN:First\r\n")
        + card("VERSION:3.0\r\nFN:Broken\r\nno colon here\r\n") + "\r\n"
        + card("VERSION:4.0\r\nFN:Third\r\n");
    const VCardDocument document = VCardParser::parse(data);
    QCOMPARE(document.cardCount(), 3);
    QVERIFY(document.card(0).isValid());
    QVERIFY(!document.card(1).isValid());
    QVERIFY(document.card(1).errorString().startsWith(QLatin1String("line 8:")));
    QVERIFY(document.card(2).isValid());
    QCOMPARE(VCardFields::read(document.card(0), AbstractContact::NameProperty).toString(),
             QStringLiteral("First"));
    QCOMPARE(VCardFields::read(document.card(2), AbstractContact::NameProperty).toString(),
             QStringLiteral("Third"));
    QCOMPARE(document.card(2).version(), QStringLiteral("4.0"));
    QCOMPARE(document.card(2).line(), 11);
}

// An invalid QSize means that the card must give no picture at all.
void VCardParserTest::embeddedPhotos_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("size");

    // Width and height differ, so swapping them would show.
    const QByteArray base64 = pngBase64(3, 2);
    QByteArray folded21;
    // Cuts the base64 into pieces of 60 characters, each on an indented line, with nothing after
    // the colon of PHOTO itself. The last piece may be shorter, as mid() stops at the end. The
    // blanks left over from unfolding must not spoil the decoding.
    for (int i = 0; i < base64.size(); i += 60) {
        folded21 += "  " + base64.mid(i, 60) + "\r\n";
    }
    QTest::newRow("2.1 BASE64 folded, blank line after")
        << card("VERSION:2.1\r\nPHOTO;ENCODING=BASE64;TYPE=PNG:\r\n" + folded21 + "\r\nFN:P\r\n")
        << QSize(3, 2);
    QTest::newRow("2.1 bare BASE64")
        << card("VERSION:2.1\r\nPHOTO;PNG;BASE64:" + base64 + "\r\n\r\n") << QSize(3, 2);
    QTest::newRow("3.0 ENCODING=b")
        << card("VERSION:3.0\r\nPHOTO;ENCODING=b;TYPE=PNG:" + base64 + "\r\n") << QSize(3, 2);
    QTest::newRow("4.0 data uri") << card("VERSION:4.0\r\nPHOTO:data:image/png;base64," + base64
                                          + "\r\n")
                                  << QSize(3, 2);
    QTest::newRow("broken image data")
        << card("VERSION:3.0\r\nPHOTO;ENCODING=b;TYPE=PNG:bm90IGFuIGltYWdl\r\n") << QSize();
    // The first PHOTO gives no image. The search has to go on to the next one instead of giving
    // up.
    QTest::newRow("first usable photo wins")
        << card("VERSION:4.0\r\nPHOTO:data:image/png;base64,AAAA\r\nPHOTO:data:image/png;base64,"
                + base64 + "\r\n")
        << QSize(3, 2);
    // A few hundred bytes of PNG that claim a 5000 x 5000 canvas are refused before decoding.
    QTest::newRow("huge canvas") << card(
        "VERSION:3.0\r\nPHOTO;ENCODING=b:" + pngBase64(5000, 5000, QImage::Format_Mono) + "\r\n")
                                 << QSize();
}

void VCardParserTest::embeddedPhotos()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, size);

    const QVariant picture = VCardFields::picture(onlyCard(data));
    // The size default-constructed in the rows is -1 x -1, which isValid() rejects, whereas 0 x 0
    // would count as valid.
    if (!size.isValid()) {
        QVERIFY(!picture.isValid());
        return;
    }
    // The type is checked first because value<QImage>() on another type would just give a null
    // image and hide what was really returned.
    QCOMPARE(picture.userType(), int(QMetaType::QImage));
    QCOMPARE(picture.value<QImage>().size(), size);
}

void VCardParserTest::photoUris_data()
{
    QTest::addColumn<QString>("photoUri");
    QTest::addColumn<bool>("usable");

    QTest::newRow("regular local file") << QStringLiteral("file://%1/photo.png") << true;
    // "localhost" as the host means this machine, so the file has to be found as if no host were
    // given.
    QTest::newRow("localhost") << QStringLiteral("file://localhost%1/photo.png") << true;
    // The device exists and can be read, but its data never ends. Only regular files may be used.
    QTest::newRow("device /dev/zero") << QStringLiteral("file:///dev/zero") << false;
    // Opening a fifo for reading waits until somebody writes to it. If the type were not checked
    // before opening, this row would hang instead of fail.
    QTest::newRow("fifo") << QStringLiteral("file://%1/fifo.png") << false;
    QTest::newRow("folder") << QStringLiteral("file://%1") << false;
    QTest::newRow("missing file") << QStringLiteral("file://%1/missing.png") << false;
    QTest::newRow("empty file") << QStringLiteral("file://%1/empty.png") << false;
    // The path behind the host name does exist here, so the host alone has to be the reason for
    // refusing it.
    QTest::newRow("remote host") << QStringLiteral("file://example.org%1/photo.png") << false;
    QTest::newRow("http") << QStringLiteral("http://example.org/photo.png") << false;
    QTest::newRow("not a uri") << QStringLiteral("photo.png") << false;
}

void VCardParserTest::photoUris()
{
    QFETCH(QString, photoUri);
    QFETCH(bool, usable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile photo(dir.filePath(QStringLiteral("photo.png")));
    QVERIFY(photo.open(QIODevice::WriteOnly));
    photo.write(QByteArray::fromBase64(pngBase64(2, 2)));
    // Closing writes out what is still buffered, so the file is complete before picture() looks at
    // it.
    photo.close();
    QFile empty(dir.filePath(QStringLiteral("empty.png")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(
        ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.png"))).constData(), 0600), 0);

    // arg() on a text without %1 prints a warning, so it is called only for rows that have the
    // marker.
    const QString uri =
        photoUri.contains(QLatin1String("%1")) ? photoUri.arg(dir.path()) : photoUri;
    const QByteArray uriBytes = uri.toUtf8();
    // In 4.0 a PHOTO is a URI by default, while 3.0 needs VALUE=uri to say so. Each address must
    // be judged the same way in both.
    for (const QByteArray &version : {QByteArray("3.0"), QByteArray("4.0")}) {
        const QByteArray photoLine = version == "3.0" ? QByteArray("PHOTO;VALUE=uri:" + uriBytes)
                                                      : QByteArray("PHOTO:" + uriBytes);
        const QVariant picture = VCardFields::picture(
            onlyCard(card("VERSION:" + version + "\r\n" + photoLine + "\r\n")));
        QCOMPARE(picture.isValid(), usable);
        if (usable) {
            QCOMPARE(picture.userType(), int(QMetaType::QUrl));
            // A linked photo comes back as a URL, not as a loaded image. fromLocalFile() sets no
            // host, so the "localhost" row also checks that the host is removed.
            QCOMPARE(picture.toUrl(),
                     QUrl::fromLocalFile(dir.filePath(QStringLiteral("photo.png"))));
        }
    }
}

void VCardParserTest::editKeepsEveryOtherLine()
{
    // Holds lines that a writer could easily tidy up by accident: a quoted separator, an escaped
    // comma, a group, a fold at an unusual place and an empty value. All of them have to come back
    // unchanged.
    const QByteArray original =
        card("VERSION:3.0\r\n"
             "UID:keep-1\r\n"
             "FN:Old Name\r\n"
             "N:Name;Old;;;\r\n"
             "X-CUSTOM;X-PARAM=\"odd;value\":unknown\\, kept\r\n"
             "item1.X-ABLabel:_$!<Other>!$_\r\n"
             "NOTE:a long note that was folded by its writer at a place of its own \r\n"
             " choosing\r\n"
             "X-EMPTY:\r\n");
    VCard edited = onlyCard(original);
    QVERIFY(VCardFields::write(&edited, AbstractContact::NameProperty, QStringLiteral("New Name")));
    QVERIFY(edited.isModified());
    const QByteArray written = VCardWriter::write(edited);

    const QList<QByteArray> before = physicalLines(original);
    const QList<QByteArray> after = physicalLines(written);
    // The edit must neither add nor remove a line, which also allows the two lists to be compared
    // by index.
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        if (before.at(i).startsWith("FN:")) {
            // The CR belongs to the line, see physicalLines(). N has to stay "Name;Old" although
            // the name changed, because only FN is rewritten.
            QCOMPARE(after.at(i), QByteArray("FN:New Name\r"));
        } else {
            QCOMPARE(after.at(i), before.at(i));
        }
    }
    const VCard reread = onlyCard(written);
    QCOMPARE(VCardFields::read(reread, AbstractContact::NameProperty).toString(),
             QStringLiteral("New Name"));

    // Writing the value a card already has changes nothing.
    VCard same = onlyCard(original);
    // The result is true even though nothing was changed. It tells that the card holds the value,
    // and isModified() tells whether there is something to save.
    QVERIFY(VCardFields::write(&same, AbstractContact::NameProperty, QStringLiteral("Old Name")));
    QVERIFY(!same.isModified());
    QCOMPARE(VCardWriter::write(same), original);
}

void VCardParserTest::listEditKeepsParameters()
{
    const QByteArray original =
        card("VERSION:3.0\r\nFN:L\r\nEMAIL;TYPE=work:a@example.org\r\n"
             "TEL:1\r\nEMAIL;TYPE=home:b@example.org\r\nEMAIL:c@example.org\r\n");
    VCard edited = onlyCard(original);
    // Two addresses replace three. The first is equal and stays, the second takes the new value
    // but keeps its line and TYPE=home, and the third line is removed. TEL stays between them.
    QVERIFY(VCardFields::write(
        &edited, AbstractContact::AllEmailsProperty,
        QStringList{QStringLiteral("a@example.org"), QStringLiteral("new@example.org")}));
    const QByteArray written = VCardWriter::write(edited);
    QCOMPARE(written,
             card("VERSION:3.0\r\nFN:L\r\nEMAIL;TYPE=work:a@example.org\r\n"
                  "TEL:1\r\nEMAIL;TYPE=home:new@example.org\r\n"));

    VCard grown = onlyCard(written);
    // The list may come as a QVariantList as well as a QStringList. The address that has no line
    // yet gets a new one without parameters, behind the last EMAIL.
    QVERIFY(VCardFields::write(&grown, AbstractContact::AllEmailsProperty,
                               QVariantList{QStringLiteral("a@example.org"),
                                            QStringLiteral("new@example.org"),
                                            QStringLiteral("third@example.org")}));
    QCOMPARE(VCardWriter::write(grown),
             card("VERSION:3.0\r\nFN:L\r\nEMAIL;TYPE=work:a@example.org\r\n"
                  "TEL:1\r\nEMAIL;TYPE=home:new@example.org\r\nEMAIL:third@example.org\r\n"));
}

// The label is the value as it reads after quotes and escapes are resolved, not as it stands in
// the card.
void VCardParserTest::changedPropertyKeepsParameterValues_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("label");

    QTest::newRow("3.0 quoted separators")
        << card("VERSION:3.0\r\nEMAIL;TYPE=work;X-LABEL=\"a;b:c\":old@example.org\r\n")
        << QStringLiteral("a;b:c");
    // In 4.0 a caret starts an escape inside parameters: ^' is a double quote, ^^ a caret and ^n a
    // line break. So "^nnow" is a line break followed by "now".
    QTest::newRow("4.0 caret escapes") << card(
        "VERSION:4.0\r\nEMAIL;TYPE=work;X-LABEL=\"say ^'hi^' ^^ ^nnow; ok\":old@example.org\r\n")
                                       << QStringLiteral("say \"hi\" ^ \nnow; ok");
}

void VCardParserTest::changedPropertyKeepsParameterValues()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, label);

    const VCard original = onlyCard(data);
    // If the value had been cut at a separator, the pieces would be missing here or joined by
    // commas, and the comparison would fail.
    QCOMPARE(original.property(QStringLiteral("EMAIL"))
                 .parameterValues(QStringLiteral("X-LABEL"))
                 .join(QLatin1Char(',')),
             label);
    VCard edited = original;
    QVERIFY(VCardFields::write(&edited, AbstractContact::EmailProperty,
                               QStringLiteral("new@example.org")));
    const VCard reread = onlyCard(VCardWriter::write(edited));
    const VCardProperty email = reread.property(QStringLiteral("EMAIL"));
    QCOMPARE(email.text(), QStringLiteral("new@example.org"));
    QCOMPARE(email.parameterValues(QStringLiteral("X-LABEL")).join(QLatin1Char(',')), label);
    // The card has "work" in lower case and is asked for "WORK", so types have to match whatever
    // their case.
    QVERIFY(email.hasType(QStringLiteral("WORK")));
}

void VCardParserTest::malformedParametersDoNotBreakRewrites_data()
{
    QTest::addColumn<QByteArray>("data");

    // Read leniently, but written back only when the result still parses the same way.
    QTest::newRow("garbage hiding a CHARSET")
        << card("VERSION:3.0\r\nEMAIL;CHA\xff\xffRSET=UTF-7:old@example.org\r\n");
    // A quote inside a parameter name would leave the rest of the line quoted if it were copied as
    // it is, and the colon before the value would no longer be found.
    QTest::newRow("quote in a name")
        << card("VERSION:3.0\r\nEMAIL;X\"Y=1\";TYPE=work:old@example.org\r\n");
    QTest::newRow("2.1 colon in a value")
        << card("VERSION:2.1\r\nEMAIL;X-NOTE=\"a:b\":old@example.org\r\n");
    // The version is replaced before anything is parsed, so the parser only ever sees a 3.0 card
    // with ^n in its parameter.
    QTest::newRow("3.0 line break in a value")
        << card("VERSION:4.0\r\nEMAIL;X-NOTE=\"a^nb\":old@example.org\r\n")
               .replace("VERSION:4.0", "VERSION:3.0");
}

// Asks only that the rewritten card parses and has the new address. Whether the odd parameter
// itself survives is left open.
void VCardParserTest::malformedParametersDoNotBreakRewrites()
{
    QFETCH(QByteArray, data);
    VCard edited = onlyCard(data);
    QVERIFY(edited.isValid());
    QVERIFY(VCardFields::write(&edited, AbstractContact::EmailProperty,
                               QStringLiteral("new@example.org")));
    const VCardDocument reread = VCardParser::parse(VCardWriter::write(edited));
    QVERIFY2(!reread.hasErrors(), qPrintable(reread.errors().join(QLatin1Char('\n'))));
    QCOMPARE(reread.cardCount(), 1);
    QCOMPARE(VCardFields::read(reread.card(0), AbstractContact::EmailProperty).toString(),
             QStringLiteral("new@example.org"));
    // Dropping the two bytes inside "CHA..RSET" would turn a meaningless name into a real CHARSET,
    // and the value would then be read in another encoding.
    QVERIFY(
        !reread.card(0).property(QStringLiteral("EMAIL")).hasParameter(QStringLiteral("CHARSET")));
}

void VCardParserTest::writtenValuesReadBack_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");

    // One "Ünïcödé " takes 12 octets in UTF-8, so thirty of them, less the last blank, take 359.
    // That forces several folds and makes it likely that one would land inside a two-byte
    // character.
    const QString longText = QStringLiteral("Ünïcödé ").repeated(30).trimmed();
    // Holds the characters that have a meaning of their own in text values: line break, semicolon,
    // comma and backslash.
    const QString note = QStringLiteral("line one\nline two; with, separators \\ and more");
    for (const QString &version :
         {QStringLiteral("2.1"), QStringLiteral("3.0"), QStringLiteral("4.0")}) {
        const QByteArray v = version.toLatin1();
        QTest::newRow(QByteArray(v + " ascii name").constData())
            << version << AbstractContact::NameProperty << QVariant(QStringLiteral("Plain Name"))
            << QVariant(QStringLiteral("Plain Name"));
        QTest::newRow(QByteArray(v + " long unicode name").constData())
            << version << AbstractContact::NameProperty << QVariant(longText) << QVariant(longText);
        QTest::newRow(QByteArray(v + " note with breaks and separators").constData())
            << version << QStringLiteral("note") << QVariant(note) << QVariant(note);
        // The groups go in as a QStringList and come back as a QVariantList. "A, B" has to remain
        // one group, so its comma must be escaped.
        QTest::newRow(QByteArray(v + " groups").constData())
            << version << AbstractContact::GroupsProperty
            << QVariant(QStringList{QStringLiteral("A, B"), QStringLiteral("C")})
            << QVariant(QVariantList{QStringLiteral("A, B"), QStringLiteral("C")});
        QTest::newRow(QByteArray(v + " phone").constData())
            << version << AbstractContact::PhoneNumberProperty
            << QVariant(QStringLiteral("+49 30 1234")) << QVariant(QStringLiteral("+49 30 1234"));
        QTest::newRow(QByteArray(v + " birthday").constData())
            << version << QStringLiteral("birthday") << QVariant(QDate(1990, 2, 28))
            << QVariant(QDate(1990, 2, 28));
        // A semicolon separates the parts of ORG. Written without an escape, the value would read
        // back as "Müller & Söhne".
        QTest::newRow(QByteArray(v + " organization").constData())
            << version << QStringLiteral("organization")
            << QVariant(QStringLiteral("Müller & Söhne; GmbH"))
            << QVariant(QStringLiteral("Müller & Söhne; GmbH"));
        // An invalid variant asks for the property to be removed. The card in
        // writtenValuesReadBack() has a NICKNAME, so there is something to remove.
        QTest::newRow(QByteArray(v + " removed nickname").constData())
            << version << QStringLiteral("nickname") << QVariant() << QVariant();
    }
}

void VCardParserTest::writtenValuesReadBack()
{
    QFETCH(QString, version);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);

    const QByteArray original = card("VERSION:" + version.toLatin1()
                                     + "\r\nFN:Someone\r\nN:One;Some;;;\r\n"
                                       "NICKNAME:Nick\r\nX-KEEP:me\r\n");
    VCard edited = onlyCard(original);
    QVERIFY(VCardFields::write(&edited, key, value));
    const QByteArray written = VCardWriter::write(edited);

    for (const QByteArray &line : physicalLines(written)) {
        QVERIFY2(line.size() <= 77, line.constData()); // 75 octets (76 with a soft break) plus CR
        // Folding counts octets, but must not split a character: a line ending with half of one
        // fails here. For 2.1 the stricter check below applies.
        QVERIFY2(isValidUtf8(line) || version == QLatin1String("2.1"), line.constData());
        if (version == QLatin1String("2.1")) {
            // 2.1 writers and readers expect 7-bit lines: anything else is quoted-printable.
            for (const char c : line) {
                // char may be signed, and then a byte such as 0xC3 would be negative and pass the
                // comparison. The cast prevents that.
                QVERIFY(static_cast<unsigned char>(c) < 0x80);
            }
        }
    }
    QVERIFY(written.contains("X-KEEP:me\r\n"));
    const VCard reread = onlyCard(written);
    QCOMPARE(VCardFields::read(reread, key), expected);
}

// Each value is one that write() has to turn down with false while leaving the card as it was.
void VCardParserTest::refusedWrites_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // Other properties can be removed, as the nickname row above shows, but a card must not lose
    // its name this way.
    QTest::newRow("empty name") << AbstractContact::NameProperty << QVariant(QString());
    QTest::newRow("card text") << AbstractContact::VCardProperty
                               << QVariant(QStringLiteral("BEGIN:VCARD"));
    QTest::newRow("uid") << QStringLiteral("uid") << QVariant(QStringLiteral("other"));
    QTest::newRow("unknown key") << QStringLiteral("presence")
                                 << QVariant(QStringLiteral("available"));
    QTest::newRow("bad birthday") << QStringLiteral("birthday")
                                  << QVariant(QStringLiteral("someday"));
    QTest::newRow("remote picture") << AbstractContact::PictureProperty
                                    << QVariant(QUrl(QStringLiteral("http://example.org/a.png")));
    // A null image inside a variant is still a valid variant. It must not be taken for the invalid
    // one that removes the picture.
    QTest::newRow("null image") << AbstractContact::PictureProperty << QVariant(QImage());
}

void VCardParserTest::refusedWrites()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    const QByteArray original = card("VERSION:3.0\r\nFN:Kept\r\nUID:u\r\n");
    VCard edited = onlyCard(original);
    QVERIFY(!VCardFields::write(&edited, key, value));
    // Compares the whole text, so a refused write that had already changed something would be
    // noticed.
    QCOMPARE(VCardWriter::write(edited), original);
}

void VCardParserTest::picturesWrittenReadBack_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("2.1") << QStringLiteral("2.1");
    QTest::newRow("3.0") << QStringLiteral("3.0");
    QTest::newRow("4.0") << QStringLiteral("4.0");
}

void VCardParserTest::picturesWrittenReadBack()
{
    QFETCH(QString, version);
    // The card starts with a linked photo. Writing an image has to replace the VALUE=uri parameter
    // too, or the new data would be read as an address.
    const QByteArray original =
        card("VERSION:" + version.toLatin1()
             + "\r\nFN:Pic\r\nPHOTO;VALUE=uri:http://example.org/x.png\r\n");

    VCard edited = onlyCard(original);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(VCardFields::write(&edited, AbstractContact::PictureProperty, image));
    const QByteArray written = VCardWriter::write(edited);
    // Base64 data has to be folded like any other value; the limit includes the CR.
    for (const QByteArray &line : physicalLines(written)) {
        QVERIFY(line.size() <= 77);
    }
    const VCard reread = onlyCard(written);
    const QVariant picture = VCardFields::picture(reread);
    QCOMPARE(picture.userType(), int(QMetaType::QImage));
    QCOMPARE(picture.value<QImage>().size(), QSize(40, 30));
    // The exact colour is compared, which a lossy picture format might not preserve.
    QCOMPARE(picture.value<QImage>().pixelColor(5, 5), QColor(Qt::red));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("face.png"));
    // The file has to exist, because picture() returns a link only for a readable regular file, as
    // photoUris() checks.
    QVERIFY(image.save(path));
    // Starts from the card with the embedded image, so this also covers the way back from data to
    // a link.
    VCard linked = onlyCard(written);
    QVERIFY(
        VCardFields::write(&linked, AbstractContact::PictureProperty, QUrl::fromLocalFile(path)));
    QCOMPARE(VCardFields::picture(onlyCard(VCardWriter::write(linked))).toUrl(),
             QUrl::fromLocalFile(path));

    VCard removed = onlyCard(written);
    QVERIFY(VCardFields::write(&removed, AbstractContact::PictureProperty, QVariant()));
    QVERIFY(!VCardWriter::write(removed).contains("PHOTO"));
}

void VCardParserTest::changedDocumentsReadBackOrAreRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    // A NOTE written into the first card as it stands, as a careless caller
    // could; empty for a proper change of its name.
    QTest::addColumn<QString>("rawNote");
    // What verifiedText() has to return for the changed document.
    QTest::addColumn<bool>("verified");

    const QByteArray second = card("VERSION:3.0\r\nUID:second\r\nFN:Second\r\n");
    const QByteArray first = card("VERSION:3.0\r\nFN:First\r\n") + second;
    QTest::newRow("END on a line of its own") << first << QString() << true;
    // Nothing stands before the indented END that it could continue, so it closes the card. Once a
    // name has been added in front of it, the same line would read as a fold of FN and the card
    // would stay open, so the writer cannot simply copy it.
    QTest::newRow("END after a blank, right after BEGIN")
        << QByteArray("BEGIN:VCARD\r\n END:VCARD\r\n") + second << QString() << true;
    // The blank line is what keeps the indented END from continuing VERSION. A property inserted
    // right before END would take that protection away.
    QTest::newRow("END after a blank, after a property")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\n\r\n\tEND:VCARD\r\n") + second << QString()
        << true;
    QTest::newRow("CR line ends") << QByteArray("BEGIN:VCARD\rVERSION:3.0\rFN:First\rEND:VCARD\r")
                                  << QString() << true;
    QTest::newRow("value that would end the card")
        << first << QStringLiteral("a\r\nEND:VCARD\r\nBEGIN:VCARD") << false;
    // The first card reads back changed, but the file keeps its number of cards.
    QTest::newRow("value that would add a property")
        << first << QStringLiteral("a\r\nX-ADDED:b") << false;
    // Unfolding would turn this note into "ab". The text parses without any problem and has the
    // right number of cards, so only a comparison of the values can notice the change.
    QTest::newRow("value that would fold into itself")
        << first << QStringLiteral("a\r\n b") << false;
}

// A changed document is only ever written when its text parses back to the
// very cards it holds; a change that the text cannot carry is refused.
void VCardParserTest::changedDocumentsReadBackOrAreRefused()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, rawNote);
    QFETCH(bool, verified);

    VCardDocument document = VCardParser::parse(data);
    QVERIFY(!document.hasErrors());
    const int cards = document.cardCount();
    VCard edited = document.card(0);
    if (!rawNote.isEmpty()) {
        // The property is built from the raw text, past the escaping that VCardFields::write()
        // relies on, so its line breaks reach the document as they are.
        edited.setProperties(QStringLiteral("NOTE"),
                             {VCardProperty(QStringLiteral("NOTE"), rawNote)});
    } else {
        QVERIFY(VCardFields::write(&edited, AbstractContact::NameProperty,
                                   QStringLiteral("Edited Name")));
    }
    // card(0) gave a copy, so the edit reaches the document only through setCard().
    document.setCard(0, edited);

    QByteArray text;
    QString problem;
    // Success and refusal have to be told apart by all three results: on refusal the return value
    // is false, the problem is filled and the text stays empty, so a caller has nothing half-right
    // to save.
    QCOMPARE(document.verifiedText(&text, &problem), verified);
    QCOMPARE(problem.isEmpty(), verified);
    if (!verified) {
        QVERIFY(text.isEmpty());
        return;
    }
    const VCardDocument again = VCardParser::parse(text);
    QVERIFY2(!again.hasErrors(), qPrintable(again.errors().join(QLatin1Char('\n'))));
    QCOMPARE(again.cardCount(), cards);
    QCOMPARE(VCardFields::read(again.card(0), AbstractContact::NameProperty).toString(),
             QStringLiteral("Edited Name"));
    // Starts at 1, since only the first card was changed. The others must come back byte for byte.
    for (int i = 1; i < cards; ++i) {
        QCOMPARE(again.card(i).rawText(), document.card(i).rawText());
    }
    // New lines have to use the line ends of the file. For the row with CR alone, a single LF in
    // the result would mix the two kinds.
    QCOMPARE(text.contains('\n'), data.contains('\n'));
}

// Runs with a QCoreApplication and needs no display; QImage works without one. The include below
// brings in the code that moc generates, which is needed because a class with Q_OBJECT is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(VCardParserTest)

#include "tst_vcardparser.moc"
