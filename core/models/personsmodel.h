#ifndef AMITY_PERSONSMODEL_H
#define AMITY_PERSONSMODEL_H

#include <amity/amitycore_export.h>

#include <QAbstractItemModel>
#include <QString>

#include <memory>

namespace Amity
{

class PersonsModelPrivate;

/**
 * The item model of all persons.
 *
 * Every person is a top-level row; its contacts are the child rows of that
 * row. There is one column. The model fills itself in its constructor from
 * every registered data source and from the stored contact-to-person
 * associations: stored persons come first, then every contact that belongs to
 * no stored person as a person of its own, in contact-URI order. Afterwards it
 * follows the data sources and every merge and unmerge, in this process or any
 * other, appending new person rows at the end.
 *
 * modelInitialized() is emitted once, from the event loop, when every data
 * source has reported its first fetch.
 *
 * Threads: used on the thread it lives on, as every item model; the data sources'
 * contacts reach it there.
 */
class AMITYCORE_EXPORT PersonsModel : public QAbstractItemModel
{
    Q_OBJECT
    /** Whether every data source has reported its first fetch, see isInitialized(). */
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY modelInitialized)
public:
    /** The item-data roles of persons and contacts. */
    enum Role {
        FormattedNameRole = Qt::DisplayRole, ///< the "name" property
        PhotoRole = Qt::DecorationRole, ///< the picture, or the placeholder avatar; files as for
                                        ///< PersonData::photo()
        PersonUriRole = Qt::UserRole,   ///< the person URI, also on contact rows
        PersonVCardRole,   ///< the person's merged contact, or the contact (AbstractContact::Ptr)
        ContactsVCardRole, ///< the person's contacts (AbstractContact::List); empty on contact rows
        GroupsRole,        ///< the "all-groups" property
        PhoneNumberRole,   ///< the "phoneNumber" property
        PhotoImageProviderUri,           ///< "image://amity-avatar/" and the encoded person URI
        UserRole = Qt::UserRole + 0x1000 ///< first role free for users of the model
    };
    Q_ENUM(Role)

    /** Creates the model and fills it from every data source and the store at once. */
    explicit PersonsModel(QObject *parent = nullptr);
    ~PersonsModel() override;

    /** The person row @p row under the root, or the contact row @p row of the person @p parent. */
    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    /** The person row of a contact row; an invalid index for a person row. */
    QModelIndex parent(const QModelIndex &child) const override;
    /** The number of persons under the root, of contacts under a person, 0 under a contact. */
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    /** Always 1. */
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    /** The value of @p role (see Role) for a person or contact row; an invalid variant for other
     * roles and rows. */
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    /** The base class's names and "personUri", "personVCard", "contactsVCard", "phoneNumber",
     * "photoImageProviderUri". */
    QHash<int, QByteArray> roleNames() const override;

    /** The index of the person row of @p personUri, or an invalid index. */
    QModelIndex indexForPersonUri(const QString &personUri) const;

    /** data() of the top-level row @p row; an invalid variant when there is no such row. */
    Q_SCRIPTABLE Q_INVOKABLE QVariant get(int row, int role) const;

    /**
     * The property @p key of the contact at @p index, or for a person row the
     * person's merged value. An index that is no row of this model gives an
     * invalid variant and a warning.
     */
    QVariant contactCustomProperty(const QModelIndex &index, const QString &key) const;

    /** True once every data source has reported its first fetch. */
    bool isInitialized() const;

Q_SIGNALS:
    /** Every data source has reported its first fetch; @p success is false if any failed. */
    void modelInitialized(bool success);

private:
    Q_DISABLE_COPY(PersonsModel)
    Q_DECLARE_PRIVATE(PersonsModel)
    friend class PersonsModelPrivate;
    const std::unique_ptr<PersonsModelPrivate> d_ptr;
};

} // namespace Amity

#endif
