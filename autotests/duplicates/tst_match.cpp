/*
 * Checks the value that describes one suspected duplicate: two model rows and the reasons they
 * match. The cases follow it from the comparison of two contacts, through the ordering of its rows
 * and of matches among themselves, to the texts shown for its reasons. They share one model of
 * eight rows, filled once before the first case and left unchanged after that. A case that needs
 * to insert or remove rows builds its own model. The translated texts come after the untranslated
 * ones because the catalogue stays set for the rest of the run.
 */
#include "fakecontactsource.h"
#include "matchreasons_p.h"

#include <amity/match.h>
#include <amity/translation.h>

#include <QAbstractItemModelTester>
#include <QMetaEnum>
#include <QStandardItemModel>
#include <QTest>

using namespace Amity;
using AmityTest::FakeContact;

using Reasons = QList<Match::MatchReason>;

class MatchTest : public QObject
{
    Q_OBJECT

private:
    QStandardItemModel m_model;
    QModelIndex row(int r) const
    {
        return m_model.index(r, 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        new QAbstractItemModelTester(&m_model,
                                     QAbstractItemModelTester::FailureReportingMode::Fatal, this);
        // QtTest runs this before any data function, so those can already build matches from
        // row(). They use rows up to 7, hence eight rows.
        for (int i = 0; i < 8; ++i) {
            m_model.appendRow(new QStandardItem(QString::number(i)));
        }
    }

    void constructorOrdersIndexes_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("higher");
        // Whichever row is passed first, the lower ends up in indexA: 5 and 2 are stored as 2 and
        // 5.
        QTest::newRow("higher row first") << 5 << 2 << 2 << 5;
        QTest::newRow("lower row first") << 2 << 5 << 2 << 5;
        QTest::newRow("same row") << 3 << 3 << 3 << 3;
    }

    void constructorOrdersIndexes()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, lower);
        QFETCH(int, higher);
        // Not in the order of the enum, so the comparison below also shows that the constructor
        // leaves the reasons in the order given.
        const Reasons reasons{Match::EmailMatch, Match::NameMatch};
        const Match match(reasons, row(first), row(second));
        QCOMPARE(match.indexA.row(), lower);
        QCOMPARE(match.indexB.row(), higher);
        QCOMPARE(match.reasons, reasons);
        // A pair found from either side is the same match, which lets callers compare results
        // without caring which contact was looked at first.
        QCOMPARE(match, Match(reasons, row(second), row(first)));
    }

    void defaultMatchIsEmpty()
    {
        const Match match;
        QVERIFY(match.reasons.isEmpty());
        QVERIFY(!match.indexA.isValid());
        QVERIFY(!match.indexB.isValid());
        QCOMPARE(match, Match());
    }

    void comparison_data()
    {
        QTest::addColumn<Match>("left");
        QTest::addColumn<Match>("right");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<bool>("less");
        QTest::addColumn<bool>("greater");
        const Reasons name{Match::NameMatch};
        const Reasons email{Match::EmailMatch};
        QTest::newRow("same") << Match(name, row(1), row(2)) << Match(name, row(2), row(1)) << true
                              << false << false;
        // Equality includes the reasons but the order looks only at the rows. Two such matches are
        // therefore neither equal nor less nor greater, and their place relative to each other
        // after sorting is not fixed.
        QTest::newRow("reasons differ") << Match(name, row(1), row(2))
                                        << Match(email, row(1), row(2)) << false << false << false;
        // The reasons are compared as a list, not as a set.
        QTest::newRow("reason order differs")
            << Match(name + email, row(1), row(2)) << Match(email + name, row(1), row(2)) << false
            << false << false;
        // The first index decides alone: 1 comes before 2, although the second index, 7 against 3,
        // would say the opposite.
        QTest::newRow("lower index first")
            << Match(name, row(1), row(7)) << Match(name, row(2), row(3)) << false << true << false;
        // With equal first indexes the second decides, and 3 against 2 makes the left one greater.
        QTest::newRow("then the higher index")
            << Match(name, row(1), row(3)) << Match(name, row(1), row(2)) << false << false << true;
    }

    void comparison()
    {
        QFETCH(Match, left);
        QFETCH(Match, right);
        QFETCH(bool, equal);
        QFETCH(bool, less);
        QFETCH(bool, greater);
        QCOMPARE(left == right, equal);
        QCOMPARE(left != right, !equal);
        QCOMPARE(left < right, less);
        // Greater is tested as less with the sides swapped, so a row can state that neither holds.
        QCOMPARE(right < left, greater);
    }

    void indexesFollowTheirRows()
    {
        QStandardItemModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (int i = 0; i < 4; ++i) {
            model.appendRow(new QStandardItem(QString::number(i)));
        }
        // Stored as rows 1 and 3. The row inserted at the top moves them to 2 and 4, and removing
        // row 4 then takes away only the second. Plain model indexes would still say 1 and 3, so
        // the match has to hold persistent ones.
        const Match match({Match::NameMatch}, model.index(3, 0), model.index(1, 0));
        model.insertRow(0, new QStandardItem(QStringLiteral("new")));
        QCOMPARE(match.indexA.row(), 2);
        QCOMPARE(match.indexB.row(), 4);
        model.removeRow(4);
        QVERIFY(match.indexA.isValid());
        QVERIFY(!match.indexB.isValid());
    }

    void matchAt_data()
    {
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<bool>("matches");
        // An invalid QVariant stands for a contact that does not answer "name".
        QTest::newRow("same name")
            << QVariant(QStringLiteral("Ann")) << QVariant(QStringLiteral("Ann")) << true;
        QTest::newRow("letter case")
            << QVariant(QStringLiteral("Ann")) << QVariant(QStringLiteral("ann")) << false;
        QTest::newRow("trailing blank")
            << QVariant(QStringLiteral("Ann")) << QVariant(QStringLiteral("Ann ")) << false;
        QTest::newRow("different names")
            << QVariant(QStringLiteral("Ann")) << QVariant(QStringLiteral("Bob")) << false;
        // An empty name is still an answer, so two of them match. Two contacts that give no name
        // at all, further down, do not.
        QTest::newRow("both empty")
            << QVariant(QString(QLatin1String(""))) << QVariant(QString(QLatin1String(""))) << true;
        QTest::newRow("null and empty string")
            << QVariant(QString()) << QVariant(QString(QLatin1String(""))) << true;
        QTest::newRow("neither has a name") << QVariant() << QVariant() << false;
        QTest::newRow("first has no name")
            << QVariant() << QVariant(QStringLiteral("Ann")) << false;
        QTest::newRow("second has no name")
            << QVariant(QStringLiteral("Ann")) << QVariant() << false;
        QTest::newRow("number and its text")
            << QVariant(1) << QVariant(QStringLiteral("1")) << true;
        QTest::newRow("text and its number")
            << QVariant(QStringLiteral("1")) << QVariant(1) << true;
        // The second value is converted to the type of the first. Here " 1" is read as the number
        // 1 and matches. The other way round, 1 becomes the text "1", which differs from " 1", so
        // the result depends on the order of the contacts.
        QTest::newRow("number and padded text")
            << QVariant(1) << QVariant(QStringLiteral(" 1")) << true;
        QTest::newRow("padded text and number")
            << QVariant(QStringLiteral(" 1")) << QVariant(1) << false;
        QTest::newRow("number and equal double") << QVariant(1) << QVariant(1.0) << true;
        // The two are compared as numbers, without cutting 2.5 down to 2.
        QTest::newRow("number and other double") << QVariant(2) << QVariant(2.5) << false;
        // A list with a single text converts to that text and back, so this pair matches in both
        // directions.
        QTest::newRow("text and a list of it")
            << QVariant(QStringLiteral("Ann")) << QVariant(QStringList{QStringLiteral("Ann")})
            << true;
        QTest::newRow("list and its text") << QVariant(QStringList{QStringLiteral("Ann")})
                                           << QVariant(QStringLiteral("Ann")) << true;
    }

    void matchAt()
    {
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        QFETCH(bool, matches);
        const Reasons reasons =
            Match::matchAt(FakeContact::named(first), FakeContact::named(second));
        QCOMPARE(reasons, matches ? Reasons{Match::NameMatch} : Reasons());
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        // The rule is Qt 5's QVariant equality, in the Qt 6 build too.
        if (first.isValid()) {
            // Tests the expected column itself against Qt 5, so the table can't drift from the
            // rule it stands for. Rows whose first value is invalid are left out, because QVariant
            // calls two invalid values equal while two missing names are no match.
            QCOMPARE(first == second, matches);
        }
#endif
    }

    void matchAtNullContact()
    {
        const AbstractContact::Ptr ann = FakeContact::named(QStringLiteral("Ann"));
        QVERIFY(Match::matchAt(ann, AbstractContact::Ptr()).isEmpty());
        QVERIFY(Match::matchAt(AbstractContact::Ptr(), ann).isEmpty());
        // Two null pointers are equal as pointers, but must not count as two contacts with the
        // same name.
        QVERIFY(Match::matchAt(AbstractContact::Ptr(), AbstractContact::Ptr()).isEmpty());
    }

    void matchAtComparesNamesOnly()
    {
        const QString email = QStringLiteral("ann@example.org");
        // Both contacts have the same address and no name. An e-mail reason exists in the enum,
        // but matchAt() never gives it.
        const AbstractContact::Ptr first(
            new FakeContact({{AbstractContact::EmailProperty, email}}));
        const AbstractContact::Ptr second(
            new FakeContact({{AbstractContact::EmailProperty, email}}));
        QVERIFY(Match::matchAt(first, second).isEmpty());
    }

    void matchReasons_data()
    {
        QTest::addColumn<Reasons>("reasons");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("none") << Reasons() << QStringList();
        QTest::newRow("name, e-mail")
            << Reasons{Match::NameMatch, Match::EmailMatch}
            << QStringList{QStringLiteral("Name"), QStringLiteral("E-mail")};
        QTest::newRow("e-mail, name")
            << Reasons{Match::EmailMatch, Match::NameMatch}
            << QStringList{QStringLiteral("E-mail"), QStringLiteral("Name")};
        // The number 7 belongs to no reason. It is passed over without leaving an empty text in
        // the list, and the reasons after it still appear.
        QTest::newRow("unknown value in between")
            << Reasons{Match::NameMatch, static_cast<Match::MatchReason>(7), Match::EmailMatch}
            << QStringList{QStringLiteral("Name"), QStringLiteral("E-mail")};
    }

    void matchReasons()
    {
        QFETCH(Reasons, reasons);
        QFETCH(QStringList, texts);
        QCOMPARE(Match(reasons, row(0), row(1)).matchReasons(), texts);
    }

    void reasonsWithValues_data()
    {
        QTest::addColumn<Reasons>("reasons");
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QStringList>("phoneNumbers");
        QTest::addColumn<QString>("text");
        const QStringList emails{QStringLiteral("amelie@example.org"), QStringLiteral("a@b.org")};
        const QStringList phones{QStringLiteral("+16175550140")};
        QTest::newRow("none") << Reasons() << emails << phones << QString();
        // The match carries addresses and numbers here, but they are shown only beside their own
        // reason.
        QTest::newRow("name has no values")
            << Reasons{Match::NameMatch} << emails << phones << QStringLiteral("Name");
        // Without values the label stands alone, with no blank after it.
        QTest::newRow("e-mail without values")
            << Reasons{Match::EmailMatch} << QStringList() << phones << QStringLiteral("E-mail");
        // A comma separates both the reasons and the values of one reason, and a blank joins a
        // label to its first value.
        QTest::newRow("all three")
            << Reasons{Match::NameMatch, Match::EmailMatch, Match::PhoneMatch} << emails << phones
            << QStringLiteral("Name, E-mail amelie@example.org, a@b.org, Phone +16175550140");
        // The parts follow the order of the reasons in the match, not a fixed order of kinds.
        QTest::newRow("phone first") << Reasons{Match::PhoneMatch, Match::NameMatch} << emails
                                     << phones << QStringLiteral("Phone +16175550140, Name");
        // The values stay with their own reason past one this version lacks.
        QTest::newRow("unknown value in between")
            << Reasons{Match::NameMatch, static_cast<Match::MatchReason>(7), Match::EmailMatch}
            << emails << phones << QStringLiteral("Name, E-mail amelie@example.org, a@b.org");
    }

    void reasonsWithValues()
    {
        QFETCH(Reasons, reasons);
        QFETCH(QStringList, emails);
        QFETCH(QStringList, phoneNumbers);
        QFETCH(QString, text);
        Match match(reasons, row(0), row(1));
        // The constructor takes no values, so they are set afterwards, as plain members.
        match.matchedEmails = emails;
        match.matchedPhoneNumbers = phoneNumbers;
        QCOMPARE(Amity::reasonsWithValues(match), text);
    }

    // QtTest runs the slots in the order they are declared. A new case that expects the English
    // texts has to be placed above this one.
    void matchReasonsAreTranslated()
    {
        // The test catalogue translates the texts only under the column-title
        // context. Runs after the untranslated cases: the directory stays set.
        QVERIFY(setTranslationDirectory(QStringLiteral(AMITY_TEST_LOCALEDIR)));
        const Match match({Match::NameMatch, Match::EmailMatch}, row(0), row(1));
        QCOMPARE(match.matchReasons(),
                 QStringList({QStringLiteral("Xname"), QStringLiteral("Xemail")}));
    }

    void matchValue_data()
    {
        QTest::addColumn<Match::MatchReason>("reason");
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<QString>("value");
        const QVariantMap ann{
            {AbstractContact::NameProperty, QStringLiteral("Ann")},
            {AbstractContact::EmailProperty, QStringLiteral("ann@example.org")},
            {AbstractContact::AllEmailsProperty, QStringList{QStringLiteral("other@example.org")}}};
        QTest::newRow("name") << Match::NameMatch << ann << QStringLiteral("Ann");
        // The contact has two different addresses. The value comes from the single e-mail
        // property, not from the list of all of them.
        QTest::newRow("e-mail") << Match::EmailMatch << ann << QStringLiteral("ann@example.org");
        // There is no falling back to the list: without the single property the value is empty.
        QTest::newRow("only all-email")
            << Match::EmailMatch
            << QVariantMap{{AbstractContact::AllEmailsProperty, QStringList{QStringLiteral("a@b")}}}
            << QString();
        // A name that is not text is converted, so the number 42 is shown as "42".
        QTest::newRow("number as name")
            << Match::NameMatch << QVariantMap{{AbstractContact::NameProperty, 42}}
            << QStringLiteral("42");
        QTest::newRow("no name") << Match::NameMatch << QVariantMap() << QString();
    }

    void matchValue()
    {
        QFETCH(Match::MatchReason, reason);
        QFETCH(QVariantMap, properties);
        QFETCH(QString, value);
        QCOMPARE(Match::matchValue(reason, AbstractContact::Ptr(new FakeContact(properties))),
                 value);
    }

    void travelsInVariants()
    {
        const Match match({Match::NameMatch}, row(4), row(2));
        const QVariant variant = QVariant::fromValue(match);
        // The type has to be known under its full name with the namespace, since signals and
        // variants find it by that text.
        QCOMPARE(variant.typeName(), "Amity::Match");
        // Looking the name up must lead to the same type number that the variant uses, not to a
        // second registration.
        QCOMPARE(QMetaType::type("Amity::Match"), variant.userType());
        QCOMPARE(variant.value<Match>(), match);
        // The class has a meta-object of its own without being a QObject, which is also what lets
        // the names of its reasons be looked up below.
        QCOMPARE(Match::staticMetaObject.className(), "Amity::Match");
    }

    void reasonNamesConvert()
    {
        const QMetaEnum reasons = QMetaEnum::fromType<Match::MatchReason>();
        // Pins the numbers of the reasons, so putting a new one in front of these or swapping them
        // fails here. An unknown name would give -1.
        QCOMPARE(reasons.keyToValue("NameMatch"), 0);
        QCOMPARE(reasons.keyToValue("EmailMatch"), 1);
        QCOMPARE(reasons.valueToKey(Match::EmailMatch), "EmailMatch");
    }
};

// Runs on a core application without a display, which is enough because the item models need no
// window.
QTEST_GUILESS_MAIN(MatchTest)

#include "tst_match.moc"
