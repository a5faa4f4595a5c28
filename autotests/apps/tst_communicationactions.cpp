// The e-mail and phone action plug-in: which actions a person gets, what
// their URLs are, and that triggering them hands the URL to the desktop.

#include "fakecontactsource.h"

#include <amity/abstractpersonaction.h>
#include <amity/personactions.h>
#include <amity/persondata.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>
#include <amity/pluginfactory.h>
#include <amity/pluginmetadata.h>

#include <QAction>
#include <QDesktopServices>
#include <QMessageBox>
#include <QtTest>

// Stands in for the desktop's mail and phone programs: QDesktopServices calls open() by name, and
// the URLs are kept in the order they were opened.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url)
    {
        urls.append(url);
    }
};

// Loads the real plug-in once and feeds it people from a fake contact source. The tests share the
// plug-in, the source and the URL recorder, so contacts pile up over the run and the recorder has
// to be cleared before its content is compared.
class CommunicationActionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void actionsForPerson_data();
    void actionsForPerson();
    void actionTexts();
    void mergedPersonOffersEveryContactsAddresses();
    void foundThroughTheWidgetsLibrary();
    void noProgramIsSaid_data();
    void noProgramIsSaid();

private:
    Amity::PersonData *newPerson(const QVariantMap &properties);

    AmityTest::FakeContactSource *m_source = nullptr;
    Amity::AbstractPersonAction *m_plugin = nullptr;
    UrlRecorder m_recorder;
    // Numbers the contacts made by newPerson(), so that people of earlier tests and data rows
    // never share a URI with a new one.
    int m_contacts = 0;
};

void CommunicationActionsTest::initTestCase()
{
    // Has to come before the plug-in search below, so that the build's own plug-in directory is
    // among the places searched.
    QCoreApplication::addLibraryPath(QStringLiteral(AMITY_BUILD_PLUGINDIR));
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    m_source = new AmityTest::FakeContactSource(QStringLiteral("mem"),
                                                AmityTest::FakeContactSource::Fetch::CompleteLater);
    Amity::PersonPluginManager::addDataSource(QStringLiteral("mem"), m_source);

    const QVector<Amity::PluginMetaData> plugins = Amity::PluginMetaData::findPlugins(
        QStringLiteral("amity/actions"), [](const Amity::PluginMetaData &data) {
            return data.pluginId() == QLatin1String("communicationactions");
        });
    // Returns at once on a mismatch, which keeps constFirst() below from being called on an empty
    // list.
    QCOMPARE(plugins.size(), 1);
    const auto result =
        Amity::PluginFactory::instantiatePlugin<Amity::AbstractPersonAction>(plugins.constFirst());
    // A failure in initTestCase() makes Qt Test skip the test functions, so they can use m_plugin
    // without a null check.
    QVERIFY2(result, qPrintable(result.errorString));
    m_plugin = result.plugin;

    // From here on, triggered actions reach the recorder and start no real program.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("tel"), &m_recorder, "open");
}

void CommunicationActionsTest::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("tel"));
    delete m_plugin;
}

// Stores a new contact and opens it as a person, the first one being "mem:contact1". The test
// object is the parent, but callers hold the result in a unique_ptr and delete it earlier, which
// also detaches it from the parent.
Amity::PersonData *CommunicationActionsTest::newPerson(const QVariantMap &properties)
{
    const QString uri = QStringLiteral("mem:contact%1").arg(++m_contacts);
    m_source->insertContact(uri, properties);
    return new Amity::PersonData(uri, this);
}

void CommunicationActionsTest::actionsForPerson_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("urls");

    // Held as int because the column is a QList<int> and the test reads the action's type property
    // with toInt().
    const int email = Amity::SendEmailAction;
    const int call = Amity::AudioCallAction;

    // Mail actions come first, in list order, then calls. The number loses its spaces in the URL
    // but keeps the plus sign.
    QTest::newRow("addresses, then numbers")
        << QVariantMap{{QStringLiteral("all-email"),
                        QStringList{QStringLiteral("ann@example.org"),
                                    QStringLiteral("ann@work.example")}},
                       {QStringLiteral("all-phoneNumber"),
                        QStringList{QStringLiteral("+1 555 0100")}}}
        << QList<int>{email, email, call}
        << QStringList{QStringLiteral("mailto:ann@example.org"),
                       QStringLiteral("mailto:ann@work.example"), QStringLiteral("tel:+15550100")};
    // Only the single-value keys are set here, so the plug-in has to fall back on them. Brackets,
    // blanks and hyphens are dropped: "(030) 123-45" becomes 03012345, with its leading zero.
    QTest::newRow("preferred values without lists")
        << QVariantMap{{QStringLiteral("email"), QStringLiteral("solo@example.org")},
                       {QStringLiteral("phoneNumber"), QStringLiteral("(030) 123-45")}}
        << QList<int>{email, call}
        << QStringList{QStringLiteral("mailto:solo@example.org"), QStringLiteral("tel:03012345")};
    // Addresses are matched without regard to case and the first spelling is kept. Both numbers
    // reduce to +15550100, so they give one call.
    QTest::newRow("repeats in other spelling are one action")
        << QVariantMap{{QStringLiteral("all-email"),
                        QStringList{QStringLiteral("Bo@Example.org"),
                                    QStringLiteral("bo@example.org")}},
                       {QStringLiteral("all-phoneNumber"),
                        QStringList{QStringLiteral("+1 555 0100"), QStringLiteral("+1-555-0100")}}}
        << QList<int>{email, call}
        << QStringList{QStringLiteral("mailto:Bo@Example.org"), QStringLiteral("tel:+15550100")};
    // A card must not be able to add headers or attachments to the message.
    QTest::newRow("query in an address stays in the address")
        << QVariantMap{{QStringLiteral("all-email"),
                        QStringList{QStringLiteral("eve@example.org?attach=/etc/passwd&body=x")}}}
        << QList<int>{email}
        << QStringList{QStringLiteral("mailto:eve@example.org%3Fattach=/etc/passwd&body=x")};
    // A bare "#" would start the URL's fragment and cut the number short, so it becomes %23; "*"
    // needs no encoding.
    QTest::newRow("keypad signs are kept, encoded")
        << QVariantMap{{QStringLiteral("phoneNumber"), QStringLiteral("*31#0170 55")}}
        << QList<int>{call} << QStringList{QStringLiteral("tel:*31%23017055")};
    // An empty string, a text without "@" and plain blanks are no addresses, and neither phone
    // value holds a digit.
    QTest::newRow("unusable values give no action")
        << QVariantMap{{QStringLiteral("all-email"),
                        QStringList{QString(), QStringLiteral("not an address"),
                                    QStringLiteral("  ")}},
                       {QStringLiteral("all-phoneNumber"),
                        QStringList{QStringLiteral("n/a"), QStringLiteral("ext.")}}}
        << QList<int>{} << QStringList{};
    QTest::newRow("nothing to offer")
        << QVariantMap{{QStringLiteral("name"), QStringLiteral("Nobody")}} << QList<int>{}
        << QStringList{};
}

void CommunicationActionsTest::actionsForPerson()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QList<int>, types);
    QFETCH(QStringList, urls);

    std::unique_ptr<Amity::PersonData> person(newPerson(properties));
    QObject parent;
    const QList<QAction *> actions = m_plugin->actionsForPerson(*person, &parent);
    // The actions must not depend on the person object, which the caller deletes.
    person.reset();

    QList<int> actualTypes;
    QStringList actualUrls;
    for (QAction *action : actions) {
        // The actions belong to the parent that was passed in, so the local object deletes them
        // when the test function ends.
        QCOMPARE(action->parent(), &parent);
        actualTypes.append(action->property("actionType").toInt());
        // The encoded form is compared so that escapes such as %3F and %23 are part of the check.
        actualUrls.append(QString::fromUtf8(action->data().toUrl().toEncoded()));
    }
    QCOMPARE(actualTypes, types);
    QCOMPARE(actualUrls, urls);

    m_recorder.urls.clear();
    for (QAction *action : actions) {
        action->trigger();
    }
    QStringList opened;
    for (const QUrl &url : qAsConst(m_recorder.urls)) {
        opened.append(QString::fromUtf8(url.toEncoded()));
        // A "?" from an address must have stayed encoded; otherwise the mail program would read
        // what follows it as message fields.
        QVERIFY(!url.hasQuery());
    }
    QCOMPARE(opened, urls);
}

void CommunicationActionsTest::actionTexts()
{
    std::unique_ptr<Amity::PersonData> person(newPerson(
        {{QStringLiteral("all-email"), QStringList{QStringLiteral("r&d@example.org")}},
         {QStringLiteral("all-phoneNumber"), QStringList{QStringLiteral("+44 20 7946 0000")}}}));
    QObject parent;
    const QList<QAction *> actions = m_plugin->actionsForPerson(*person, &parent);
    QCOMPARE(actions.size(), 2);
    // "&" would otherwise turn the next letter into a mnemonic.
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Send e-mail to r&&d@example.org"));
    // The label shows the number as it was written, while the URL carries the stripped form.
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Call +44 20 7946 0000"));
    // The property must also convert to the enum type itself, not just to the int read in
    // actionsForPerson().
    QCOMPARE(actions.at(0)->property("actionType").value<Amity::ActionType>(),
             Amity::SendEmailAction);
}

void CommunicationActionsTest::mergedPersonOffersEveryContactsAddresses()
{
    // A person of two contacts answers "all-" keys with both contacts' lists.
    const QString first = QStringLiteral("mem:merged-a");
    // The URIs are chosen by hand because mergeContacts() needs the contacts' own URIs, which
    // newPerson() does not hand out separately.
    m_source->insertContact(
        first, {{QStringLiteral("all-email"), QStringList{QStringLiteral("one@example.org")}}});
    const QString second = QStringLiteral("mem:merged-b");
    m_source->insertContact(
        second,
        {{QStringLiteral("all-email"),
          QStringList{QStringLiteral("two@example.org"), QStringLiteral("one@example.org")}}});
    const QString personUri = Amity::mergeContacts({first, second});
    QVERIFY(!personUri.isEmpty());

    Amity::PersonData person(personUri);
    QObject parent;
    QStringList urls;
    for (QAction *action : m_plugin->actionsForPerson(person, &parent)) {
        urls.append(action->data().toUrl().toString());
    }
    QCOMPARE(urls,
             (QStringList{QStringLiteral("mailto:one@example.org"),
                          QStringLiteral("mailto:two@example.org")}));
}

void CommunicationActionsTest::foundThroughTheWidgetsLibrary()
{
    std::unique_ptr<Amity::PersonData> person(
        newPerson({{QStringLiteral("all-email"), QStringList{QStringLiteral("lib@example.org")}}}));
    QObject parent;
    const QList<QAction *> actions = Amity::actionsForPerson(person->personUri(), &parent);
    QStringList urls;
    for (QAction *action : actions) {
        urls.append(action->data().toUrl().toString());
    }
    // This path starts from the person's URI instead of the loaded plug-in object. It asks only
    // that the mail link is present, so further actions found by the library do no harm.
    QVERIFY2(urls.contains(QStringLiteral("mailto:lib@example.org")),
             qPrintable(urls.join(QLatin1Char(' '))));
}

void CommunicationActionsTest::noProgramIsSaid_data()
{
    // An index into the person's actions: 0 is the mail and 1 the call, since mail actions come
    // first.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("message");
    QTest::newRow("e-mail") << 0 << QStringLiteral("mailto")
                            << QStringLiteral("No program is set to send e-mail.");
    QTest::newRow("call") << 1 << QStringLiteral("tel")
                          << QStringLiteral("No program is set to make phone calls.");
}

void CommunicationActionsTest::noProgramIsSaid()
{
    QFETCH(int, action);
    QFETCH(QString, scheme);
    QFETCH(QString, message);
    std::unique_ptr<Amity::PersonData> person(newPerson(
        {{QStringLiteral("all-email"), QStringList{QStringLiteral("nobody@example.org")}},
         {QStringLiteral("all-phoneNumber"), QStringList{QStringLiteral("+44 20 7946 0001")}}}));
    // Passed as the actions' parent; the message box is later looked up among its children.
    QWidget window;
    window.show();
    const QList<QAction *> actions = m_plugin->actionsForPerson(*person, &window);
    QCOMPARE(actions.size(), 2);

    // No program of the desktop's, and none the application set: the
    // click is answered with a message instead of nothing.
    QDesktopServices::unsetUrlHandler(scheme);
    const QByteArray path = qgetenv("PATH");
    // With an empty search path, no helper program can be found by name to open the link.
    qputenv("PATH", QByteArray());
    actions.at(action)->trigger();
    // The path and the handler are put back before the first check on the outcome, because a
    // failing check returns at once and would leave later tests without them.
    qputenv("PATH", path);
    QDesktopServices::setUrlHandler(scheme, &m_recorder, "open");
    auto *box = window.findChild<QMessageBox *>(QStringLiteral("missingProgram"));
    QVERIFY(box);
    // Getting here at all shows that trigger() did not block on the box; the retry allows for it
    // being shown from the event loop.
    QTRY_VERIFY(box->isVisible());
    // Only the start is compared, so the box may say more after this sentence.
    QVERIFY2(box->text().startsWith(message), qPrintable(box->text()));
    box->accept();

    // With a program, the link goes to it and nothing is said.
    m_recorder.urls.clear();
    actions.at(action)->trigger();
    QCOMPARE(m_recorder.urls.size(), 1);
    QCOMPARE(m_recorder.urls.constFirst().scheme(), scheme);
    // Retried because the accepted box may be deleted only once the event loop runs. A new box
    // from the second click would keep this from passing.
    QTRY_VERIFY(!window.findChild<QMessageBox *>(QStringLiteral("missingProgram")));
}

QTEST_MAIN(CommunicationActionsTest)
#include "tst_communicationactions.moc"
