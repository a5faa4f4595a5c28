/*
 * Registers one in-memory contact source and lets QML tests alter it while they run, so models
 * over it see contacts appear, change and go. Property and contact changes act directly on that
 * shared source, while merges and unmerges run in a separate helper process that works on the
 * database file. installContacts() has to come first, because the other contact methods use the
 * source it creates without checking for null.
 */
#include "quickfixture.h"

#include "fakecontactsource.h"

#include <amity/personpluginmanager.h>

#include <QAbstractItemModelTester>
#include <QDebug>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

namespace
{
// Null until installContacts() runs. It belongs to the file, not to an object, so every
// QuickFixture changes the same contacts.
AmityTest::FakeContactSource *source = nullptr;

QImage redPicture()
{
    QImage image(400, 200, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels; without the fill the picture would be random.
    image.fill(Qt::red);
    return image;
}
} // namespace

QuickFixture::QuickFixture(QObject *parent)
    : QObject(parent)
{
}

void QuickFixture::installContacts()
{
    using AmityTest::FakeContactSource;
    Amity::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    source = new FakeContactSource(QStringLiteral("fake"));
    source->insertContact(
        QStringLiteral("fake://alice"),
        {{QStringLiteral("name"), QStringLiteral("Alice Archer")},
         {QStringLiteral("email"), QStringLiteral("alice@example.org")},
         {QStringLiteral("all-email"),
          QStringList{QStringLiteral("alice@example.org"), QStringLiteral("aa@work.example")}},
         {QStringLiteral("phoneNumber"), QStringLiteral("+1 (555) 123-4567")},
         {QStringLiteral("all-phoneNumber"), QStringList{QStringLiteral("+1 (555) 123-4567")}},
         {QStringLiteral("picture"), redPicture()}});
    source->insertContact(
        QStringLiteral("fake://bob"),
        {{QStringLiteral("name"), QStringLiteral("Bob Baker")},
         {QStringLiteral("email"), QStringLiteral("bob@example.org")},
         {QStringLiteral("all-email"), QStringList{QStringLiteral("bob@example.org")}}});
    source->insertContact(
        QStringLiteral("fake://bob2"),
        {{QStringLiteral("name"), QStringLiteral("Bob Baker")},
         {QStringLiteral("email"), QStringLiteral("bbaker@example.net")},
         {QStringLiteral("all-email"), QStringList{QStringLiteral("bbaker@example.net")}}});
    source->insertContact(
        QStringLiteral("fake://carol"),
        {{QStringLiteral("name"), QStringLiteral("Carol Clark")},
         {QStringLiteral("phoneNumber"), QStringLiteral("030 9876")},
         {QStringLiteral("all-phoneNumber"), QStringList{QStringLiteral("030 9876")}}},
        FakeContactSource::Editable::Yes);
    // Registered only once the contacts are in, so whoever reads the registry finds all four from
    // the start.
    Amity::PersonPluginManager::setDataSourcePlugins({{source->dataSourceId(), source}});
}

bool QuickFixture::runStoreHelper(const QStringList &command)
{
    const QString database = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/amity/persondb");
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(AMITY_TEST_BINDIR "/amitystorehelper"),
                 QStringList{QStringLiteral("--db"), database} + command);
    // Blocks for up to 60 seconds without running this thread's event loop, so whatever the change
    // triggers through that loop is seen only after the call returns. A helper that cannot be
    // started also ends up here.
    if (!helper.waitForFinished(60000)) {
        qWarning() << "store helper did not finish" << helper.errorString();
        return false;
    }
    // The exit code means something only after a normal exit, so a crashed helper is ruled out
    // first.
    return helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
}

bool QuickFixture::mergeElsewhere(const QStringList &uris)
{
    return runStoreHelper(QStringList(QStringLiteral("merge")) + uris);
}

bool QuickFixture::unmergeElsewhere(const QString &uri)
{
    return runStoreHelper({QStringLiteral("unmerge"), uri});
}

void QuickFixture::setContactProperty(const QString &uri, const QString &key, const QVariant &value)
{
    source->setContactProperty(uri, key, value);
}

void QuickFixture::setBlueSquarePicture(const QString &uri, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    source->setContactProperty(uri, QStringLiteral("picture"), image);
}

void QuickFixture::addContact(const QString &uri, const QString &name)
{
    source->insertContact(uri, {{QStringLiteral("name"), name}});
}

void QuickFixture::removeContact(const QString &uri)
{
    source->removeContact(uri);
}

QString QuickFixture::avatarUri(const QString &text) const
{
    return QLatin1String("image://amity-avatar/") + QString::fromLatin1(text.toUtf8().toBase64());
}

QString QuickFixture::avatarUriOfHexBytes(const QString &hex) const
{
    // The bytes skip QString's UTF-8 encoder, which could not produce malformed sequences: "ff"
    // gives "/w==".
    return QLatin1String("image://amity-avatar/")
        + QString::fromLatin1(QByteArray::fromHex(hex.toLatin1()).toBase64());
}

void QuickFixture::checkModel(QAbstractItemModel *model)
{
    // The model is the tester's parent, so the tester lives exactly as long as the model. A
    // violation counts as a test failure and does not abort the program.
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 model);
}
