// The phone-number field of the person details view.

#include "fakecontactsource.h"

#include <amity/abstractfieldwidgetfactory.h>
#include <amity/persondata.h>
#include <amity/persondetailsview.h>
#include <amity/personpluginmanager.h>
#include <amity/pluginfactory.h>
#include <amity/pluginmetadata.h>

#include <QLabel>
#include <QRegularExpression>
#include <QTextDocument>
#include <QtTest>

// Checks the phone-number field from both ends: widgets made straight from the plugin's factory,
// and a whole details view switched between persons. The source and the factory are set up once
// and shared by the tests, while each test adds contacts under URIs of its own, so no test depends
// on what another inserted.
class PhoneFieldTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void numbers_data();
    void numbers();
    void numbersAreTextNotMarkup();
    void shownInTheDetailsView();

private:
    QString newContact(const QVariantMap &properties);

    AmityTest::FakeContactSource *m_source = nullptr;
    Amity::AbstractFieldWidgetFactory *m_factory = nullptr;
    int m_contacts = 0;
};

void PhoneFieldTest::initTestCase()
{
    // Has to come before the plugin lookup below, so that the plugins in the build directory can
    // be found.
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_BUILD_PLUGINDIR));
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    m_source = new AmityTest::FakeContactSource(QStringLiteral("mem"),
                                                AmityTest::FakeContactSource::Fetch::CompleteLater);
    Amity::PersonPluginManager::addDataSource(QStringLiteral("mem"), m_source);

    const QVector<Amity::PluginMetaData> plugins = Amity::PluginMetaData::findPlugins(
        QStringLiteral("amity/widgets"), [](const Amity::PluginMetaData &data) {
            return data.pluginId() == QLatin1String("phonefield");
        });
    // A failed QCOMPARE leaves the function, so constFirst() below is never called on an empty
    // vector.
    QCOMPARE(plugins.size(), 1);
    const auto result = Amity::PluginFactory::instantiatePlugin<Amity::AbstractFieldWidgetFactory>(
        plugins.constFirst());
    QVERIFY2(result, qPrintable(result.errorString));
    m_factory = result.plugin;
    QCOMPARE(m_factory->label(), QStringLiteral("Phone"));
}

void PhoneFieldTest::cleanupTestCase()
{
    // The pointer is still null if initTestCase() stopped early, and deleting null does nothing.
    delete m_factory;
}

QString PhoneFieldTest::newContact(const QVariantMap &properties)
{
    // The counter is raised before use, so the first contact is "mem:contact1". The prefix matches
    // the id under which the source was registered.
    const QString uri = QStringLiteral("mem:contact%1").arg(++m_contacts);
    m_source->insertContact(uri, properties);
    return uri;
}

void PhoneFieldTest::numbers_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("links");

    // Three numbers go in and two come out: the repeat is dropped and the first occurrence keeps
    // its place. The link loses the spaces but keeps the plus sign, so "+49 30 1234" becomes
    // "tel:+49301234".
    QTest::newRow("every number, in order, repeats once")
        << QVariantMap{{QStringLiteral("all-phoneNumber"),
                        QStringList{QStringLiteral("+49 30 1234"), QStringLiteral("0170 55"),
                                    QStringLiteral("+49 30 1234")}}}
        << QStringList{QStringLiteral("+49 30 1234"), QStringLiteral("0170 55")}
        << QStringList{QStringLiteral("tel:+49301234"), QStringLiteral("tel:017055")};
    QTest::newRow("preferred number without a list")
        << QVariantMap{{QStringLiteral("phoneNumber"), QStringLiteral("555-0199")}}
        << QStringList{QStringLiteral("555-0199")} << QStringList{QStringLiteral("tel:5550199")};
    // The null string stands for a label without a link, which is what numbers() records when it
    // finds no href.
    QTest::newRow("a value that cannot be dialled is shown as text")
        << QVariantMap{{QStringLiteral("phoneNumber"), QStringLiteral("ask at the desk")}}
        << QStringList{QStringLiteral("ask at the desk")} << QStringList{QString()};
}

void PhoneFieldTest::numbers()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, links);

    const Amity::PersonData person(newContact(properties));
    // Declared after the person and before the field: the parent deletes the field when it goes
    // out of scope, while the person still exists.
    QWidget parent;
    QWidget *field = m_factory->createDetailsWidget(person, &parent);
    QVERIFY(field);
    QCOMPARE(field->parent(), &parent);

    const QList<QLabel *> labels =
        field->findChildren<QLabel *>(QStringLiteral("phoneNumberLabel"));
    QStringList shown;
    QStringList hrefs;
    for (QLabel *label : labels) {
        // A label's text may be markup, so it is rendered to plain text to compare what a user
        // would read. The link is taken from the raw text, as rendering would lose it.
        QTextDocument document;
        document.setHtml(label->text());
        shown.append(label->textFormat() == Qt::PlainText ? label->text() : document.toPlainText());
        const QRegularExpressionMatch href =
            QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).match(label->text());
        // A label without a link still adds an entry, which keeps both lists aligned label by
        // label.
        hrefs.append(href.hasMatch() ? href.captured(1) : QString());
    }
    QCOMPARE(shown, texts);
    QCOMPARE(hrefs, links);
}

void PhoneFieldTest::numbersAreTextNotMarkup()
{
    // Put into markup unescaped, this value would start a bold run, and its quote and bracket
    // would close a surrounding attribute and tag so that an image could follow.
    const Amity::PersonData person(
        newContact({{QStringLiteral("phoneNumber"), QStringLiteral("<b>12</b>\"><img src=x>")}}));
    QWidget parent;
    QWidget *field = m_factory->createDetailsWidget(person, &parent);
    QVERIFY(field);
    QLabel *label = field->findChild<QLabel *>(QStringLiteral("phoneNumberLabel"));
    QVERIFY(label);
    QTextDocument document;
    document.setHtml(label->text());
    // The characters come back literally only if they were escaped; otherwise the tags would
    // vanish in rendering.
    QCOMPARE(document.toPlainText(), QStringLiteral("<b>12</b>\"><img src=x>"));
    QVERIFY(!label->text().contains(QLatin1String("<img")));
    // The tool tip too: it would guess markup from the text itself.
    QVERIFY(Qt::mightBeRichText(label->toolTip()));
    document.setHtml(label->toolTip());
    QCOMPARE(document.toPlainText(), QStringLiteral("Call <b>12</b>\"><img src=x>"));
}

void PhoneFieldTest::shownInTheDetailsView()
{
    const QString withPhone =
        newContact({{QStringLiteral("name"), QStringLiteral("Pat")},
                    {QStringLiteral("phoneNumber"), QStringLiteral("+1 555 0100")}});
    const QString withoutPhone = newContact({{QStringLiteral("name"), QStringLiteral("Quinn")}});
    // The view is given pointers to both persons, so they are declared before it and destroyed
    // after it.
    Amity::PersonData first(withPhone);
    Amity::PersonData second(withoutPhone);

    Amity::PersonDetailsView view(nullptr);
    // Searches the view afresh on each call, so the QTRY macros below see rows appear and
    // disappear. The caption is the factory's label, "Phone", with a colon added.
    const auto captions = [&view] {
        QStringList texts;
        for (QLabel *label : view.findChildren<QLabel *>()) {
            if (label->text() == QLatin1String("Phone:")) {
                texts.append(label->text());
            }
        }
        return texts;
    };
    view.setPerson(&first);
    // The source completes its fetches later, so the row can only be expected once the event loop
    // has run.
    QTRY_COMPARE(captions().size(), 1);
    QVERIFY(view.findChild<QLabel *>(QStringLiteral("phoneNumberLabel")));

    view.setPerson(&second);
    // The previous rows go with a deferred deletion.
    QTRY_COMPARE(captions().size(), 0);
    QTRY_VERIFY(!view.findChild<QLabel *>(QStringLiteral("phoneNumberLabel")));
}

QTEST_MAIN(PhoneFieldTest)
#include "tst_phonefield.moc"
