/*
 * Checks how MatchRules folds names, e-mail addresses and phone numbers to comparable forms, how
 * compare() weighs two contacts into reasons, a confidence and contradictions, and how the search
 * over a whole model applies this. Small helpers build contacts from property maps, pin the phone
 * region and fill models, and a plain loop over all pairs serves as the reference for the indexed
 * search. The tables start with single values, go on to pairs of contacts and end with whole
 * address books, where a match also depends on the other persons. One test changes the
 * process-wide default locale and puts it back at its end.
 */
#include "matchtostring.h"
#include "personsfixture.h"

#include "rulessearch_p.h"

#include <amity/duplicatesfinder.h>
#include <amity/matchrules.h>

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace Amity;
using AmityTest::FakeContact;

using Reasons = QList<Match::MatchReason>;

// addColumn() and QFETCH handle column types through Qt's meta type system, so this enum has to be
// declared before compare_data() can use it as a column.
Q_DECLARE_METATYPE(Match::Confidence)

namespace
{

// Asked for at call time, so no global of this file depends on the library's constants having been
// initialised first.
const QString &nameKey()
{
    return AbstractContact::NameProperty;
}
// The key for the list of addresses. A contact can also have a single preferred address under
// another key; valueForms_data() shows when that one is read.
const QString &emailsKey()
{
    return AbstractContact::AllEmailsProperty;
}
const QString &phonesKey()
{
    return AbstractContact::AllPhoneNumbersProperty;
}

// Makes a new object on each call and gives it to the returned pointer, so the two sides of a
// comparison are distinct contacts even when they are built from the same map.
AbstractContact::Ptr contact(const QVariantMap &properties)
{
    return AbstractContact::Ptr(new FakeContact(properties));
}

// The everyday rules take their region from the locale. Pinning it makes a number without a
// country code, such as "(617) 555-0140", read as +16175550140 on any machine.
MatchRules usRules()
{
    MatchRules rules = MatchRules::everyday();
    rules.setDefaultRegion(QStringLiteral("US"));
    return rules;
}

// The rule the indexed search must agree with: every row against every earlier row.
QList<Match> pairwise(const QAbstractItemModel &model, const MatchRules &rules)
{
    // Matches come out by later row, then by earlier row: (0, 1), (0, 2), (1, 2), (0, 3) and so
    // on. The search is compared with this list position by position, so the nesting of the loops
    // is part of the reference.
    QList<Match> matches;
    for (int later = 0; later < model.rowCount(); ++later) {
        const auto laterContact =
            model.index(later, 0).data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
        for (int earlier = 0; earlier < later; ++earlier) {
            const auto earlierContact = model.index(earlier, 0)
                                            .data(PersonsModel::PersonVCardRole)
                                            .value<AbstractContact::Ptr>();
            Match match = rules.compare(earlierContact, laterContact);
            // compare() has no separate answer for "no match": it returns a Match without reasons.
            if (!match.reasons.isEmpty()) {
                // compare() sees contacts and no model, so it leaves the indexes invalid. They are
                // set here with the earlier row as A.
                match.indexA = model.index(earlier, 0);
                match.indexB = model.index(later, 0);
                matches.append(match);
            }
        }
    }
    return matches;
}

void appendContact(QStandardItemModel &model, const QVariantMap &properties)
{
    auto item = new QStandardItem;
    item->setData(QStringLiteral("test://%1").arg(model.rowCount()), PersonsModel::PersonUriRole);
    // The variant holds the shared pointer type under which pairwise() takes the contact out
    // again; another type would come back there as a null pointer.
    item->setData(QVariant::fromValue(contact(properties)), PersonsModel::PersonVCardRole);
    model.appendRow(item);
}

} // namespace

// Holds no state between its slots. Each builds the rules, contacts and models it needs, so a slot
// can be run alone.
class MatchRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalizedName_data()
    {
        // A null string as the expected value means that nothing comparable is left of the name.
        // The texts are UTF-8 literals, which Qt Test turns into strings when they are streamed
        // into a row.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("case") << "amélie SØRENSEN"
                              << "amelie sorensen";
        QTest::newRow("diacritics") << "Amélie Sørensen"
                                    << "amelie sorensen";
        QTest::newRow("plain") << "Amelie Sorensen"
                               << "amelie sorensen";
        // The part behind the comma moves to the front, so both ways of writing the name give one
        // form.
        QTest::newRow("family first with comma") << "Sørensen, Amélie"
                                                 << "amelie sorensen";
        // Here the accent is a code point of its own behind a plain e. The result must be the same
        // as for the single letter é.
        QTest::newRow("decomposed accents") << QString::fromUtf8("Ame\xcc\x81lie") << "amelie";
        QTest::newRow("blanks and tabs") << "  Amélie \t  Sørensen  "
                                         << "amelie sorensen";
        // The dot goes but the letter stays as a part of the name, which lets compare() match
        // initials.
        QTest::newRow("initial with dot") << "A. Sørensen"
                                          << "a sorensen";
        // The hyphen is removed and not turned into a blank, so a double given name stays one
        // part. Names written with a blank instead are brought together later, in compare().
        QTest::newRow("hyphen joins") << "Jean-Luc Picard"
                                      << "jeanluc picard";
        QTest::newRow("compound family name whole") << "María García-López"
                                                    << "maria garcialopez";
        // The typographic apostrophe vanishes like the hyphen: "obrien" is one part, not "o" and
        // "brien".
        QTest::newRow("apostrophe joins") << "Siobhán O’Brien"
                                          << "siobhan obrien";
        // The ß becomes two letters, while ü loses its dots and does not become "ue". The spelling
        // with e is left to compare().
        QTest::newRow("sharp s") << "Grüße Straß"
                                 << "grusse strass";
        QTest::newRow("ligature") << "Æsa Œuvre"
                                  << "aesa oeuvre";
        // The letter ł has no decomposition in Unicode, so removing combining accents alone would
        // leave it as it is; it needs a mapping of its own.
        QTest::newRow("polish l") << "Łukasz Wałęsa"
                                  << "lukasz walesa";
        QTest::newRow("title dropped") << "Dr. Ada Lovelace"
                                       << "ada lovelace";
        // Unlike a title, a generation suffix tells two persons apart, such as father and son, so
        // it has to survive the folding.
        QTest::newRow("suffix kept") << "Robert Miller Jr."
                                     << "robert miller jr";
        // Spelt-out suffixes are brought to the short form, so "Senior" and "Sr." compare equal.
        QTest::newRow("suffix spelt out") << "John Smith Senior"
                                          << "john smith sr";
        // The comma before a suffix does not mean family name first: the result must not become
        // "jr john smith".
        QTest::newRow("suffix after a comma") << "John Smith, Jr."
                                              << "john smith jr";
        // With two commas the first turns the name round and the second sets off the suffix, which
        // goes to the end.
        QTest::newRow("family, given, suffix") << "Smith, John, III"
                                               << "john smith iii";
        // The suffix of another language gets the same short form as "Jr.".
        QTest::newRow("french suffix") << "Alexandre Dumas fils"
                                       << "alexandre dumas jr";
        QTest::newRow("herr") << "Herr Jürgen Weber"
                              << "jurgen weber";
        QTest::newRow("frau") << "Frau Dörte Bauer"
                              << "dorte bauer";
        QTest::newRow("sra") << "Sra. Lucía Jiménez"
                             << "lucia jimenez";
        // The position decides. In front "Sr." is a form of address and is dropped, while at the
        // end of a name it is kept as the suffix for senior.
        QTest::newRow("sr before the name is senor") << "Sr. Tomás Silva"
                                                     << "tomas silva";
        QTest::newRow("sig") << "Sig. Marco Rossi"
                             << "marco rossi";
        QTest::newRow("maitre") << "Me Émile Dubois"
                                << "emile dubois";
        QTest::newRow("pan") << "Pan Łukasz Nowak"
                             << "lukasz nowak";
        QTest::newRow("dhr") << "dhr. Jan de Vries"
                             << "jan de vries";
        // The form of address stands behind the comma here, so it is at the front of the given
        // name and not of the whole text.
        QTest::newRow("honorific in the given part") << "Weber, Herr Jürgen"
                                                     << "jurgen weber";
        // Dropping it would leave an empty name, so a form of address with nothing behind it is
        // kept.
        QTest::newRow("honorific alone stays") << "Herr"
                                               << "herr";
        // A degree behind the comma is dropped, and the comma does not turn the name round either:
        // "Ada" stays in front.
        QTest::newRow("phd after a comma") << "Ada Lovelace, PhD"
                                           << "ada lovelace";
        // The dots inside "M.D." do not split it into two initials. Once it is gone, the first
        // comma still swaps family and given name.
        QTest::newRow("md after family, given") << "House, Gregory, M.D."
                                                << "gregory house";
        QTest::newRow("two academic suffixes") << "House, Gregory, M.D., Ph.D."
                                               << "gregory house";
        // The same two letters that are dropped as a degree at the end are a given name at the
        // start and must stay.
        QTest::newRow("md is a given name in front") << "Md Rahman"
                                                     << "md rahman";
        // Legal forms are left out, long or short, so that "Acme Corporation" and "ACME Corp."
        // fold to one name.
        QTest::newRow("corporation") << "Acme Corporation"
                                     << "acme";
        QTest::newRow("corp") << "ACME Corp."
                              << "acme";
        QTest::newRow("gmbh") << "Müller GmbH"
                              << "muller";
        // A dotted legal form is recognised as a whole and does not remain as the parts "s" and
        // "a".
        QTest::newRow("s.a.") << "Société Générale S.A."
                              << "societe generale";
        // As with the lone form of address above, the last remaining part of a name is not
        // dropped.
        QTest::newRow("only a title stays") << "Dr."
                                            << "dr";
        // Full-width letters are compatibility forms of the ASCII ones and fold to them.
        QTest::newRow("fullwidth") << "Ａｎｎａ"
                                   << "anna";
        // Case and accents go, but the script stays. Comparing with a romanised spelling is a
        // matter for compare().
        QTest::newRow("greek") << "Ελένη Παπαδοπούλου"
                               << "ελενη παπαδοπουλου";
        QTest::newRow("cjk") << "山田 太郎"
                             << "山田 太郎";
        // Punctuation vanishes and nothing remains, which has to give a null string, so that two
        // such names are not taken for equal ones.
        QTest::newRow("only punctuation") << "?!., --- ..." << QString();
        QTest::newRow("empty") << "" << QString();
        // Nothing follows the comma, so there is nothing to swap, and no stray blank may be left.
        QTest::newRow("comma without given name") << "Sørensen,"
                                                  << "sorensen";
    }

    void normalizedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, normalized);
        QCOMPARE(MatchRules::normalizedName(name), normalized);
        // QCOMPARE treats a null and an empty QString as equal, so the null result is checked on
        // its own.
        QCOMPARE(MatchRules::normalizedName(name).isNull(), normalized.isNull());
    }

    void normalizedEmail_data()
    {
        // A null string is expected for anything that is not a bare address with text on both
        // sides of the at sign.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("case") << "Amelie.Sorensen@Example.COM"
                              << "amelie.sorensen@example.com";
        QTest::newRow("blanks") << "  bob@example.org "
                                << "bob@example.org";
        QTest::newRow("mailto") << "mailto:Bob@example.org"
                                << "bob@example.org";
        QTest::newRow("no at") << "bob.example.org" << QString();
        QTest::newRow("nothing before at") << "@example.org" << QString();
        QTest::newRow("nothing after at") << "bob@" << QString();
        // An address inside angle brackets is refused as a whole, not taken out of them.
        QTest::newRow("display form") << "Bob <bob@example.org>" << QString();
        // The tag behind the plus is cut off at any domain, not just at Gmail.
        QTest::newRow("plus tag") << "anna+shop@example.org"
                                  << "anna@example.org";
        QTest::newRow("plus tag at gmail") << "Anna+news@Gmail.com"
                                           << "anna@gmail.com";
        // Gmail ignores dots before the at sign, so they are removed for that domain. Elsewhere
        // they can tell two mailboxes apart, as the row "dots elsewhere count" requires.
        QTest::newRow("gmail dots") << "j.doe@gmail.com"
                                    << "jdoe@gmail.com";
        // Both domains lead to the same mailbox, so the domain is rewritten in addition to
        // removing the dots.
        QTest::newRow("googlemail") << "j.doe@googlemail.com"
                                    << "jdoe@gmail.com";
        QTest::newRow("dots elsewhere count") << "j.doe@example.com"
                                              << "j.doe@example.com";
        // Cutting at the plus would leave nothing before the at sign, so such an address is kept
        // whole.
        QTest::newRow("nothing before the plus") << "+shop@example.org"
                                                 << "+shop@example.org";
        QTest::newRow("empty") << "" << QString();
    }

    void normalizedEmail()
    {
        QFETCH(QString, address);
        QFETCH(QString, normalized);
        QCOMPARE(MatchRules::normalizedEmail(address), normalized);
    }

    void normalizedPhoneNumber_data()
    {
        // The region decides how a number without a country code is read. The expected form is
        // E.164, with an extension added behind it, or null where no number can be read.
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("e164");
        QTest::newRow("international blanks") << "US"
                                              << "+1 617 555 0140"
                                              << "+16175550140";
        QTest::newRow("national brackets") << "US"
                                           << "(617) 555-0140"
                                           << "+16175550140";
        QTest::newRow("dots") << "US"
                              << "617.555.0140"
                              << "+16175550140";
        QTest::newRow("tel uri") << "US"
                                 << "tel:+1-617-555-0140"
                                 << "+16175550140";
        // The plus sign brings its own country code, so the German default region has no
        // influence.
        QTest::newRow("other region given") << "DE"
                                            << "+1 (617) 555-0140"
                                            << "+16175550140";
        // The extension stays in the normalized form, so two desks behind one switchboard number
        // do not count as the same number.
        QTest::newRow("extension kept") << "US"
                                        << "617-555-0140 ext. 12"
                                        << "+16175550140;ext=12";
        QTest::newRow("extension with x") << "US"
                                          << "+1 617 555 0140 x45"
                                          << "+16175550140;ext=45";
        // The international prefix of the US is 011, yet a leading 00 is read as a plus too,
        // because address books hold numbers written abroad.
        QTest::newRow("00 in the US") << "US"
                                      << "00 1 503 555 0123"
                                      << "+15035550123";
        QTest::newRow("011 in the US") << "US"
                                       << "011 49 30 1234567"
                                       << "+49301234567";
        // Japan dials 010 for abroad, so this is again the general reading of 00 and not the
        // region's own prefix.
        QTest::newRow("00 in Japan") << "JP"
                                     << "0044 20 7946 0958"
                                     << "+442079460958";
        // The bracketed zero is dialled inside Britain alone. It has to go once the country code
        // is there: 44 is followed directly by 20.
        QTest::newRow("trunk zero in brackets") << "US"
                                                << "+44 (0)20 7946 0958"
                                                << "+442079460958";
        // The leading zero is the German trunk prefix and gives way to +49. The same digits in the
        // US region would not give this number.
        QTest::newRow("national in germany") << "DE"
                                             << "030 1234567"
                                             << "+49301234567";
        QTest::newRow("international prefix 00") << "DE"
                                                 << "0044 20 7946 0958"
                                                 << "+442079460958";
        QTest::newRow("letters") << "US"
                                 << "call me" << QString();
        QTest::newRow("too short") << "US"
                                   << "12" << QString();
        QTest::newRow("only plus signs") << "US"
                                         << "++++" << QString();
        QTest::newRow("empty") << "US"
                               << "" << QString();
        // A hundred thousand digits have to end in null like other unusable text.
        QTest::newRow("huge") << "US" << QString(100000, QLatin1Char('7')) << QString();
        // Without a known region a national number cannot be completed. The region itself is still
        // kept as it was set, which the test checks for this row too.
        QTest::newRow("unknown region") << "ZZ"
                                        << "(617) 555-0140" << QString();
    }

    void normalizedPhoneNumber()
    {
        QFETCH(QString, region);
        QFETCH(QString, number);
        QFETCH(QString, e164);
        MatchRules rules = MatchRules::everyday();
        rules.setDefaultRegion(region);
        // Read back first, so that a wrong number below is not due to a region that was not taken
        // over.
        QCOMPARE(rules.defaultRegion(), region);
        QCOMPARE(rules.normalizedPhoneNumber(number), e164);
    }

    // International numbers are read without a full parse where that is
    // safe; the result must be the full parse's, whatever the shape.
    void internationalNumbersAsTheFullParse_data()
    {
        QTest::addColumn<QString>("number");
        // The shapes include a trunk zero behind the country code (+44 020), an Italian number
        // whose zero belongs to it (+39 06), and numbers with far too few or too many digits (+46
        // 8, +123456789012345678). A shortcut that only strips blanks and brackets would get some
        // of them wrong.
        for (const char *number :
             {"+44 20 7946 0958", "+44 020 7946 0958", "+44 (0)20 7946 0958", "+49 30 1234567",
              "+46 8 123 456 78", "+7 495 123-45-67", "+7 8 495 123 45 67", "+52 1 55 1234 5678",
              "+52 55 1234 5678", "+39 06 1234 5678", "+1 617-555-0140", "+1 1 617 555 0140",
              "+33 1 23 45 67 89", "+81 3-1234-5678", "+999 123", "+46 8", "+123456789012345678",
              "+1.617.555.0140", "+61 4 1234 5678", "+353 87 123 4567", "+880 1712 345678",
              "+36 06 1 234 5678", "+375 8 029 123 45 67", "+0 123 456 789",
              // One country code at lengths one short, right and one long,
              // asked after each other: each length gets its own answer.
              "+1 617 555 014", "+1 212 555 0199", "+1 212 555 01991", "+46 70 12",
              "+46 70 123 45 67"}) {
            // The number also names its row, so a failure shows at once which shape is read
            // differently.
            QTest::newRow(number) << QString::fromLatin1(number);
        }
    }

    void internationalNumbersAsTheFullParse()
    {
        QFETCH(QString, number);
        using i18n::phonenumbers::PhoneNumberUtil;
        // The library's shared instance, which is not ours to delete.
        const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
        i18n::phonenumbers::PhoneNumber parsed;
        // Stays null when the parse fails or the length is impossible, the same answer
        // normalizedPhoneNumber() gives for text that is no number.
        QString expected;
        // The region given to Parse() is the one usRules() sets. It does not matter for these
        // numbers, as all of them start with a plus. IsPossibleNumber() looks at the length and
        // not at whether such a number is assigned.
        if (util->Parse(number.toStdString(), "US", &parsed) == PhoneNumberUtil::NO_PARSING_ERROR
            && util->IsPossibleNumber(parsed)) {
            std::string formatted;
            util->Format(parsed, PhoneNumberUtil::E164, &formatted);
            expected = QString::fromStdString(formatted);
        }
        QCOMPARE(usRules().normalizedPhoneNumber(number), expected);
    }

    void isKnownRegion_data()
    {
        // The check ignores case and surrounding blanks, but takes two-letter codes alone: "USA"
        // is not shortened to "US".
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("known");
        QTest::newRow("DE") << "DE" << true;
        QTest::newRow("lower case") << "us" << true;
        QTest::newRow("blanks") << " FR " << true;
        QTest::newRow("no such region") << "XX" << false;
        QTest::newRow("three letters") << "USA" << false;
        QTest::newRow("empty") << "" << false;
    }

    void isKnownRegion()
    {
        QFETCH(QString, region);
        QFETCH(bool, known);
        QCOMPARE(MatchRules::isKnownRegion(region), known);
    }

    void defaultRegionFollowsLocale()
    {
        // A default-constructed QLocale is a copy of the current default, which the last line puts
        // back for the tests that follow.
        const QLocale saved;
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        QCOMPARE(MatchRules::everyday().defaultRegion(), QStringLiteral("DE"));
        // The C locale names no country, so the rules need a fallback, which is US.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(MatchRules::everyday().defaultRegion(), QStringLiteral("US"));
        MatchRules rules = MatchRules::everyday();
        // A region set by hand goes before the locale and is stored in upper case.
        rules.setDefaultRegion(QStringLiteral("fr"));
        QCOMPARE(rules.defaultRegion(), QStringLiteral("FR"));
        // A null region is not kept as such: the rules go back to their default, which is US while
        // the C locale is in force.
        rules.setDefaultRegion(QString());
        QCOMPARE(rules.defaultRegion(), QStringLiteral("US"));
        QLocale::setDefault(saved);
    }

    void compare_data()
    {
        // Two contacts as property maps, the reasons compare() must give, and the confidence. Rows
        // that expect no reasons carry Weak as a filler, because the test reads the confidence
        // only where there is a reason.
        QTest::addColumn<QVariantMap>("first");
        QTest::addColumn<QVariantMap>("second");
        QTest::addColumn<Reasons>("reasons");
        QTest::addColumn<Match::Confidence>("confidence");

        const QString amelie = QStringLiteral("Amélie Sørensen");
        const QVariantList amelieMail{QStringLiteral("amelie@example.com")};
        const Reasons name{Match::NameMatch};
        const Reasons none;

        QTest::newRow("case") << QVariantMap{{nameKey(), amelie}}
                              << QVariantMap{{nameKey(), "amélie sørensen"}} << name
                              << Match::Strong;
        QTest::newRow("diacritics")
            << QVariantMap{{nameKey(), amelie}} << QVariantMap{{nameKey(), "Amelie Sorensen"}}
            << name << Match::Strong;
        QTest::newRow("name order")
            << QVariantMap{{nameKey(), amelie}} << QVariantMap{{nameKey(), "Sørensen, Amélie"}}
            << name << Match::Strong;
        // The initial fits the given name and the family name is equal. Two different persons
        // could share that, so the match is weak although neither side has an address or number
        // that disagrees.
        QTest::newRow("initial") << QVariantMap{{nameKey(), amelie}}
                                 << QVariantMap{{nameKey(), "A. Sørensen"}} << name << Match::Weak;
        // A part that only one of the names has does not prevent the match but lowers it to weak.
        QTest::newRow("middle name")
            << QVariantMap{{nameKey(), amelie}} << QVariantMap{{nameKey(), "Amélie Marie Sørensen"}}
            << name << Match::Weak;
        // The two given names have few letters in common, so this rests on knowing the short form
        // and not on a typo check.
        QTest::newRow("nickname") << QVariantMap{{nameKey(), "Bob Miller"}}
                                  << QVariantMap{{nameKey(), "Robert Miller"}} << name
                                  << Match::Weak;
        // Folded, "sorensen" and "sorenson" differ in one letter.
        QTest::newRow("typo in family name")
            << QVariantMap{{nameKey(), amelie}} << QVariantMap{{nameKey(), "Amélie Sorenson"}}
            << name << Match::Weak;
        // Two neighbouring letters have changed places, which counts as one slip and not as two
        // wrong letters.
        QTest::newRow("typo in given name")
            << QVariantMap{{nameKey(), "Jonathan Reyes"}}
            << QVariantMap{{nameKey(), "Jonahtan Reyes"}} << name << Match::Weak;
        // The parts are kept as places in the sorted name: names whose
        // reading order differs from their sorted order, with repeated parts
        // and numbers, show whether the given and the family name are found.
        QTest::newRow("initial of a name sorted after the family")
            << QVariantMap{{nameKey(), "Zoe Berg"}} << QVariantMap{{nameKey(), "Z. Berg"}} << name
            << Match::Weak;
        // Sorted, the parts are 2, bob, miller on one side and 2, miller, robert on the other, so
        // given and family name stand in swapped places there.
        QTest::newRow("nickname filed by family name, with a number")
            << QVariantMap{{nameKey(), "Miller, Bob 2"}}
            << QVariantMap{{nameKey(), "Robert Miller 2"}} << name << Match::Weak;
        QTest::newRow("repeated part")
            << QVariantMap{{nameKey(), "Anna Anna Berg"}} << QVariantMap{{nameKey(), "Anna Berg"}}
            << name << Match::Weak;
        // A family name alone is no name match with "Zoe Miller", but it does not contradict it
        // either, so the shared number counts in full. Compare "family sharing a phone", where two
        // given names differ.
        QTest::newRow("family name alone, same number")
            << QVariantMap{{nameKey(), "Miller"}, {phonesKey(), QVariantList{"+1 617 555 0140"}}}
            << QVariantMap{{nameKey(), "Zoe Miller"}, {phonesKey(), QVariantList{"617 555 0140"}}}
            << Reasons{Match::PhoneMatch} << Match::Strong;
        QTest::newRow("short names are no typos")
            << QVariantMap{{nameKey(), "Ann Lee"}} << QVariantMap{{nameKey(), "Ian Lee"}} << none
            << Match::Weak;
        // One letter is missing, so one of the names has five letters and the other four. That is
        // still long enough for a typo.
        QTest::newRow("a letter left out of a five-letter family name")
            << QVariantMap{{nameKey(), "Vita Bauer"}} << QVariantMap{{nameKey(), "Vita Baur"}}
            << name << Match::Weak;
        // Here both have four letters, and one differing letter makes them two families. Together
        // with the row above this marks the limit.
        QTest::newRow("four-letter family names are no typos of each other")
            << QVariantMap{{nameKey(), "Vita Baer"}} << QVariantMap{{nameKey(), "Vita Bayr"}}
            << none << Match::Weak;
        // "Bob" alone is no name match for "Robert Miller", but it does not speak against him, so
        // the shared address stays strong evidence.
        QTest::newRow("nickname with the same e-mail")
            << QVariantMap{{nameKey(), "Bob"},
                           {emailsKey(), QVariantList{"Bob.Miller@example.org"}}}
            << QVariantMap{{nameKey(), "Robert Miller"},
                           {emailsKey(), QVariantList{"bob.miller@example.org"}}}
            << Reasons{Match::EmailMatch} << Match::Strong;
        QTest::newRow("e-mail only") << QVariantMap{{emailsKey(), amelieMail}}
                                     << QVariantMap{{nameKey(), amelie}, {emailsKey(), amelieMail}}
                                     << Reasons{Match::EmailMatch} << Match::Strong;
        // The first contact has no address property. Its name is an address and is used as one,
        // not as a name that differs from "Amélie Sørensen".
        QTest::newRow("address as the name")
            << QVariantMap{{nameKey(), "amelie@example.com"}}
            << QVariantMap{{nameKey(), amelie}, {emailsKey(), amelieMail}}
            << Reasons{Match::EmailMatch} << Match::Strong;
        // The same number with and without its country code; the national form is completed from
        // the US region.
        QTest::newRow("phone formats")
            << QVariantMap{{nameKey(), amelie}, {phonesKey(), QVariantList{"+1 617 555 0140"}}}
            << QVariantMap{{nameKey(), "Amelie Sorensen"},
                           {phonesKey(), QVariantList{"(617) 555-0140"}}}
            << Reasons{Match::NameMatch, Match::PhoneMatch} << Match::Strong;
        // The reasons keep a fixed order of name, e-mail and phone, which the comparison of the
        // lists checks as well.
        QTest::newRow("every reason, in order")
            << QVariantMap{{nameKey(), amelie},
                           {emailsKey(), amelieMail},
                           {phonesKey(), QVariantList{"617 555 0140"}}}
            << QVariantMap{{nameKey(), amelie},
                           {emailsKey(), amelieMail},
                           {phonesKey(), QVariantList{"+16175550140"}}}
            << Reasons{Match::NameMatch, Match::EmailMatch, Match::PhoneMatch} << Match::Strong;
        // Equal names would be strong by themselves. Here both can be reached and share nothing,
        // which lowers the match to weak, although one has an address and the other a number, so
        // no kind of value can be compared.
        QTest::newRow("same name, nothing shared")
            << QVariantMap{{nameKey(), "John Smith"}, {emailsKey(), QVariantList{"john@a.example"}}}
            << QVariantMap{{nameKey(), "John Smith"},
                           {phonesKey(), QVariantList{"+1 212 555 0199"}}}
            << name << Match::Weak;
        // Whether it is shown depends on how many other J. Smiths the book has.
        QTest::newRow("initial, nothing shared")
            << QVariantMap{{nameKey(), "J. Smith"}, {emailsKey(), QVariantList{"j@a.example"}}}
            << QVariantMap{{nameKey(), "John Smith"}, {emailsKey(), QVariantList{"john@b.example"}}}
            << name << Match::Weak;
        // Same family name, different given names: the number is that of a household, so it is no
        // evidence and the pair is dropped altogether.
        QTest::newRow("family sharing a phone")
            << QVariantMap{{nameKey(), "Anna Miller"},
                           {phonesKey(), QVariantList{"+1 617 555 0100"}}}
            << QVariantMap{{nameKey(), "Tom Miller"}, {phonesKey(), QVariantList{"617-555-0100"}}}
            << none << Match::Weak;
        // The family names differ too, so the household rule does not apply. The shared address
        // still counts, but the differing names lower it to weak.
        QTest::newRow("different names, shared address")
            << QVariantMap{{nameKey(), "Anna Miller"},
                           {emailsKey(), QVariantList{"millers@example.org"}}}
            << QVariantMap{{nameKey(), "Anna Smith"},
                           {emailsKey(), QVariantList{"millers@example.org"}}}
            << Reasons{Match::EmailMatch} << Match::Weak;
        // The counterpart for addresses: with one family name and two given names, the address is
        // taken as the family's.
        QTest::newRow("one family's shared address")
            << QVariantMap{{nameKey(), "Anna Miller"},
                           {emailsKey(), QVariantList{"millers@example.org"}}}
            << QVariantMap{{nameKey(), "Tom Miller"},
                           {emailsKey(), QVariantList{"millers@example.org"}}}
            << none << Match::Weak;
        // The family names agree once the Cyrillic one is romanised. Without that step they would
        // look different, and the shared address would wrongly count as in "different names,
        // shared address".
        QTest::newRow("one family's shared address, in two scripts")
            << QVariantMap{{nameKey(), "Анна Петрова"},
                           {emailsKey(), QVariantList{"petrovy@example.org"}}}
            << QVariantMap{{nameKey(), "Igor Petrova"},
                           {emailsKey(), QVariantList{"petrovy@example.org"}}}
            << none << Match::Weak;
        // Addresses are compared whole. Common pieces such as the leading "s." are no evidence.
        QTest::newRow("no e-mail token linking")
            << QVariantMap{{emailsKey(), QVariantList{"s.sharma@example.org"}}}
            << QVariantMap{{emailsKey(), QVariantList{"s.ha@example.org"}}} << none << Match::Weak;
        // Without a name property the name is built from the N field of the vCard, which gives the
        // family name first and the given name second.
        QTest::newRow("structured name only")
            << QVariantMap{{AbstractContact::VCardProperty,
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Sørensen;Amélie;;;\r\nEND:VCARD\r\n"}}
            << QVariantMap{{nameKey(), amelie}} << name << Match::Strong;
        QTest::newRow("no names at all") << QVariantMap{} << QVariantMap{} << none << Match::Weak;
        // Both names fold to null, and two missing names are not an equal name.
        QTest::newRow("punctuation names")
            << QVariantMap{{nameKey(), "..."}} << QVariantMap{{nameKey(), "!!!"}} << none
            << Match::Weak;
        // The texts are identical, but none can be read as a number, so there is no normalized
        // value to share.
        QTest::newRow("unparsable numbers")
            << QVariantMap{{phonesKey(), QVariantList{"call me", "12"}}}
            << QVariantMap{{phonesKey(), QVariantList{"call me", "12"}}} << none << Match::Weak;
        const QVariantMap son{{nameKey(), "John Smith Jr."},
                              {phonesKey(), QVariantList{"+1 617 555 0100"}}};
        // The suffix on one side separates the names, and the shared number is then no evidence
        // either, as in any household.
        QTest::newRow("father and son sharing a landline")
            << son
            << QVariantMap{{nameKey(), "John Smith"}, {phonesKey(), QVariantList{"617-555-0100"}}}
            << none << Match::Weak;
        // Folding brings "Junior" behind the second comma to "jr", so both names are "john smith
        // jr". The other card has no number, so nothing weakens the match.
        QTest::newRow("junior and its spelt-out form")
            << son << QVariantMap{{nameKey(), "Smith, John, Junior"}} << name << Match::Strong;
        // The suffixes differ by a single letter, which must not pass as a typo.
        QTest::newRow("second and third")
            << QVariantMap{{nameKey(), "Henry Ford II"}}
            << QVariantMap{{nameKey(), "Henry Ford III"}} << none << Match::Weak;
        QTest::newRow("honorific dropped")
            << QVariantMap{{nameKey(), "Herr Jürgen Weber"}}
            << QVariantMap{{nameKey(), "Jürgen Weber"}} << name << Match::Strong;
        // The degree has to be recognised before the comma turns the name round, or it would be
        // taken for a part of the given name.
        QTest::newRow("phd before family, given")
            << QVariantMap{{nameKey(), "Lovelace, Ada, PhD"}}
            << QVariantMap{{nameKey(), "Ada Lovelace"}} << name << Match::Strong;
        QTest::newRow("legal forms")
            << QVariantMap{{nameKey(), "Acme Corporation"}} << QVariantMap{{nameKey(), "ACME Corp"}}
            << name << Match::Strong;
        // The first word is equal and the second is not. Two organisations are not matched on one
        // common word.
        QTest::newRow("organisations sharing a word")
            << QVariantMap{{nameKey(), "Yilmaz Robotics Inc"}}
            << QVariantMap{{nameKey(), "Yilmaz Labs Inc."}} << none << Match::Weak;
        QTest::newRow("organisation and a person of its word")
            << QVariantMap{{nameKey(), "Berg GmbH"}} << QVariantMap{{nameKey(), "Anna Berg"}}
            << none << Match::Weak;
        // The initial alone would be weak. The address, equal once its tag is cut, makes the match
        // strong.
        QTest::newRow("plus tag") << QVariantMap{{nameKey(), "Anna Berg"},
                                                 {emailsKey(),
                                                  QVariantList{"anna+shop@example.org"}}}
                                  << QVariantMap{{nameKey(), "A. Berg"},
                                                 {emailsKey(), QVariantList{"anna@example.org"}}}
                                  << Reasons{Match::NameMatch, Match::EmailMatch} << Match::Strong;
        QTest::newRow("gmail dots and googlemail")
            << QVariantMap{{emailsKey(), QVariantList{"j.doe@gmail.com"}}}
            << QVariantMap{{emailsKey(), QVariantList{"jdoe@googlemail.com"}}}
            << Reasons{Match::EmailMatch} << Match::Strong;
        QTest::newRow("dots elsewhere are another mailbox")
            << QVariantMap{{emailsKey(), QVariantList{"j.doe@example.com"}}}
            << QVariantMap{{emailsKey(), QVariantList{"jdoe@example.com"}}} << none << Match::Weak;
        QTest::newRow("00 read as plus")
            << QVariantMap{{nameKey(), "Ann Lee"}, {phonesKey(), QVariantList{"00 1 503 555 0123"}}}
            << QVariantMap{{nameKey(), "Ann Lee"}, {phonesKey(), QVariantList{"+1 503 555 0123"}}}
            << Reasons{Match::NameMatch, Match::PhoneMatch} << Match::Strong;
        // In the US region "030 1234567" could not become a German number. The contact's other
        // number starts with +49, so its national numbers are read in Germany and this one becomes
        // +49301234567.
        QTest::newRow("national number in the region of the other number")
            << QVariantMap{{nameKey(), "Jürgen Weber"},
                           {phonesKey(), QVariantList{"+49 89 1234567", "030 1234567"}}}
            << QVariantMap{{nameKey(), "J. Weber"}, {phonesKey(), QVariantList{"+49 30 1234567"}}}
            << Reasons{Match::NameMatch, Match::PhoneMatch} << Match::Strong;
        // The same reading, but the hint is the country domain of the address, as the contact has
        // no international number.
        QTest::newRow("national number in the region of the e-mail")
            << QVariantMap{{nameKey(), "Jürgen Weber"},
                           {emailsKey(), QVariantList{"jw@example.de"}},
                           {phonesKey(), QVariantList{"030 1234567"}}}
            << QVariantMap{{nameKey(), "J. Weber"}, {phonesKey(), QVariantList{"+49 30 1234567"}}}
            << Reasons{Match::NameMatch, Match::PhoneMatch} << Match::Strong;
        // Read in Germany, the number reaches Jürgen elsewhere than Ulla's
        // address: both reachable, nothing shared.
        QTest::newRow("a national number counts against")
            << QVariantMap{{nameKey(), "Jürgen Weber"},
                           {emailsKey(), QVariantList{"jw@example.de"}},
                           {phonesKey(), QVariantList{"030 1234567"}}}
            << QVariantMap{{nameKey(), "Jürgen Weber"},
                           {phonesKey(), QVariantList{"+49 40 7654321"}}}
            << name << Match::Weak;
        // The extensions differ: the number is no evidence, the name weak.
        QTest::newRow("colleagues on one switchboard")
            << QVariantMap{{nameKey(), "Anna Berg"},
                           {phonesKey(), QVariantList{"+1 617 555 0100 x23"}}}
            << QVariantMap{{nameKey(), "A. Berg"},
                           {phonesKey(), QVariantList{"617-555-0100 ext. 45"}}}
            << name << Match::Weak;
        // The extension is written as "x23" and as "ext. 23", and both give the same normalized
        // number.
        QTest::newRow("one desk behind a switchboard")
            << QVariantMap{{nameKey(), "Anna Berg"},
                           {phonesKey(), QVariantList{"+1 617 555 0100 x23"}}}
            << QVariantMap{{nameKey(), "A. Berg"},
                           {phonesKey(), QVariantList{"617-555-0100 ext. 23"}}}
            << Reasons{Match::NameMatch, Match::PhoneMatch} << Match::Strong;
        // Plain folding gives "soren kruger" and "soeren krueger", which differ. An umlaut
        // therefore needs a second reading with an e behind the vowel, and a match in either
        // reading counts as an equal name.
        QTest::newRow("umlauts spelt with e")
            << QVariantMap{{nameKey(), "Sören Krüger"}}
            << QVariantMap{{nameKey(), "Soeren Krueger"}} << name << Match::Strong;
        QTest::newRow("umlauts without dots")
            << QVariantMap{{nameKey(), "Sören Krüger"}} << QVariantMap{{nameKey(), "Soren Kruger"}}
            << name << Match::Strong;
        // The second reading has to reach the family name in the weaker name checks too; the
        // initial fits "Soeren" either way.
        QTest::newRow("umlaut spelt with e, initial")
            << QVariantMap{{nameKey(), "S. Krüger"}} << QVariantMap{{nameKey(), "Soeren Krueger"}}
            << name << Match::Weak;
        QTest::newRow("hyphen inside a given name")
            << QVariantMap{{nameKey(), "Anne-Marie Berg"}}
            << QVariantMap{{nameKey(), "AnneMarie Berg"}} << name << Match::Strong;
        // The parts are "annemarie berg" and "anne marie berg". They agree when written without
        // blanks, and both end in "berg", which is what sets this pair apart from "Ann Alee" and
        // "Anna Lee".
        QTest::newRow("blank inside a given name")
            << QVariantMap{{nameKey(), "Anne-Marie Berg"}}
            << QVariantMap{{nameKey(), "Anne Marie Berg"}} << name << Match::Strong;
        // The joined part is the family name this time, and the two names begin alike with
        // "maria".
        QTest::newRow("compound family name")
            << QVariantMap{{nameKey(), "María García-López"}}
            << QVariantMap{{nameKey(), "María García López"}} << name << Match::Strong;
        // The family name is "garcialopez" as a whole. Its second half does not make it the family
        // of a María López, even though the initial would fit.
        QTest::newRow("compound family name is not its last word")
            << QVariantMap{{nameKey(), "M. García-López"}}
            << QVariantMap{{nameKey(), "María López"}} << none << Match::Weak;
        // Without blanks both names read "annalee". Neither their first parts (ann, anna) nor
        // their last (alee, lee) are equal, so the names are not joined.
        QTest::newRow("run together only where the names begin or end alike")
            << QVariantMap{{nameKey(), "Ann Alee"}} << QVariantMap{{nameKey(), "Anna Lee"}} << none
            << Match::Weak;
        // The names agree after romanising, but several spellings can lead to one such form, so
        // the match is weak where equal names in one script would be strong.
        QTest::newRow("cyrillic") << QVariantMap{{nameKey(), "Александр Петров"}}
                                  << QVariantMap{{nameKey(), "Aleksandr Petrov"}} << name
                                  << Match::Weak;
        // The comma swap has to work on the Cyrillic text as well, so that given and family name
        // are in place before they are compared.
        QTest::newRow("cyrillic, family first")
            << QVariantMap{{nameKey(), "Петров, Александр"}}
            << QVariantMap{{nameKey(), "Aleksandr Petrov"}} << name << Match::Weak;
        QTest::newRow("greek") << QVariantMap{{nameKey(), "Ελένη Παπαδοπούλου"}}
                               << QVariantMap{{nameKey(), "Eleni Papadopoulou"}} << name
                               << Match::Weak;
        // The Han name has no blank and puts the family first: its first character stands for
        // Wang, its second for Wei.
        QTest::newRow("han and pinyin")
            << QVariantMap{{nameKey(), "王伟"}} << QVariantMap{{nameKey(), "Wang Wei"}} << name
            << Match::Weak;
        // The two characters of the given name have to be joined to "xiuying". This row has the
        // family name last and the next one has it first, and both orders must match.
        QTest::newRow("han, given name of two syllables")
            << QVariantMap{{nameKey(), "赵秀英"}} << QVariantMap{{nameKey(), "Xiuying Zhao"}}
            << name << Match::Weak;
        QTest::newRow("han, given name of two syllables, family first")
            << QVariantMap{{nameKey(), "赵秀英"}} << QVariantMap{{nameKey(), "Zhao Xiuying"}}
            << name << Match::Weak;
        // A shared number lifts the match to strong, as it does for initials and nicknames.
        QTest::newRow("han, with a shared number")
            << QVariantMap{{nameKey(), "赵秀英"}, {phonesKey(), QVariantList{"+1 700 555 0925"}}}
            << QVariantMap{{nameKey(), "Xiuying Zhao"},
                           {phonesKey(), QVariantList{"+1 700 555 0925"}}}
            << Reasons{Match::NameMatch, Match::PhoneMatch} << Match::Strong;
        // The Greek φ is written f here and ph in the next row. Both spellings are in use, so one
        // fixed romanisation would miss one of the two rows.
        QTest::newRow("greek, as people romanise it")
            << QVariantMap{{nameKey(), "Σοφία Νικολάου"}}
            << QVariantMap{{nameKey(), "Sofia Nikolaou"}} << name << Match::Weak;
        QTest::newRow("greek, as scholars romanise it")
            << QVariantMap{{nameKey(), "Σοφία Νικολάου"}}
            << QVariantMap{{nameKey(), "Sophia Nikolaou"}} << name << Match::Weak;
        QTest::newRow("russian, as passports romanise it")
            << QVariantMap{{nameKey(), "Юрий Щукин"}} << QVariantMap{{nameKey(), "Yuriy Shchukin"}}
            << name << Match::Weak;
        // The given name is the same, but the family names are Wang and Li.
        QTest::newRow("han, another name")
            << QVariantMap{{nameKey(), "王伟"}} << QVariantMap{{nameKey(), "Li Wei"}} << none
            << Match::Weak;
        QTest::newRow("cyrillic with a shared number")
            << QVariantMap{{nameKey(), "Александр Петров"},
                           {phonesKey(), QVariantList{"+7 495 123-45-67"}}}
            << QVariantMap{{nameKey(), "Aleksandr Petrov"},
                           {phonesKey(), QVariantList{"+74951234567"}}}
            << Reasons{Match::NameMatch, Match::PhoneMatch} << Match::Strong;
        // Evidence against: only both sides reachable and sharing nothing weakens.
        QTest::newRow("same name, one side unreachable")
            << QVariantMap{{nameKey(), "John Smith"}, {emailsKey(), QVariantList{"john@a.example"}}}
            << QVariantMap{{nameKey(), "John Smith"}} << name << Match::Strong;
        // Both contacts have an address and a number and share neither. The equal name still makes
        // a match, but a weak one.
        QTest::newRow("same name, reached elsewhere in every way")
            << QVariantMap{{nameKey(), "John Smith"},
                           {emailsKey(), QVariantList{"john@a.example"}},
                           {phonesKey(), QVariantList{"+1 212 555 0100"}}}
            << QVariantMap{{nameKey(), "John Smith"},
                           {emailsKey(), QVariantList{"john@b.example"}},
                           {phonesKey(), QVariantList{"+1 212 555 0199"}}}
            << name << Match::Weak;
        // Having nothing to compare does not raise a match: a nickname stays weak even when no
        // value speaks against it.
        QTest::newRow("nickname, one side unreachable")
            << QVariantMap{{nameKey(), "Bob Miller"},
                           {phonesKey(), QVariantList{"+1 617 555 0140"}}}
            << QVariantMap{{nameKey(), "Robert Miller"}} << name << Match::Weak;
        QTest::newRow("nickname, both reachable, nothing shared")
            << QVariantMap{{nameKey(), "Bob Miller"},
                           {phonesKey(), QVariantList{"+1 617 555 0140"}}}
            << QVariantMap{{nameKey(), "Robert Miller"},
                           {emailsKey(), QVariantList{"rm@b.example"}}}
            << name << Match::Weak;
        // The names differ by one letter at the very end, yet the match is strong, not weak as for
        // a typo. Names of this size are therefore not told apart over their full length.
        QTest::newRow("huge names")
            << QVariantMap{{nameKey(), QString(200000, QLatin1Char('x'))}}
            << QVariantMap{{nameKey(), QString(200001, QLatin1Char('x'))}} << name << Match::Strong;
    }

    void compare()
    {
        QFETCH(QVariantMap, first);
        QFETCH(QVariantMap, second);
        QFETCH(Reasons, reasons);
        QFETCH(Match::Confidence, confidence);
        const MatchRules rules = usRules();
        // Compared both ways round, because the result must not depend on which contact comes
        // first.
        const Match there = rules.compare(contact(first), contact(second));
        const Match back = rules.compare(contact(second), contact(first));
        QCOMPARE(there.reasons, reasons);
        QCOMPARE(back.reasons, reasons);
        // The confidence of a Match without reasons says nothing, so it is not looked at.
        if (!reasons.isEmpty()) {
            QCOMPARE(there.confidence, confidence);
            QCOMPARE(back.confidence, confidence);
        }
        // Contacts alone have no place in a model. The caller sets the indexes, as pairwise()
        // does.
        QVERIFY(!there.indexA.isValid() && !there.indexB.isValid());
    }

    void matchedValues()
    {
        const MatchRules rules = usRules();
        // One contact has a name and the other has none, and each list of the first holds one
        // value that the second shares and one that it lacks.
        const Match match = rules.compare(
            contact({{nameKey(), "Amélie"},
                     {emailsKey(), QVariantList{"Amelie@Example.com", "a.s@work.example"}},
                     {phonesKey(), QVariantList{"(617) 555-0140", "+1 617 555 0199"}}}),
            contact({{emailsKey(), QVariantList{"amelie@example.com"}},
                     {phonesKey(), QVariantList{"+1 617 555 0140"}}}));
        QCOMPARE(match.reasons, (Reasons{Match::EmailMatch, Match::PhoneMatch}));
        // The values are reported in normalized form, here in lower case, and not as either
        // contact spells them.
        QCOMPARE(match.matchedValues(Match::EmailMatch), QStringList{"amelie@example.com"});
        QCOMPARE(match.matchedValues(Match::PhoneMatch), QStringList{"+16175550140"});
        // There is no name match, so its list is empty, not an error.
        QCOMPARE(match.matchedValues(Match::NameMatch), QStringList());
        QCOMPARE(match.matchReasons(), (QStringList{"E-mail", "Phone"}));
        // What disagrees: the values only one of them has; one name only.
        QCOMPARE(match.otherEmails, QStringList{"a.s@work.example"});
        // The unshared number is in E.164 form too, like the matched one.
        QCOMPARE(match.otherPhoneNumbers, QStringList{"+16175550199"});
        QCOMPARE(match.comparedNames, QStringList());
    }

    void comparedNames_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("names");
        // Whether the names also count as a reason. The compared names are listed in both cases,
        // as long as both contacts have one.
        QTest::addColumn<bool>("agree");
        QTest::newRow("equal") << "Sørensen, Amélie"
                               << "Amélie Sørensen"
                               << QStringList{"amelie sorensen", "amelie sorensen"} << true;
        // The list shows the folded names, with the suffix kept and the nickname left as it was:
        // "bob" is not rewritten to "robert".
        QTest::newRow("similar") << "Bob Miller Jr."
                                 << "Robert Miller, Jr."
                                 << QStringList{"bob miller jr", "robert miller jr"} << true;
        QTest::newRow("different, with a shared address")
            << "Anna Miller"
            << "Mum" << QStringList{"anna miller", "mum"} << false;
    }

    void comparedNames()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, names);
        QFETCH(bool, agree);
        // Both contacts get this address, so the pair with differing names makes a match as well
        // and has its names filled in.
        const QVariantList shared{QStringLiteral("millers@example.org")};
        const Match match =
            usRules().compare(contact({{nameKey(), first}, {emailsKey(), shared}}),
                              contact({{nameKey(), second}, {emailsKey(), shared}}));
        QCOMPARE(match.comparedNames, names);
        QCOMPARE(match.reasons.contains(Match::NameMatch), agree);
        // The one address each contact has is shared, so it must not turn up among the unshared
        // ones.
        QVERIFY(match.otherEmails.isEmpty());
    }

    // What speaks against a suggestion: names that differ, and a kind of
    // value that both have without sharing any. Values only one side has
    // speak for nothing.
    void contradictions_data()
    {
        QTest::addColumn<QVariantMap>("first");
        QTest::addColumn<QVariantMap>("second");
        QTest::addColumn<Reasons>("contradictions");
        // The reason for this match is the name, while both kinds of value that could confirm it
        // are listed against it.
        QTest::newRow("same name, reached elsewhere in every way")
            << QVariantMap{{nameKey(), "John Smith"},
                           {emailsKey(), QVariantList{"john@a.example"}},
                           {phonesKey(), QVariantList{"+1 212 555 0100"}}}
            << QVariantMap{{nameKey(), "John Smith"},
                           {emailsKey(), QVariantList{"john@b.example"}},
                           {phonesKey(), QVariantList{"+1 212 555 0199"}}}
            << Reasons{Match::EmailMatch, Match::PhoneMatch};
        // The second contact has one more number, but a single shared number is enough for the
        // kind not to count against the match. The addresses have none in common.
        QTest::newRow("shared number, other addresses")
            << QVariantMap{{nameKey(), "John Smith"},
                           {emailsKey(), QVariantList{"john@a.example"}},
                           {phonesKey(), QVariantList{"+1 212 555 0100"}}}
            << QVariantMap{{nameKey(), "John Smith"},
                           {emailsKey(), QVariantList{"john@b.example"}},
                           {phonesKey(), QVariantList{"+1 212 555 0100", "+1 212 555 0199"}}}
            << Reasons{Match::EmailMatch};
        // The shared address makes the match and the names speak against it, so reasons and
        // contradictions are lists that exist side by side.
        QTest::newRow("names differ, shared address")
            << QVariantMap{{nameKey(), "Anna Miller"},
                           {emailsKey(), QVariantList{"anna@example.org"}}}
            << QVariantMap{{nameKey(), "Mum"}, {emailsKey(), QVariantList{"anna@example.org"}}}
            << Reasons{Match::NameMatch};
        QTest::newRow("initial, only one has values")
            << QVariantMap{{nameKey(), "A. Nowak"},
                           {emailsKey(), QVariantList{"anna@example.org"}},
                           {phonesKey(), QVariantList{"+1 212 555 0100"}}}
            << QVariantMap{{nameKey(), "Anna Nowak"}} << Reasons{};
        // One has an address and the other a number. No kind of value is present on both sides, so
        // nothing contradicts, although compare_data() shows that such a pair loses confidence.
        QTest::newRow("initial, an address and a number")
            << QVariantMap{{nameKey(), "A. Nowak"}, {emailsKey(), QVariantList{"anna@example.org"}}}
            << QVariantMap{{nameKey(), "Anna Nowak"},
                           {phonesKey(), QVariantList{"+1 212 555 0100"}}}
            << Reasons{};
        // A missing name is not a differing name.
        QTest::newRow("one without a name")
            << QVariantMap{{nameKey(), "Anna Nowak"},
                           {emailsKey(), QVariantList{"anna@example.org"}}}
            << QVariantMap{{emailsKey(), QVariantList{"anna@example.org"}}} << Reasons{};
    }

    void contradictions()
    {
        QFETCH(QVariantMap, first);
        QFETCH(QVariantMap, second);
        QFETCH(Reasons, contradictions);
        const MatchRules rules = usRules();
        const Match there = rules.compare(contact(first), contact(second));
        // Contradictions are asserted for pairs that match; this makes sure the row is such a
        // pair.
        QVERIFY(!there.reasons.isEmpty());
        QCOMPARE(there.contradictions, contradictions);
        QCOMPARE(rules.compare(contact(second), contact(first)).contradictions, contradictions);
        // The exact-name rule weighs nothing against a match.
        QVERIFY(MatchRules::exactName()
                    .compare(contact(first), contact(second))
                    .contradictions.isEmpty());
    }

    // Sources give addresses and numbers as lists of string variants, as
    // string lists, as lists holding values of other types, or only as the
    // preferred value: each form is read as QVariant::toStringList() reads it.
    void valueForms_data()
    {
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<Reasons>("reasons");
        const QString email = AbstractContact::EmailProperty;
        const QString phone = AbstractContact::PhoneNumberProperty;
        // The matching address is the second in the list and has other capitals, so the whole list
        // has to be read and folded.
        QTest::newRow("string variants")
            << QVariantMap{{emailsKey(), QVariantList{"x@example.org", "Ann@Example.com"}},
                           {phonesKey(), QVariantList{"(617) 555-0140"}}}
            << Reasons{Match::EmailMatch, Match::PhoneMatch};
        QTest::newRow("string lists")
            << QVariantMap{{emailsKey(), QStringList{"ann@example.com"}},
                           {phonesKey(), QStringList{"+1 617 555 0140", "+1 617 555 0199"}}}
            << Reasons{Match::EmailMatch, Match::PhoneMatch};
        // A plain string under the list key is read as a list with one entry.
        QTest::newRow("one string in a list key")
            << QVariantMap{{emailsKey(), "ann@example.com"}} << Reasons{Match::EmailMatch};
        // The bytes become text and 7 becomes "7", which is no address and is passed over without
        // spoiling the entry before it.
        QTest::newRow("bytes in the list")
            << QVariantMap{{emailsKey(), QVariantList{QByteArray("ann@example.com"), 7}}}
            << Reasons{Match::EmailMatch};
        // An empty list counts as no list, so the preferred values step in.
        QTest::newRow("empty lists, preferred values")
            << QVariantMap{{emailsKey(), QVariantList{}},
                           {phonesKey(), QStringList{}},
                           {email, "ann@example.com"},
                           {phone, "617-555-0140"}}
            << Reasons{Match::EmailMatch, Match::PhoneMatch};
        // The lists have entries, so the preferred values are not read, although they are the ones
        // that would match.
        QTest::newRow("lists before preferred values")
            << QVariantMap{{emailsKey(), QVariantList{"x@example.org"}},
                           {phonesKey(), QVariantList{"+1 617 555 0199"}},
                           {email, "ann@example.com"},
                           {phone, "617-555-0140"}}
            << Reasons{};
    }

    void valueForms()
    {
        QFETCH(QVariantMap, properties);
        QFETCH(Reasons, reasons);
        // A name that clearly differs from the other contact's, so that a shared address is the
        // only reason expected. The fetched map is a copy, so the change stays within this row.
        properties.insert(nameKey(), "Ann Lee");
        const AbstractContact::Ptr other = contact({{nameKey(), "Robert Miller"},
                                                    {emailsKey(), QVariantList{"ann@example.com"}},
                                                    {phonesKey(), QVariantList{"6175550140"}}});
        // A shared number beside a clearly different name is no evidence on
        // its own, so the name is the same when the reasons hold a number.
        if (reasons.contains(Match::PhoneMatch)) {
            // insert() replaces the name set above. The name then becomes a reason itself and goes
            // to the front, where compare() puts it.
            properties.insert(nameKey(), "Robert Miller");
            reasons.prepend(Match::NameMatch);
        }
        QCOMPARE(usRules().compare(contact(properties), other).reasons, reasons);
    }

    void rulesChooseEvidence_data()
    {
        // The flags travel as an int and are turned back into rules in the test.
        QTest::addColumn<int>("rules");
        QTest::addColumn<Reasons>("reasons");
        QTest::newRow("names") << int(MatchRules::NormalizedName) << Reasons{Match::NameMatch};
        QTest::newRow("e-mail") << int(MatchRules::Email) << Reasons{Match::EmailMatch};
        QTest::newRow("phone") << int(MatchRules::PhoneNumber) << Reasons{Match::PhoneMatch};
        // The names are equal after folding, yet the rule for similar names gives no reason by
        // itself.
        QTest::newRow("similar names alone") << int(MatchRules::SimilarName) << Reasons{};
        // The addresses are equal and the e-mail rule is set, but no reason comes out: with the
        // exact-name rule chosen, only identical names count, and these differ in case and
        // accents.
        QTest::newRow("exact name") << int(MatchRules::ExactName | MatchRules::Email) << Reasons{};
    }

    void rulesChooseEvidence()
    {
        QFETCH(int, rules);
        QFETCH(Reasons, reasons);
        MatchRules chosen{MatchRules::Rules(rules)};
        chosen.setDefaultRegion(QStringLiteral("US"));
        const QVariantMap person{{nameKey(), "Amélie Sørensen"},
                                 {emailsKey(), QVariantList{"amelie@example.com"}},
                                 {phonesKey(), QVariantList{"+1 617 555 0140"}}};
        // Same address and number, and a name that is equal only after folding. So each kind of
        // evidence is available, and the chosen rules decide which is reported.
        QVariantMap other = person;
        other.insert(nameKey(), "amelie sorensen");
        QCOMPARE(chosen.compare(contact(person), contact(other)).reasons, reasons);
    }

    void exactNameIsTheOriginalRule()
    {
        // Default-constructed rules compare names exactly. The everyday rules have to be asked
        // for.
        const MatchRules rules;
        QVERIFY(rules.isExactName());
        QCOMPARE(rules.compare(FakeContact::named("Ann"), FakeContact::named("Ann")).reasons,
                 Reasons{Match::NameMatch});
        // A difference in case alone is enough to make two names unequal here.
        QCOMPARE(rules.compare(FakeContact::named("Ann"), FakeContact::named("ann")).reasons,
                 Reasons{});
        QVERIFY(!MatchRules::everyday().isExactName());
    }

    // The indexed search against every pair compared, over random persons
    // drawn from small pools so that every kind of evidence occurs often.
    void searchAgreesWithPairwise_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("persons");
        QTest::newRow("small") << 1u << 40;
        QTest::newRow("medium") << 7u << 300;
        QTest::newRow("crowded") << 13u << 700;
        // Above 256 persons the search folds and compares them on more than
        // one thread, the rows in blocks of 512: this one has up to four
        // threads and a last block of six rows.
        QTest::newRow("threaded") << 17u << 1030;
    }

    void searchAgreesWithPairwise()
    {
        QFETCH(quint32, seed);
        QFETCH(int, persons);
        // The pools mix spellings that fold to one name, nicknames, a typo, initials, short names,
        // an empty string and bare punctuation. With so few values, several hundred persons
        // collide often.
        const QStringList given{"Amélie", "amelie",   "A.",       "Bob", "Robert",
                                "Rob",    "Jonathan", "Jonahtan", "Liz", "Elizabeth",
                                "Ann",    "Ian",      "",         "?!",  "J"};
        const QStringList family{"Sørensen", "Sorensen", "Sorenson", "Miller",
                                 "Smith",    "Lee",      "",         "Nguyen"};
        const QStringList emails{"a@example.com",        "A@Example.com",    "bob@example.org",
                                 "s.sharma@example.org", "s.ha@example.org", "not an address"};
        const QStringList phones{"+1 617 555 0140", "(617) 555-0140", "617 555 0199", "call me",
                                 "+44 20 7946 0958"};
        // A fixed seed gives the same draws on each run, so a failing row can be repeated.
        QRandomGenerator random(seed);
        auto pick = [&random](const QStringList &pool) {
            return pool.at(int(random.bounded(pool.size())));
        };
        QStandardItemModel model;
        for (int i = 0; i < persons; ++i) {
            QVariantMap properties;
            // One in five has no name, one is filed by family name, one has a middle initial, and
            // the remaining two in five have given and family name in plain order.
            switch (random.bounded(5)) {
            case 0:
                break;
            case 1:
                // The explicit QString turns the concatenation into a real string before it goes
                // into a variant, also where Qt's string builder makes the plus operator return
                // another type.
                properties.insert(nameKey(),
                                  QString(pick(family) + QStringLiteral(", ") + pick(given)));
                break;
            case 2:
                properties.insert(nameKey(),
                                  QString(pick(given) + QStringLiteral(" M. ") + pick(family)));
                break;
            default:
                properties.insert(nameKey(),
                                  QString(pick(given) + QLatin1Char(0x20) + pick(family)));
                break;
            }
            QVariantList personEmails;
            // Up to two addresses, which may be the same one twice or the entry that is no
            // address.
            for (int n = int(random.bounded(3)); n > 0; --n) {
                personEmails.append(pick(emails));
            }
            // The forms sources give addresses and numbers in: lists of
            // string variants, string lists, a list with a value of another
            // type, and only the preferred value, without the list.
            switch (random.bounded(4)) {
            case 0:
                if (!personEmails.isEmpty()) {
                    properties.insert(emailsKey(), personEmails);
                }
                break;
            case 1:
                // With no address drawn this sets an empty string list, a form that the search
                // must treat like a missing one.
                properties.insert(emailsKey(), QVariant(personEmails).toStringList());
                break;
            case 2:
                // Added behind the drawn addresses, so the bytes are never alone unless the draw
                // gave none.
                personEmails.append(QVariant(pick(emails).toUtf8()));
                properties.insert(emailsKey(), personEmails);
                break;
            default:
                // The addresses drawn above are left aside here, and the contact gets one
                // preferred address without a list.
                properties.insert(AbstractContact::EmailProperty, pick(emails));
                break;
            }
            // One in four has no number. The string list can hold the same number twice, or once
            // in national and once in international form.
            switch (random.bounded(4)) {
            case 0:
                properties.insert(phonesKey(), QVariantList{pick(phones)});
                break;
            case 1:
                properties.insert(phonesKey(), QStringList{pick(phones), pick(phones)});
                break;
            case 2:
                properties.insert(AbstractContact::PhoneNumberProperty, pick(phones));
                break;
            default:
                break;
            }
            appendContact(model, properties);
        }
        const MatchRules rules = usRules();
        // Comparing pairs does not look at the rest of the book. The reference is therefore passed
        // through specificMatches(), which drops names that are not specific enough, before it is
        // set against findMatches().
        const QList<Match> expected = specificMatches(rules, &model, pairwise(model, rules));
        const QList<Match> found = findMatches(&model, rules);
        // Two empty lists would agree as well and prove nothing.
        QVERIFY(!expected.isEmpty());
        // Checked before the loop, which reads both lists by the same position. That also makes
        // the order of the matches part of the agreement.
        QCOMPARE(found.size(), expected.size());
        for (int i = 0; i < found.size(); ++i) {
            QCOMPARE(found.at(i), expected.at(i));
            // These fields are compared one by one, so that a difference shows whatever the
            // equality operator of Match covers.
            QCOMPARE(found.at(i).confidence, expected.at(i).confidence);
            QCOMPARE(found.at(i).matchedEmails, expected.at(i).matchedEmails);
            QCOMPARE(found.at(i).matchedPhoneNumbers, expected.at(i).matchedPhoneNumbers);
        }
    }

    // A name alone is shown only where it is specific in the book: among the
    // persons whose names agree as well, one other at most. Cards that share
    // an address or a number count as one person.
    void nameEvidenceMustBeSpecific_data()
    {
        // A whole book as a list of property maps; the position in the list becomes the row.
        QTest::addColumn<QVariantList>("persons");
        // Pairs of rows, with "s" or "w" for the confidence.
        QTest::addColumn<QStringList>("expected");
        // A name and one address: a card that can be reached, so two of these with different
        // addresses have nothing in common but the name.
        const auto person = [](const char *name, const char *email) {
            return QVariant(QVariantMap{{nameKey(), QString::fromUtf8(name)},
                                        {emailsKey(), QVariantList{QString::fromUtf8(email)}}});
        };
        // A name and nothing else. Such a card cannot be reached, so nothing on it can disagree
        // with another one.
        const auto bare = [](const char *name) {
            return QVariant(QVariantMap{{nameKey(), QString::fromUtf8(name)}});
        };
        QTest::newRow("an initial beside one person")
            << QVariantList{person("Anna Smith", "anna@a.example"),
                            person("A. Smith", "as@b.example")}
            << QStringList{"0 1 w"};
        // The initial fits both Anna and Alice, so it points at nobody in particular and both
        // pairs are dropped.
        QTest::newRow("an initial beside two persons") << QVariantList{
            person("Anna Smith", "anna@a.example"), person("Alice Smith", "alice@c.example"),
            person("A. Smith", "as@b.example")} << QStringList{};
        // Rows 0 and 1 share an address and count as one person, so the initial has a single
        // candidate. Both of that person's cards are reported with it.
        QTest::newRow("one person's two cards beside an initial") << QVariantList{
            person("Anna Smith", "anna@a.example"), person("Anna Smith", "anna@a.example"),
            person("A. Smith", "as@b.example")} << QStringList{"0 1 s", "0 2 w", "1 2 w"};
        QTest::newRow("two namesakes") << QVariantList{person("John Smith", "john@a.example"),
                                                       person("John Smith", "john@b.example")}
                                       << QStringList{"0 1 w"};
        // Each John Smith has two others beside him, one more than allowed, so all three pairs go.
        QTest::newRow("three namesakes") << QVariantList{person("John Smith", "john@a.example"),
                                                         person("John Smith", "john@b.example"),
                                                         person("John Smith", "john@c.example")}
                                         << QStringList{};
        // Among the three reachable cards the pairs are dropped as before, but the bare card is
        // shown with each of them. compare() by itself calls such a pair strong; with three
        // candidates it is lowered to weak.
        QTest::newRow("three namesakes and a card without an address")
            << QVariantList{person("John Smith", "john@a.example"),
                            person("John Smith", "john@b.example"),
                            person("John Smith", "john@c.example"), bare("John Smith")}
            << QStringList{"0 3 w", "1 3 w", "2 3 w"};
        // With a single candidate the same kind of pair keeps its strong confidence.
        QTest::newRow("a card without an address beside one person")
            << QVariantList{person("John Smith", "john@a.example"), bare("John Smith")}
            << QStringList{"0 1 s"};
        // The two equal names share an address and are one person, so "J. Smith" has one person to
        // belong to and stays.
        QTest::newRow("namesakes do not make a similar name ambiguous") << QVariantList{
            person("John Smith", "john@a.example"), person("John Smith", "john@a.example"),
            person("J. Smith", "js@b.example")} << QStringList{"0 1 s", "0 2 w", "1 2 w"};
        // Each reached in every way elsewhere: one human's home and work
        // cards, or two namesakes; the commoner the name in the book, the
        // likelier the namesakes.
        const auto everyWay = [](const char *name, const char *email, const char *phone) {
            return QVariant(QVariantMap{{nameKey(), QString::fromUtf8(name)},
                                        {emailsKey(), QVariantList{QString::fromUtf8(email)}},
                                        {phonesKey(), QVariantList{QString::fromUtf8(phone)}}});
        };
        // The book has no other Smith and no other John, so two cards of one human are likely
        // enough for a weak match.
        QTest::newRow("reached elsewhere in every way, a rare name")
            << QVariantList{everyWay("John Smith", "john@a.example", "+1 212 555 0100"),
                            everyWay("John Smith", "john@b.example", "+1 212 555 0199")}
            << QStringList{"0 1 w"};
        // The same two cards, but now four cards bear the family name Smith (rows 0 to 3) and four
        // the given name John (rows 0, 1, 4 and 5). The name is common in this book, and the pair
        // is dropped.
        QTest::newRow("reached elsewhere in every way, a common name")
            << QVariantList{everyWay("John Smith", "john@a.example", "+1 212 555 0100"),
                            everyWay("John Smith", "john@b.example", "+1 212 555 0199"),
                            person("Anna Smith", "anna@c.example"),
                            person("Zoe Smith", "z@d.example"),
                            person("John Lee", "lee@e.example"),
                            person("John Berg", "b@f.example")}
            << QStringList{};
        // An equal name of persons whose addresses differ: two namesakes as
        // often as one human's cards where the book holds many of the family
        // and of the given name.
        QTest::newRow("addresses differ, a common name")
            << QVariantList{person("John Smith", "john@a.example"),
                            person("John Smith", "john@b.example"),
                            person("Anna Smith", "anna@c.example"),
                            person("Zoe Smith", "z@d.example"),
                            person("Max Smith", "m@e.example"),
                            person("John Lee", "lee@f.example"),
                            person("John Berg", "b@g.example"),
                            person("John Kim", "k@h.example")}
            << QStringList{};
        // One human's two cards, each reached its own way, count as one
        // person beside the name in another script.
        QTest::newRow("a name in another script beside one person's two cards") << QVariantList{
            person("Pavel Egorov", "pavel@a.example"), person("Pavel Egorov", "p.egorov@b.example"),
            person("Павел Егоров", "pe@c.example")} << QStringList{"0 1 w", "0 2 w", "1 2 w"};
        // Families that agree in another reading are one family, however
        // many bear each spelling.
        QTest::newRow("a family with and without umlauts") << QVariantList{
            person("Sören Krüger", "s@a.example"), person("Anna Krüger", "a@b.example"),
            person("Soeren Krueger", "sk@c.example"),
            person("Tom Krueger", "t@d.example")} << QStringList{"0 2 w"};
        // A family name one letter off is a typo only where one of the two
        // families has no other person.
        QTest::newRow("a typo of a family name")
            << QVariantList{person("Samuel Nobeve", "s@a.example"),
                            person("Anna Nobeve", "a@b.example"),
                            person("Samuel Nobene", "sn@c.example")}
            << QStringList{"0 2 w"};
        // Anna Nobeve and Tom Nobene show that both families exist, so the differing letter is no
        // slip and the two Samuels stay apart.
        QTest::newRow("two families one letter apart") << QVariantList{
            person("Samuel Nobeve", "s@a.example"), person("Anna Nobeve", "a@b.example"),
            person("Samuel Nobene", "sn@c.example"),
            person("Tom Nobene", "t@d.example")} << QStringList{};
        // Among three namesakes a name alone is dropped, here also the initial with rows 0 and 1.
        // Rows 2 and 3 share an address, which the count of namesakes does not touch.
        QTest::newRow("shared evidence is always shown") << QVariantList{
            person("John Smith", "john@a.example"), person("John Smith", "john@b.example"),
            person("John Smith", "john@c.example"),
            person("J. Smith", "john@c.example")} << QStringList{"2 3 s"};
    }

    void nameEvidenceMustBeSpecific()
    {
        QFETCH(QVariantList, persons);
        QFETCH(QStringList, expected);
        QStandardItemModel model;
        for (const QVariant &person : qAsConst(persons)) {
            appendContact(model, person.toMap());
        }
        QStringList found;
        // Written as "earlier later s" or "earlier later w", so one list of strings compares rows
        // and confidence together.
        for (const Match &match : findMatches(&model, usRules())) {
            found.append(
                QStringLiteral("%1 %2 %3")
                    .arg(match.indexA.row())
                    .arg(match.indexB.row())
                    .arg(match.confidence == Match::Strong ? QLatin1Char('s') : QLatin1Char('w')));
        }
        // Sorted as text, which is the order the expected lists are written in. The books have
        // fewer than ten rows, so text order and row order agree.
        found.sort();
        QCOMPARE(found, expected);
    }

    void specificSearchWithRules()
    {
        QStandardItemModel model;
        // Rows 0, 2 and 3 can be matched with each other by name, and row 1 with none of them. The
        // search is asked for row 2 alone.
        appendContact(model, {{nameKey(), "amelie sorensen"}});
        appendContact(model, {{nameKey(), "Robert Miller"}});
        appendContact(model, {{nameKey(), "Sørensen, Amélie"}});
        appendContact(model, {{nameKey(), "A. Sørensen"}});
        auto *finder = new DuplicatesFinder(&model);
        finder->setMatchRules(usRules());
        // The URI that appendContact() gave to row 2. The pair of rows 0 and 3 also agrees by
        // name, but must not be reported, as it does not contain this person.
        finder->setSpecificPerson(QStringLiteral("test://2"));
        QList<Match> results;
        // The results are copied while the signal is being delivered, so the finder is not touched
        // after the wait. The connection has to be made before start().
        connect(finder, &Job::result, this, [&results, finder] { results = finder->results(); });
        QSignalSpy done(finder, &Job::result);
        finder->start();
        QVERIFY(done.wait());
        // The size is checked first, because the lines below read both entries by position.
        QCOMPARE(results.size(), 2);
        // The lower row is A whichever side the wanted person is on: row 2 is B in the first match
        // and A in the second.
        QCOMPARE(results.at(0).indexA.row(), 0);
        QCOMPARE(results.at(0).indexB.row(), 2);
        QCOMPARE(results.at(0).confidence, Match::Strong);
        QCOMPARE(results.at(1).indexA.row(), 2);
        QCOMPARE(results.at(1).indexB.row(), 3);
        // Row 3 has only the initial, so it comes out weak, while row 0 has the same folded name
        // and is strong.
        QCOMPARE(results.at(1).confidence, Match::Weak);
    }
};

// A core application provides the event loop in which the finder job runs; no window is opened.
QTEST_GUILESS_MAIN(MatchRulesTest)

#include "tst_matchrules.moc"
