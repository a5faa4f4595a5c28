/*
 * Checks what a PersonData reports for a person or contact URI, and how it follows later changes
 * in the contact source. A test that needs a stored person merges contact URIs first, then
 * registers one fake source and builds the PersonData from the merged or plain URI. The source
 * pointer is kept to add, change or remove contacts afterwards, and a spy on dataChanged shows
 * when such a change has reached the object. Contacts missing at construction may still arrive
 * later, so some tests fill the source only then.
 */
#include "fakecontactsource.h"
#include "modeltesthelpers.h"
#include "storefixture.h"

#include <amity/persondata.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>

#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Amity::PersonData;
using AmityTest::FakeContactSource;

namespace
{

const QString placeholderPath = QStringLiteral(":/amity/pixmaps/dummy_avatar.png");

// The scheme equals the default id in registerSource(). A contact URI finds its source by scheme,
// as sourceByScheme() shows, so changing one without the other would leave these contacts unknown.
QString uri(const QString &name)
{
    return QStringLiteral("fake://") + name;
}

QVariantMap named(const QString &name, const QVariantMap &more = {})
{
    QVariantMap properties = more;
    properties.insert(QStringLiteral("name"), name);
    return properties;
}

// Registers a table with this one source under its own id and hands the pointer back, so that a
// test can fill the source after registration and change it while a PersonData is alive.
FakeContactSource *
registerSource(const QString &id = QStringLiteral("fake"),
               FakeContactSource::Fetch fetch = FakeContactSource::Fetch::CompleteAtOnce)
{
    auto *source = new FakeContactSource(id, fetch);
    Amity::PersonPluginManager::setDataSourcePlugins({{id, source}});
    return source;
}

// QImage equality also compares the pixel format, and a pixmap's image may differ in it from the
// decoded file. The placeholder is therefore converted to the format at hand before the
// comparison.
bool isPlaceholder(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    return image == QImage(placeholderPath).convertToFormat(image.format());
}

} // namespace

class PersonDataTest : public AmityTest::StoreFixture
{
    Q_OBJECT
private Q_SLOTS:
    void emptyId();
    void mergedPerson();
    void personUriPrefix_data();
    void personUriPrefix();
    void unknownPerson();
    void standaloneContact_data();
    void standaloneContact();
    void editing();
    void sourceByScheme_data();
    void sourceByScheme();
    void contactArrivesLate();
    void personContactArrivesLate();
    void contactVanishesAndReturns();
    void presenceIcon();
    void photo_data();
    void photo();
    void metaObjectInterface();
};

// No source is registered here: an empty id gives an invalid object whose getters still answer
// with empty values, and photo() still returns a picture to draw.
void PersonDataTest::emptyId()
{
    const PersonData person{QString()};
    QVERIFY(!person.isValid());
    QVERIFY(person.personUri().isEmpty());
    QVERIFY(person.contactUris().isEmpty());
    QVERIFY(person.name().isEmpty());
    QVERIFY(person.allEmails().isEmpty());
    QVERIFY(!person.isEditable());
    QVERIFY(isPlaceholder(person.photo()));
}

void PersonDataTest::mergedPerson()
{
    // Merged as b, a, while contactUris() below gives a, b: the order is that of the URIs, not of
    // the merge call.
    const QString p = AmityTest::mergeAndWait({uri(QStringLiteral("b")), uri(QStringLiteral("a"))});
    FakeContactSource *source = registerSource();
    const QString emails = QStringLiteral("all-email");
    source->insertContact(
        uri(QStringLiteral("a")),
        named(QStringLiteral("Ann"),
              {{emails, QStringList{QStringLiteral("ann@x"), QStringLiteral("shared@x")}},
               {QStringLiteral("all-groups"), QStringList{QStringLiteral("Work")}}}),
        FakeContactSource::Editable::Yes);
    // Only this contact has the single "email" property. email() must therefore pass over the
    // first contact and return b@x, although name() comes from the first.
    source->insertContact(
        uri(QStringLiteral("b")),
        named(QStringLiteral("Ann B"),
              {{emails, QStringList{QStringLiteral("shared@x"), QStringLiteral("b@x")}},
               {QStringLiteral("email"), QStringLiteral("b@x")},
               {QStringLiteral("all-groups"),
                QStringList{QStringLiteral("Work"), QStringLiteral("Home")}}}),
        FakeContactSource::Editable::Yes);

    PersonData person(p);
    QVERIFY(person.isValid());
    QCOMPARE(person.personUri(), p);
    QCOMPARE(person.contactUris(),
             QStringList({uri(QStringLiteral("a")), uri(QStringLiteral("b"))}));
    QCOMPARE(person.name(), QStringLiteral("Ann"));
    QCOMPARE(person.email(), QStringLiteral("b@x"));
    // Duplicates go, the first occurrence keeps its place.
    QCOMPARE(
        person.allEmails(),
        QStringList({QStringLiteral("ann@x"), QStringLiteral("shared@x"), QStringLiteral("b@x")}));
    QCOMPARE(person.groups(), QStringList({QStringLiteral("Work"), QStringLiteral("Home")}));

    // Two contacts are read through the merged view, which cannot be edited.
    QVERIFY(!person.isEditable());
    // Both contacts were inserted as editable, so the refusal comes from the merge and not from
    // the contacts.
    QVERIFY(!person.setContactCustomProperty(QStringLiteral("name"), QStringLiteral("Changed")));
    QCOMPARE(person.name(), QStringLiteral("Ann"));

    // Looked up through one of its contacts, it is the same person.
    const PersonData viaContact(uri(QStringLiteral("b")));
    QCOMPARE(viaContact.personUri(), p);
    QCOMPARE(viaContact.contactUris(), person.contactUris());
}

void PersonDataTest::personUriPrefix_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("isPerson");

    // This test merges nothing, so the number belongs to no person stored here; the prefix alone
    // makes the id a person URI. The prefix is compared with its case, which sends the other two
    // rows down the contact path.
    QTest::newRow("person uri") << QStringLiteral("amity://424242") << true;
    QTest::newRow("prefix in capitals") << QStringLiteral("AMITY://424242") << false;
    QTest::newRow("prefix with one capital") << QStringLiteral("Amity://424242") << false;
}

void PersonDataTest::personUriPrefix()
{
    QFETCH(QString, id);
    QFETCH(bool, isPerson);
    registerSource();

    if (!isPerson) {
        // Taken as a contact URI: its scheme "amity" names no data source.
        const QByteArray warning = "error: creating PersonData for unknown contact \"" + id.toUtf8()
            + "\" \"" + id.toUtf8() + '"';
        // Must come before the constructor that logs the warning. QTest also fails the test if the
        // message does not arrive, so this checks the warning as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg, warning.constData());
    }
    const PersonData person(id);
    QCOMPARE(person.isValid(), isPerson);
    QCOMPARE(person.personUri(), isPerson ? id : QString());
    QVERIFY(person.contactUris().isEmpty());
}

void PersonDataTest::unknownPerson()
{
    registerSource()->insertContact(uri(QStringLiteral("a")), named(QStringLiteral("A")));
    const PersonData person(QStringLiteral("amity://999"));
    // Validity follows the form of the URI, not whether the person has contacts.
    QVERIFY(person.isValid());
    QCOMPARE(person.personUri(), QStringLiteral("amity://999"));
    QVERIFY(person.contactUris().isEmpty());
    QVERIFY(person.name().isEmpty());
    QVERIFY(!person.contactCustomProperty(QStringLiteral("name")).isValid());
    QVERIFY(isPlaceholder(person.photo()));
}

void PersonDataTest::standaloneContact_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("editable contact") << true;
    QTest::newRow("read-only contact") << false;
}

void PersonDataTest::standaloneContact()
{
    QFETCH(bool, editable);
    FakeContactSource *source = registerSource();
    source->insertContact(uri(QStringLiteral("solo")), named(QStringLiteral("Solo")),
                          editable ? FakeContactSource::Editable::Yes
                                   : FakeContactSource::Editable::No);

    PersonData person(uri(QStringLiteral("solo")));
    QVERIFY(person.isValid());
    // A contact of no stored person serves as its own person, so its URI is both the person URI
    // and the only contact URI.
    QCOMPARE(person.personUri(), uri(QStringLiteral("solo")));
    QCOMPARE(person.contactUris(), QStringList(uri(QStringLiteral("solo"))));
    QCOMPARE(person.name(), QStringLiteral("Solo"));
    QCOMPARE(person.isEditable(), editable);
    QCOMPARE(person.property("isEditable").toBool(), editable);
}

void PersonDataTest::editing()
{
    FakeContactSource *source = registerSource();
    // Kept so that the same object can be told to refuse changes below. The cast there is
    // unchecked and relies on Editable::Yes being passed here.
    const Amity::AbstractContact::Ptr contact =
        source->insertContact(uri(QStringLiteral("solo")), named(QStringLiteral("Solo")),
                              FakeContactSource::Editable::Yes);

    PersonData person(uri(QStringLiteral("solo")));
    QSignalSpy changed(&person, &PersonData::dataChanged);
    // The change shows once the data source reports it through the contact's monitor.
    QVERIFY(person.setContactCustomProperty(QStringLiteral("name"), QStringLiteral("Renamed")));
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(person.name(), QStringLiteral("Renamed"));

    // A change the source refuses is reported as such and shows nothing.
    static_cast<AmityTest::FakeEditableContact *>(contact.data())->setRefuseChanges(true);
    QVERIFY(!person.setContactCustomProperty(QStringLiteral("name"), QStringLiteral("Refused")));
    QCOMPARE(person.name(), QStringLiteral("Renamed"));
}

void PersonDataTest::sourceByScheme_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("sourceId");
    QTest::addColumn<bool>("found");

    QTest::newRow("scheme names the source")
        << QStringLiteral("books://42") << QStringLiteral("books") << true;
    QTest::newRow("scheme is folded to lower case")
        << QStringLiteral("Books://42") << QStringLiteral("books") << true;
    // The source does hold this contact, but is registered as fake. The lookup goes by the scheme
    // books, finds no such source, and does not search the others.
    QTest::newRow("scheme of another source")
        << QStringLiteral("books://42") << QStringLiteral("fake") << false;
    QTest::newRow("no scheme at all") << QStringLiteral("42") << QStringLiteral("books") << false;
}

void PersonDataTest::sourceByScheme()
{
    QFETCH(QString, id);
    QFETCH(QString, sourceId);
    QFETCH(bool, found);

    // The contact is inserted under the exact id in every row, so a miss can come only from
    // choosing the source.
    registerSource(sourceId)->insertContact(id, named(QStringLiteral("Book")));
    if (!found) {
        const QByteArray warning = "error: creating PersonData for unknown contact \"" + id.toUtf8()
            + "\" \"" + id.toUtf8() + '"';
        QTest::ignoreMessage(QtWarningMsg, warning.constData());
    }
    const PersonData person(id);
    QCOMPARE(person.isValid(), found);
    QCOMPARE(person.name(), found ? QStringLiteral("Book") : QString());
}

void PersonDataTest::contactArrivesLate()
{
    FakeContactSource *source =
        registerSource(QStringLiteral("fake"), FakeContactSource::Fetch::Pending);
    PersonData person(uri(QStringLiteral("late")));
    QVERIFY(!person.isValid());
    QVERIFY(person.contactUris().isEmpty());

    QSignalSpy changed(&person, &PersonData::dataChanged);
    source->insertContact(uri(QStringLiteral("late")), named(QStringLiteral("Late")));
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(person.name(), QStringLiteral("Late"));
    QCOMPARE(person.contactUris(), QStringList(uri(QStringLiteral("late"))));
    // The person URI was settled at construction.
    QVERIFY(person.personUri().isEmpty());
    // isValid() goes by the person URI and so stays false although the name has arrived. Code that
    // waits for a late contact has to watch dataChanged instead.
    QVERIFY(!person.isValid());
}

void PersonDataTest::personContactArrivesLate()
{
    const QString p = AmityTest::mergeAndWait(
        {uri(QStringLiteral("3")), uri(QStringLiteral("1")), uri(QStringLiteral("2"))});
    FakeContactSource *source = registerSource();
    // Inserted as 2, then 1, while the object lists 1, then 2: contacts present at construction
    // are in URI order. Contact 3 is stored with the person but missing from the source.
    source->insertContact(uri(QStringLiteral("2")), named(QStringLiteral("Two")));
    source->insertContact(uri(QStringLiteral("1")), named(QStringLiteral("One")));

    PersonData person(p);
    QCOMPARE(person.contactUris(),
             QStringList({uri(QStringLiteral("1")), uri(QStringLiteral("2"))}));

    QSignalSpy changed(&person, &PersonData::dataChanged);
    source->insertContact(uri(QStringLiteral("3")), named(QStringLiteral("Three")));
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(person.contactUris(),
             QStringList(
                 {uri(QStringLiteral("1")), uri(QStringLiteral("2")), uri(QStringLiteral("3"))}));
    QCOMPARE(person.personUri(), p);
}

void PersonDataTest::contactVanishesAndReturns()
{
    const QString p = AmityTest::mergeAndWait({uri(QStringLiteral("a")), uri(QStringLiteral("b"))});
    FakeContactSource *source = registerSource();
    source->insertContact(uri(QStringLiteral("a")), named(QStringLiteral("A")));
    source->insertContact(uri(QStringLiteral("b")), named(QStringLiteral("B")));

    PersonData person(p);
    QSignalSpy changed(&person, &PersonData::dataChanged);
    source->removeContact(uri(QStringLiteral("a")));
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(person.contactUris(), QStringList(uri(QStringLiteral("b"))));
    QCOMPARE(person.name(), QStringLiteral("B"));

    source->insertContact(uri(QStringLiteral("a")), named(QStringLiteral("A again")));
    QTRY_COMPARE(changed.count(), 2);
    // A returning contact is appended, not put back in URI order. That leaves b first, which is
    // why the name change below is made on b: a change to a would not show in name().
    QCOMPARE(person.contactUris(),
             QStringList({uri(QStringLiteral("b")), uri(QStringLiteral("a"))}));

    // A change in place of a contact it holds.
    source->setContactProperty(uri(QStringLiteral("b")), QStringLiteral("name"),
                               QStringLiteral("Bea"));
    QTRY_COMPARE(changed.count(), 3);
    QCOMPARE(person.name(), QStringLiteral("Bea"));
    QCOMPARE(person.property("name").toString(), QStringLiteral("Bea"));
}

void PersonDataTest::presenceIcon()
{
    registerSource()->insertContact(
        uri(QStringLiteral("a")),
        named(QStringLiteral("A"),
              {{QStringLiteral("presence"), QStringLiteral("available")},
               {QStringLiteral("telepathy-presence"), QStringLiteral("away")}}));
    const PersonData person(uri(QStringLiteral("a")));
    // The two properties hold different values to show where each getter reads: presence() returns
    // "presence", while the icon name is built from "telepathy-presence", so away gives user-away.
    QCOMPARE(person.presence(), QStringLiteral("available"));
    QCOMPARE(person.presenceIconName(), QStringLiteral("user-away"));
    QCOMPARE(person.property("presenceIconName").toString(), QStringLiteral("user-away"));
}

void PersonDataTest::photo_data()
{
    QTest::addColumn<QVariant>("picture");
    QTest::addColumn<QSize>("expectedSize"); // empty: the placeholder
    QTest::addColumn<QUrl>("expectedUrl");

    // Static because photo() reads the file after this function has returned, and a QTemporaryDir
    // deletes its directory when it is destroyed.
    static QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString localImage = files.filePath(QStringLiteral("photo.png"));
    QImage image(6, 3, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(localImage));
    const QUrl localUrl = QUrl::fromLocalFile(localImage);
    const QUrl remoteUrl(QStringLiteral("https://example.com/photo.png"));

    QTest::newRow("image") << QVariant(image) << QSize(6, 3) << QUrl();
    QTest::newRow("pixmap") << QVariant(QPixmap::fromImage(image)) << QSize(6, 3) << QUrl();
    QTest::newRow("local file") << QVariant(localUrl) << QSize(6, 3) << localUrl;
    // A remote picture is not shown by photo(), yet its URL is still reported, so a caller can
    // load it itself.
    QTest::newRow("remote url") << QVariant(remoteUrl) << QSize() << remoteUrl;
    QTest::newRow("null image") << QVariant(QImage()) << QSize() << QUrl();
    QTest::newRow("no picture") << QVariant() << QSize() << QUrl();
    // Each entry is a label and a URL whose picture cannot be shown. pictureUrl() still returns
    // that URL, so it does not tell whether photo() found a usable picture.
    const auto unusable = AmityTest::unusablePictures(files.path());
    for (const auto &picture : unusable) {
        QTest::addRow("%s", qPrintable(picture.first))
            << QVariant(picture.second) << QSize() << picture.second;
    }
}

void PersonDataTest::photo()
{
    QFETCH(QVariant, picture);
    QFETCH(QSize, expectedSize);
    QFETCH(QUrl, expectedUrl);

    registerSource()->insertContact(
        uri(QStringLiteral("a")),
        named(QStringLiteral("A"), {{QStringLiteral("picture"), picture}}));
    const PersonData person(uri(QStringLiteral("a")));
    const QPixmap photo = person.photo();
    // A default QSize is -1 by -1, which isEmpty() counts as empty, so QSize() in the table
    // selects this branch.
    if (expectedSize.isEmpty()) {
        QVERIFY(isPlaceholder(photo));
    } else {
        QCOMPARE(photo.size(), expectedSize);
    }
    QCOMPARE(person.pictureUrl(), expectedUrl);
}

void PersonDataTest::metaObjectInterface()
{
    registerSource()->insertContact(uri(QStringLiteral("a")),
                                    named(QStringLiteral("A"), {{QStringLiteral("custom"), 7}}));
    PersonData person(uri(QStringLiteral("a")));
    QCOMPARE(QByteArray(person.metaObject()->className()), QByteArrayLiteral("Amity::PersonData"));

    QVariant value;
    // invokeMethod() itself only says whether the call was made; the property comes back through
    // value. The types in the argument macros must match the method's signature by name, or the
    // call fails.
    QVERIFY(QMetaObject::invokeMethod(&person, "contactCustomProperty",
                                      Q_RETURN_ARG(QVariant, value),
                                      Q_ARG(QString, QStringLiteral("custom"))));
    QCOMPARE(value, QVariant(7));
    // Starts as true so that false afterwards can only have been written by the call.
    bool stored = true;
    QVERIFY(
        QMetaObject::invokeMethod(&person, "setContactCustomProperty", Q_RETURN_ARG(bool, stored),
                                  Q_ARG(QString, QStringLiteral("custom")), Q_ARG(QVariant, 8)));
    QVERIFY(!stored); // a read-only contact
    QVERIFY(!person.property("photo").value<QPixmap>().isNull());
}

QTEST_MAIN(PersonDataTest)
#include "tst_persondata.moc"
