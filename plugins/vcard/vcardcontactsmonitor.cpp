#include "vcardcontactsmonitor.h"

#include "vcard_debug.h"
#include "vcardcontact.h"
#include "vcardfolderwatcher.h"
#include "vcardparser.h"
#include "vcarduri.h"

#include <QCoreApplication>

using Amity::AbstractContact;

namespace
{

QString parentOf(const QString &relativePath)
{
    const auto slash = relativePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relativePath.left(slash);
}

bool isOneShotProcess()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && application->property("amityOneShot").toBool();
}

} // namespace

VCardContactsMonitor::VCardContactsMonitor(const QSharedPointer<VCardFolder> &folder)
    : m_folder(folder)
{
    m_rescanTimer.setSingleShot(true);
    m_rescanTimer.setInterval(RescanDelay);
    connect(&m_rescanTimer, &QTimer::timeout, this, &VCardContactsMonitor::rescan);
    if (!isOneShotProcess()) {
        m_watcher = new VCardFolderWatcher(this);
        connect(m_watcher, &VCardFolderWatcher::changed, this, &VCardContactsMonitor::onFolderChanged);
    }
    connect(m_folder.data(), &VCardFolder::fileWritten, this, &VCardContactsMonitor::onFileWritten);
    m_folder->setKnownCardLookup([this](const QString &contactUri, VCard *card) {
        const AbstractContact::Ptr contact = m_contacts.value(contactUri);
        if (!contact) {
            return false;
        }
        *card = static_cast<VCardContact *>(contact.data())->card();
        return true;
    });
    // Local files load fast enough to be read at once: consumers such as the
    // persons model read contacts() right after taking the monitor.
    initialLoad();
}

VCardContactsMonitor::~VCardContactsMonitor()
{
    m_folder->setKnownCardLookup(nullptr);
}

QMap<QString, AbstractContact::Ptr> VCardContactsMonitor::contacts()
{
    return m_contacts;
}

void VCardContactsMonitor::initialLoad()
{
    if (!m_folder->ensureExists()) {
        emitInitialFetchComplete(false);
        return;
    }
    // The first scan reports nothing: it happens before anyone can listen.
    rescan();
    m_loaded = true;
    emitInitialFetchComplete(true);
}

void VCardContactsMonitor::scheduleRescan()
{
    m_rescanTimer.start();
}

void VCardContactsMonitor::onFolderChanged(const QString &directory, const QString &name, bool isDirectory)
{
    const QString root = m_folder->canonicalPath();
    QString relativeDirectory;
    if (directory != root) {
        if (!directory.startsWith(root + QLatin1Char('/'))) {
            return;
        }
        relativeDirectory = directory.mid(root.size() + 1);
    }
    const QString path = relativeDirectory.isEmpty() || name.isEmpty() ? name : relativeDirectory + QLatin1Char('/') + name;
    if (isDirectory) {
        // A folder appeared, went or was renamed: what is under it is read anew.
        m_dirtyTrees.insert(name.isEmpty() ? relativeDirectory : path);
    } else {
        m_dirtyFiles.insert(path);
        m_dirtyDirectories.insert(relativeDirectory);
    }
    scheduleRescan();
}

void VCardContactsMonitor::onFileWritten(const QString &relativePath, const QString &changedUri)
{
    if (!m_loaded) {
        return; // the folder could not be read at first; nothing to follow
    }
    const VCardFolder::Entry entry = m_folder->entry(relativePath);
    QSet<QString> reported;
    if (entry.relativePath.isEmpty()) {
        forgetFile(relativePath);
    } else {
        reported = reloadFile(entry);
    }
    // The contact that made the change already holds the new card, so the reload
    // found nothing to update for it; it is reported here instead.
    const AbstractContact::Ptr contact = m_contacts.value(changedUri);
    if (contact && !reported.contains(changedUri)) {
        Q_EMIT contactChanged(changedUri, contact);
    }
    m_dirtyFiles.remove(relativePath);
}

void VCardContactsMonitor::rescan()
{
    if (!m_loaded) {
        const QStringList directories = rescanDirectory(QString(), true);
        if (m_watcher) {
            m_watcher->setDirectories(directories);
        }
        m_dirtyFiles.clear();
        return;
    }
    const QSet<QString> trees = m_dirtyTrees;
    const QSet<QString> directories = m_dirtyDirectories;
    m_dirtyTrees.clear();
    m_dirtyDirectories.clear();
    // Whether @p directory lies in one of the trees, other than @p except.
    const auto coveredByTree = [&trees](const QString &directory, const QString &except) {
        for (const QString &tree : trees) {
            if (tree != except && (tree.isEmpty() || directory == tree || directory.startsWith(tree + QLatin1Char('/')))) {
                return true;
            }
        }
        return false;
    };
    for (const QString &tree : trees) {
        if (coveredByTree(tree, tree)) {
            continue; // rescanned with a folder above it
        }
        const QStringList scanned = rescanDirectory(tree, true);
        if (m_watcher) {
            for (const QString &directory : scanned) {
                m_watcher->addDirectory(directory);
            }
        }
    }
    for (const QString &directory : directories) {
        if (!coveredByTree(directory, QString(QChar(0)))) {
            rescanDirectory(directory, false);
        }
    }
    m_dirtyFiles.clear();
}

QStringList VCardContactsMonitor::rescanDirectory(const QString &relativeDirectory, bool recursive)
{
    QStringList directories;
    const QVector<VCardFolder::Entry> entries = m_folder->scanDirectory(relativeDirectory, recursive, &directories);
    QSet<QString> seen;
    for (const VCardFolder::Entry &entry : entries) {
        seen.insert(entry.relativePath);
        const auto state = m_files.constFind(entry.relativePath);
        const bool unchanged = state != m_files.constEnd() && state->size == entry.size
            && state->modified == entry.modified && !m_dirtyFiles.contains(entry.relativePath);
        if (!unchanged) {
            reloadFile(entry);
        }
    }
    const QString prefix = relativeDirectory.isEmpty() ? QString() : relativeDirectory + QLatin1Char('/');
    QStringList gone;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        const QString &path = it.key();
        const bool below = recursive ? path.startsWith(prefix) : parentOf(path) == relativeDirectory;
        if (below && !seen.contains(path)) {
            gone.append(path);
        }
    }
    for (const QString &path : qAsConst(gone)) {
        forgetFile(path);
    }
    return directories;
}

QSet<QString> VCardContactsMonitor::reloadFile(const VCardFolder::Entry &entry)
{
    QSet<QString> changed;
    QByteArray data;
    if (!m_folder->read(entry.relativePath, &data)) {
        forgetFile(entry.relativePath);
        return changed;
    }
    const QString fileName = m_folder->absolutePath(entry.relativePath);
    const VCardDocument document = VCardParser::parse(data);
    QStringList problems = document.errors();
    const QStringList keys = VCardUri::cardKeys(document, &problems);
    if (!problems.isEmpty()) {
        // One line per broken file, however many of its lines are broken.
        const auto count = problems.size();
        const QString summary = QStringLiteral("- skipping %1 broken %2 in %3; amity check %3 for details")
                                    .arg(count)
                                    .arg(count == 1 ? QStringLiteral("card") : QStringLiteral("cards"), entry.relativePath);
        qCWarning(VCARD_LOG) << "Skipping part of the vCard file" << fileName << ":" << problems.first()
                             << qUtf8Printable(summary);
    }

    FileState &state = m_files[entry.relativePath];
    const QStringList previousUris = state.contactUris;
    state.size = entry.size;
    state.modified = entry.modified;
    state.contactUris.clear();
    for (int i = 0; i < keys.size(); ++i) {
        if (keys.at(i).isEmpty()) {
            continue;
        }
        const QString uri = VCardUri::contactUri(entry.relativePath, keys.at(i));
        const VCard card = document.card(i);
        state.contactUris.append(uri);
        const auto existing = m_contacts.constFind(uri);
        if (existing == m_contacts.constEnd()) {
            const AbstractContact::Ptr contact(new VCardContact(m_folder, uri, card));
            m_contacts.insert(uri, contact);
            if (m_loaded) {
                Q_EMIT contactAdded(uri, contact);
            }
            continue;
        }
        auto *contact = static_cast<VCardContact *>(existing->data());
        if (contact->card().rawText() != card.rawText()) {
            contact->setCard(card);
            changed.insert(uri);
            if (m_loaded) {
                Q_EMIT contactChanged(uri, *existing);
            }
        }
    }
    const QSet<QString> currentUris(state.contactUris.cbegin(), state.contactUris.cend());
    for (const QString &uri : previousUris) {
        if (!currentUris.contains(uri)) {
            m_contacts.remove(uri);
            if (m_loaded) {
                Q_EMIT contactRemoved(uri);
            }
        }
    }
    return changed;
}

void VCardContactsMonitor::forgetFile(const QString &relativePath)
{
    const auto state = m_files.find(relativePath);
    if (state == m_files.end()) {
        return;
    }
    const QStringList uris = state->contactUris;
    m_files.erase(state);
    for (const QString &uri : uris) {
        m_contacts.remove(uri);
        if (m_loaded) {
            Q_EMIT contactRemoved(uri);
        }
    }
}
