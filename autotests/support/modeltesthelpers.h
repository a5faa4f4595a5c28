#ifndef AMITY_MODELTESTHELPERS_H
#define AMITY_MODELTESTHELPERS_H

// Helpers shared by the person-model tests: emptying the association store,
// describing a persons model's rows, and recording its change notifications.
// Header-only, without Q_OBJECT.

#include <amity/personmanager.h>
#include <amity/personsmodel.h>

#include <QAbstractItemModel>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

namespace AmityTest
{

// Dissolves every stored person and waits until this process has received the
// broadcasts, so that none of them reaches a model created afterwards.
// Returns false when the broadcasts did not all arrive.
inline bool clearStore()
{
    PersonManager *store = PersonManager::instance();
    // The highest identifier handed out goes too, so that every test function
    // numbers its persons from 1. Through the store's own connection, which
    // names the file whatever path the test gave the store.
    QSqlQuery(QSqlDatabase::database(QStringLiteral("amityPersonsManager"), false))
        .exec(QStringLiteral("DELETE FROM personCounter"));
    const QMultiHash<QString, QString> stored = store->allPersons();
    if (stored.isEmpty()) {
        return true;
    }
    QSignalSpy removed(store, &PersonManager::contactRemovedFromPerson);
    const QStringList personUris = stored.uniqueKeys();
    for (const QString &personUri : personUris) {
        store->unmergeContact(personUri);
    }
    for (int i = 0; i < 100 && removed.count() < stored.size(); ++i) {
        removed.wait(100);
    }
    return removed.count() == stored.size() && store->allPersons().isEmpty();
}

// Merges the contact URIs @p contactUris (no person URIs) into a new person
// and waits until the broadcasts have come back, so that they reach no model
// created afterwards. Returns the new person URI, or a null string.
inline QString mergeAndWait(const QStringList &contactUris)
{
    PersonManager *store = PersonManager::instance();
    QSignalSpy added(store, &PersonManager::contactAddedToPerson);
    const QString personUri = store->mergeContacts(contactUris);
    if (personUri.isEmpty()) {
        return QString();
    }
    for (int i = 0; i < 100 && added.count() < contactUris.size(); ++i) {
        added.wait(100);
    }
    return added.count() == contactUris.size() ? personUri : QString();
}

// Picture files that must never be read, made in @p folder, by what they are:
// a FIFO (reading blocks), a device (reading never ends), a folder, a sparse
// file larger than pictures may be, and a small file that is no image.
inline QList<QPair<QString, QUrl>> unusablePictures(const QString &folder)
{
    QList<QPair<QString, QUrl>> pictures;
    const QString fifo = folder + QLatin1String("/fifo.png");
    if (!QFile::exists(fifo) && ::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0) {
        qWarning("could not make a FIFO");
    }
    pictures.append({QStringLiteral("fifo"), QUrl::fromLocalFile(fifo)});
    pictures.append({QStringLiteral("device"), QUrl::fromLocalFile(QStringLiteral("/dev/zero"))});
    pictures.append({QStringLiteral("folder"), QUrl::fromLocalFile(folder)});
    QFile huge(folder + QLatin1String("/huge.png"));
    if (!huge.open(QIODevice::WriteOnly) || !huge.resize(21 * 1024 * 1024)) {
        qWarning("could not make a huge file");
    }
    pictures.append({QStringLiteral("huge file"), QUrl::fromLocalFile(huge.fileName())});
    QFile broken(folder + QLatin1String("/broken.png"));
    if (!broken.open(QIODevice::WriteOnly) || broken.write("\x89PNG not really") < 0) {
        qWarning("could not make a broken file");
    }
    pictures.append({QStringLiteral("no image"), QUrl::fromLocalFile(broken.fileName())});
    return pictures;
}

// The name of the contact (or merged person) at @p index.
inline QString nameAt(const QModelIndex &index)
{
    return index.data(Amity::PersonsModel::FormattedNameRole).toString();
}

// One entry per person row: "personUri: name1,name2" with the names of its
// contact rows in order.
inline QStringList describeRows(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex person = model.index(row, 0);
        QStringList names;
        for (int child = 0; child < model.rowCount(person); ++child) {
            names.append(nameAt(model.index(child, 0, person)));
        }
        rows.append(person.data(Amity::PersonsModel::PersonUriRole).toString() + QLatin1String(": ")
                    + names.join(QLatin1Char(',')));
    }
    return rows;
}

// Records a persons model's structural and change notifications as short
// strings, and checks that each begin notification is followed by its end
// before the next notification starts:
//   "-[2]"        top-level row 2 is removed
//   "+[3]"        top-level row 3 is inserted
//   "-P[0]"       child row 0 of person P is removed
//   "+P[1]"       child row 1 of person P is inserted
//   "~P"          the row of person P changed
//   "~P/name"     the contact row "name" of person P changed
class ModelSignalRecorder
{
public:
    explicit ModelSignalRecorder(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, &m_context,
                         [this](const QModelIndex &parent, int first, int last) {
                             begin(QLatin1Char('-'), parent, first, last);
                         });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &parent, int first, int last) {
                             end(QLatin1Char('-'), parent, first, last);
                         });
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, &m_context,
                         [this](const QModelIndex &parent, int first, int last) {
                             begin(QLatin1Char('+'), parent, first, last);
                         });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &parent, int first, int last) {
                             end(QLatin1Char('+'), parent, first, last);
                         });
        QObject::connect(
            model, &QAbstractItemModel::dataChanged, &m_context,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight,
                   const QVector<int> &roles) { changed(topLeft, bottomRight, roles); });
    }

    QStringList events() const
    {
        return m_events;
    }
    void clear()
    {
        m_events.clear();
    }
    // Empty when every notification was well-formed; otherwise what was wrong.
    QString protocolError() const
    {
        return m_protocolError;
    }

private:
    static QString personOf(const QModelIndex &index)
    {
        return index.data(Amity::PersonsModel::PersonUriRole).toString();
    }

    QString describe(QChar kind, const QModelIndex &parent, int first, int last) const
    {
        QString text = QString(kind) + (parent.isValid() ? personOf(parent) : QString())
            + QLatin1Char('[') + QString::number(first) + QLatin1Char(']');
        if (last != first) {
            text += QLatin1String("..") + QString::number(last);
        }
        return text;
    }

    void fail(const QString &why)
    {
        if (m_protocolError.isEmpty()) {
            m_protocolError = why;
        }
    }

    void begin(QChar kind, const QModelIndex &parent, int first, int last)
    {
        if (!m_pending.isEmpty()) {
            fail(QLatin1String("begin while ") + m_pending + QLatin1String(" is open"));
        }
        if (first != last) {
            fail(QLatin1String("more than one row at once"));
        }
        m_pending = describe(kind, parent, first, last);
        m_pendingParent = parent;
        m_events.append(m_pending);
    }

    void end(QChar kind, const QModelIndex &parent, int first, int last)
    {
        if (m_pending.isEmpty() || m_pending.at(0) != kind || parent != m_pendingParent
            || !m_pending.contains(QLatin1Char('[') + QString::number(first) + QLatin1Char(']'))
            || first != last) {
            fail(QLatin1String("unmatched end after ") + m_pending);
        }
        m_pending.clear();
        m_pendingParent = QPersistentModelIndex();
    }

    void changed(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                 const QVector<int> &roles)
    {
        if (!m_pending.isEmpty()) {
            fail(QLatin1String("dataChanged while ") + m_pending + QLatin1String(" is open"));
        }
        if (topLeft != bottomRight || !roles.isEmpty()) {
            fail(QLatin1String("dataChanged for more than one index or with roles"));
        }
        const QModelIndex parent = topLeft.parent();
        const QString what = parent.isValid()
            ? personOf(parent) + QLatin1Char('/') + nameAt(topLeft)
            : personOf(topLeft);
        m_events.append(QLatin1Char('~') + what);
    }

    QObject m_context;
    QStringList m_events;
    QString m_pending;
    QPersistentModelIndex m_pendingParent;
    QString m_protocolError;
};

} // namespace AmityTest

#endif
