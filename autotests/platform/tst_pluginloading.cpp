/*
 * Follows a plug-in from its file to a working object: PluginMetaData::findPlugins() searches a
 * namespace directory below the library paths and returns records, and
 * PluginFactory::instantiatePlugin() turns a record into an object. Tests use the plug-ins built
 * for them, or copies in temporary directories where names and search order matter. The library
 * paths are shared by the whole process, so init() sets them again before each test. A refused
 * request yields a result without an object but with a reason and texts, and logs a warning that
 * the test has to announce beforehand.
 */
#include "plugins/testinterface.h"

#include <amity/basepersonsdatasource.h>
#include <amity/pluginfactory.h>
#include <amity/pluginmetadata.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Amity;

namespace
{
// Path relative to a library path. Discovery is asked for it and copyInto() builds it below
// temporary roots, so both must use this one value.
const QString testNamespace = QStringLiteral("amitytest/platform");

QString testPluginDir()
{
    return QStringLiteral(AMITY_TEST_PLUGINDIR) + QLatin1Char('/') + testNamespace;
}

// Discovery reports canonical paths.
QString pluginFile(const QString &baseName)
{
    // The canonical path of a file that does not exist is an empty string, so a misspelt base name
    // shows up as an empty entry.
    return QFileInfo(testPluginDir() + QLatin1Char('/') + baseName + QStringLiteral(".so"))
        .canonicalFilePath();
}

// Keeps the order of the records, so comparing two lists checks the sorting as well as the
// contents.
QStringList fileNames(const QVector<PluginMetaData> &plugins)
{
    QStringList names;
    for (const PluginMetaData &data : plugins) {
        names.append(data.fileName());
    }
    return names;
}

// Copies @p source into "<root>/<testNamespace>/<targetName>".
bool copyInto(const QString &root, const QString &source, const QString &targetName)
{
    const QString dir = root + QLatin1Char('/') + testNamespace;
    // mkpath() also succeeds for a directory that exists, so one root can take several files.
    // QFile::copy() does not overwrite: a target name used twice in one root returns false.
    return QDir().mkpath(dir) && QFile::copy(source, dir + QLatin1Char('/') + targetName);
}
} // namespace

class PluginLoadingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void findsOnlyAmityPlugins();
    void orderIsStableByFileName();
    void filterSelectsRecords();
    void unknownNamespaceIsEmpty();
    void readsMetaData();
    void rejectsFilesThatAreNoPlugins_data();
    void rejectsFilesThatAreNoPlugins();
    void firstDirectoryWins_data();
    void firstDirectoryWins();

    void instantiatesPlugin();
    void interfaceWithItsOwnMetaObject();
    void wrongClassYieldsNoObject();
    void invalidRecordYieldsNoObject();
};

void PluginLoadingTest::init()
{
    // Replaces the whole list, which keeps plug-ins installed elsewhere out of the results and
    // undoes the temporary paths set by other tests.
    QCoreApplication::setLibraryPaths({QStringLiteral(AMITY_TEST_PLUGINDIR)});
}

void PluginLoadingTest::findsOnlyAmityPlugins()
{
    const QVector<PluginMetaData> plugins = PluginMetaData::findPlugins(testNamespace);
    // In order of file name. The test interface and the wrong class belong here too, since
    // discovery goes by the interface id and not by the class of the object. The plain library and
    // the plug-in with another id lie in the same directory and must be missing.
    const QStringList expected{pluginFile(QStringLiteral("amitytest_gooddatasource")),
                               pluginFile(QStringLiteral("amitytest_testinterface")),
                               pluginFile(QStringLiteral("amitytest_wrongclass"))};
    QCOMPARE(fileNames(plugins), expected);
    for (const PluginMetaData &data : plugins) {
        QVERIFY(data.isValid());
    }
}

void PluginLoadingTest::orderIsStableByFileName()
{
    // Copies under names whose order differs from the order they were written in.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString good = pluginFile(QStringLiteral("amitytest_gooddatasource"));
    for (const QString &name :
         {QStringLiteral("c.so"), QStringLiteral("a.so"), QStringLiteral("b.so")}) {
        QVERIFY(copyInto(root.path(), good, name));
    }
    // Only the copies can be found now. All three carry the id "good" and all are expected, so
    // records with equal ids but different file names are not merged.
    QCoreApplication::setLibraryPaths({root.path()});

    const QStringList first = fileNames(PluginMetaData::findPlugins(testNamespace));
    // The temporary path may lead through a symbolic link, while the reported names are canonical,
    // so the root is resolved before comparing.
    const QString dir = QFileInfo(root.path()).canonicalFilePath() + QLatin1Char('/')
        + testNamespace + QLatin1Char('/');
    QCOMPARE(first,
             QStringList({dir + QStringLiteral("a.so"), dir + QStringLiteral("b.so"),
                          dir + QStringLiteral("c.so")}));
    // A second search must give the same order, not just the same files.
    QCOMPARE(fileNames(PluginMetaData::findPlugins(testNamespace)), first);
}

void PluginLoadingTest::filterSelectsRecords()
{
    const QVector<PluginMetaData> plugins =
        PluginMetaData::findPlugins(testNamespace, [](const PluginMetaData &data) {
            // The filter sees the metadata already read, so it can choose by id: "wrongclass"
            // here, while the file is called "amitytest_wrongclass.so".
            return data.pluginId() == QLatin1String("wrongclass");
        });
    QCOMPARE(fileNames(plugins), QStringList{pluginFile(QStringLiteral("amitytest_wrongclass"))});
}

void PluginLoadingTest::unknownNamespaceIsEmpty()
{
    // A namespace without a directory gives an empty list.
    QVERIFY(PluginMetaData::findPlugins(QStringLiteral("amitytest/nothing-here")).isEmpty());
}

void PluginLoadingTest::readsMetaData()
{
    // A record can be made straight from a path, without discovery.
    const PluginMetaData data(pluginFile(QStringLiteral("amitytest_gooddatasource")));
    QVERIFY(data.isValid());
    QCOMPARE(data.pluginId(), QStringLiteral("good"));
    QCOMPARE(data.name(), QStringLiteral("Good test data source"));
    // rawData() is the plug-in's own JSON object with "Plugin" at its top level, without the outer
    // object that Qt's plug-in loader wraps around it.
    QCOMPARE(data.rawData()
                 .value(QLatin1String("Plugin"))
                 .toObject()
                 .value(QLatin1String("Id"))
                 .toString(),
             QStringLiteral("good"));

    const PluginMetaData copy = data;
    QCOMPARE(copy, data);
    QVERIFY(copy != PluginMetaData());
}

void PluginLoadingTest::rejectsFilesThatAreNoPlugins_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain shared library") << pluginFile(QStringLiteral("amitytest_notaplugin"));
    QTest::newRow("plug-in of another interface")
        << pluginFile(QStringLiteral("amitytest_otherinterface"));
    // Built by hand because pluginFile() would return an empty string for a missing file, and the
    // row would then test an empty name.
    QTest::newRow("missing file") << testPluginDir() + QStringLiteral("/does-not-exist.so");
    QTest::newRow("source file") << QStringLiteral(AMITY_TEST_SOURCEDIR
                                                   "/plugins/gooddatasource.cpp");
}

void PluginLoadingTest::rejectsFilesThatAreNoPlugins()
{
    QFETCH(QString, fileName);
    const PluginMetaData data(fileName);
    QVERIFY(!data.isValid());
    // An invalid record still keeps the absolute path. invalidRecordYieldsNoObject() relies on
    // this to find the file named in the error.
    QCOMPARE(data.fileName(), QFileInfo(fileName).absoluteFilePath());
    QVERIFY(data.rawData().isEmpty());
    QVERIFY(!PluginMetaData().isValid());
}

void PluginLoadingTest::firstDirectoryWins_data()
{
    QTest::addColumn<bool>("firstDirFirst");
    QTest::newRow("first, second") << true;
    QTest::newRow("second, first") << false;
}

// The files stay the same in both rows and only the search order changes, so only the origin of
// "shared.so" may differ.
void PluginLoadingTest::firstDirectoryWins()
{
    QFETCH(bool, firstDirFirst);
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    const QString good = pluginFile(QStringLiteral("amitytest_gooddatasource"));
    const QString wrong = pluginFile(QStringLiteral("amitytest_wrongclass"));
    // "shared.so" is in both directories with different plug-ins; the others in one each.
    QVERIFY(copyInto(first.path(), good, QStringLiteral("shared.so")));
    // The names run against the directories: with the first directory searched first, a list
    // ordered by directory would put this file ahead of "a-second-only.so", and the comparison
    // below would fail.
    QVERIFY(copyInto(first.path(), good, QStringLiteral("z-first-only.so")));
    QVERIFY(copyInto(second.path(), wrong, QStringLiteral("shared.so")));
    QVERIFY(copyInto(second.path(), wrong, QStringLiteral("a-second-only.so")));
    // Files that are no plug-ins are never listed and shadow nothing.
    const QString junk = pluginFile(QStringLiteral("amitytest_notaplugin"));
    QVERIFY(copyInto(second.path(), junk, QStringLiteral("m-junk.so")));
    QVERIFY(copyInto(first.path(), junk, QStringLiteral("n-shadowed.so")));
    QVERIFY(copyInto(second.path(), junk, QStringLiteral("n-shadowed.so")));
    // The junk file comes first in one of the rows and must not hide the real plug-in of the same
    // name in the second directory.
    QVERIFY(copyInto(first.path(), junk, QStringLiteral("p-real-in-second.so")));
    QVERIFY(copyInto(second.path(), good, QStringLiteral("p-real-in-second.so")));
    // A real plug-in under a name without a library suffix: it must not be listed, whatever its
    // contents.
    QVERIFY(copyInto(first.path(), good, QStringLiteral("readme.txt")));

    const QString firstDir = QFileInfo(first.path()).canonicalFilePath() + QLatin1Char('/')
        + testNamespace + QLatin1Char('/');
    const QString secondDir = QFileInfo(second.path()).canonicalFilePath() + QLatin1Char('/')
        + testNamespace + QLatin1Char('/');
    const QString winner = firstDirFirst ? firstDir : secondDir;
    QCoreApplication::setLibraryPaths(firstDirFirst ? QStringList{first.path(), second.path()}
                                                    : QStringList{second.path(), first.path()});

    const QVector<PluginMetaData> plugins = PluginMetaData::findPlugins(testNamespace);
    // Sorted by bare file name across both directories: a, p, s, z. Of the eight distinct entries
    // tried only these four names remain, and "shared.so" appears once.
    QCOMPARE(fileNames(plugins),
             QStringList({secondDir + QStringLiteral("a-second-only.so"),
                          secondDir + QStringLiteral("p-real-in-second.so"),
                          winner + QStringLiteral("shared.so"),
                          firstDir + QStringLiteral("z-first-only.so")}));
    // Index 2 is "shared.so". Its id shows that the metadata, too, was read from the winning
    // directory and not just the path.
    QCOMPARE(plugins.at(2).pluginId(),
             firstDirFirst ? QStringLiteral("good") : QStringLiteral("wrongclass"));
}

void PluginLoadingTest::instantiatesPlugin()
{
    const PluginMetaData data(pluginFile(QStringLiteral("amitytest_gooddatasource")));
    QObject parent;
    // A string and a number, to show that the values reach the constructor with their types.
    // GoodDataSource stores them in its "arguments" property, which is read back below.
    const QVariantList args{QStringLiteral("one"), 2};
    const auto result =
        PluginFactory::instantiatePlugin<BasePersonsDataSource>(data, &parent, args);
    QVERIFY(result);
    QVERIFY(result.errorText.isEmpty());
    QVERIFY(result.errorString.isEmpty());
    QCOMPARE(result.errorReason, PluginFactory::NoError);
    QCOMPARE(result.plugin->parent(), &parent);
    QCOMPARE(result.plugin->dataSourceId(), QStringLiteral("good"));
    QCOMPARE(result.plugin->property("arguments").toList(), args);

    // Every request creates a new object; without a parent the caller owns it.
    const auto second = PluginFactory::instantiatePlugin<BasePersonsDataSource>(data);
    QVERIFY(second);
    QVERIFY(second.plugin != result.plugin);
    QCOMPARE(second.plugin->parent(), nullptr);
    // This object has no parent and must be deleted here. The other two are children of the local
    // parent and go with it.
    delete second.plugin;

    // A base class of the object works as well.
    const auto asObject = PluginFactory::instantiatePlugin<QObject>(data, &parent);
    QVERIFY(asObject);
    // Asking for a plain QObject does not change what is created: the object is still a data
    // source.
    QVERIFY(asObject.plugin->inherits("Amity::BasePersonsDataSource"));
}

void PluginLoadingTest::interfaceWithItsOwnMetaObject()
{
    // The plug-in's object derives from its own copy of TestInterface's
    // meta-object; the class name still identifies it.
    const PluginMetaData data(pluginFile(QStringLiteral("amitytest_testinterface")));
    const auto result = PluginFactory::instantiatePlugin<TestInterface>(data);
    QVERIFY2(result, qPrintable(result.errorString));
    // Guards the premise of the test. If both sides shared one meta-object, a plain pointer
    // comparison would succeed and the match by class name would go untested.
    QVERIFY(result.plugin->metaObject()->superClass() != &TestInterface::staticMetaObject);
    QCOMPARE(result.plugin->greeting(), QStringLiteral("hello from the plug-in"));
    delete result.plugin;

    QObject parent;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("TestInterface")));
    // The match by name must still refuse a class that does not derive from TestInterface, and
    // must leave nothing behind in the parent.
    const auto wrong = PluginFactory::instantiatePlugin<TestInterface>(
        PluginMetaData(pluginFile(QStringLiteral("amitytest_gooddatasource"))), &parent);
    QVERIFY(!wrong);
    QVERIFY(parent.children().isEmpty());
}

void PluginLoadingTest::wrongClassYieldsNoObject()
{
    const QString file = pluginFile(QStringLiteral("amitytest_wrongclass"));
    const PluginMetaData data(file);
    // The metadata is sound, so the record is valid. The wrong class only shows once the object
    // exists, which is why the reason below is CouldNotCreateInstance and not InvalidPlugin.
    QVERIFY(data.isValid());
    QObject parent;
    // The warning must name the wanted class first and then the file. The path is escaped because
    // its dots would otherwise match any character.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("Amity::BasePersonsDataSource.*")
                                            + QRegularExpression::escape(file)));
    const auto result = PluginFactory::instantiatePlugin<BasePersonsDataSource>(data, &parent);
    QVERIFY(!result);
    QCOMPARE(result.plugin, nullptr);
    QCOMPARE(result.errorReason, PluginFactory::CouldNotCreateInstance);
    // Both texts must name the class and the file, so either is enough to find the cause.
    for (const QString &text : {result.errorText, result.errorString}) {
        QVERIFY2(text.contains(QLatin1String("Amity::BasePersonsDataSource")), qPrintable(text));
        QVERIFY2(text.contains(file), qPrintable(text));
    }
    // The object of the wrong class was destroyed, not left with the parent.
    QVERIFY(parent.children().isEmpty());
}

void PluginLoadingTest::invalidRecordYieldsNoObject()
{
    const PluginMetaData data(pluginFile(QStringLiteral("amitytest_notaplugin")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("amitytest_notaplugin")));
    const auto result = PluginFactory::instantiatePlugin<BasePersonsDataSource>(data);
    QVERIFY(!result);
    // An invalid record has its own reason, which lets a caller tell a bad file from an object of
    // the wrong class.
    QCOMPARE(result.errorReason, PluginFactory::InvalidPlugin);
    QVERIFY(!result.errorText.isEmpty());
    QVERIFY(result.errorString.contains(data.fileName()));
}

QTEST_GUILESS_MAIN(PluginLoadingTest)

#include "tst_pluginloading.moc"
