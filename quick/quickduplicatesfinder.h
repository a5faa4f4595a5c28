#ifndef AMITY_QUICKDUPLICATESFINDER_H
#define AMITY_QUICKDUPLICATESFINDER_H

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace Amity
{

class Job;

/**
 * The QML type DuplicatesFinder: searches a PersonsModel for likely
 * duplicates, from the event loop.
 *
 * Set model (and personUri to look only for that person's duplicates), call
 * start(); finished() follows with matches, a list of objects
 * { personUriA, personUriB, nameA, nameB, reasons } where reasons lists the
 * names of the match reasons ("NameMatch", ...). Merge a match with
 * PersonStore.merge([personUriA, personUriB]). start() while a search runs
 * does nothing and returns false, as does start() without a model.
 */
class QuickDuplicatesFinder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString personUri READ personUri WRITE setPersonUri NOTIFY personUriChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(QVariantList matches READ matches NOTIFY finished)
public:
    explicit QuickDuplicatesFinder(QObject *parent = nullptr);
    ~QuickDuplicatesFinder() override;

    QAbstractItemModel *model() const;
    void setModel(QAbstractItemModel *model);
    QString personUri() const;
    void setPersonUri(const QString &personUri);
    bool isRunning() const;
    QVariantList matches() const;

    /** Starts a search; false when one runs already or there is no model. */
    Q_INVOKABLE bool start();

Q_SIGNALS:
    void modelChanged();
    void personUriChanged();
    void runningChanged();
    /** The search has ended; matches holds its result. */
    void finished();

private:
    void onResult(Job *job);

    QPointer<QAbstractItemModel> m_model;
    QString m_personUri;
    QPointer<Job> m_job;
    QVariantList m_matches;
};

} // namespace Amity

#endif
