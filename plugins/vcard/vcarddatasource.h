#ifndef AMITY_VCARDDATASOURCE_H
#define AMITY_VCARDDATASOURCE_H

#include <amity/basepersonsdatasource.h>

#include <QSharedPointer>
#include <QString>
#include <QVariant>

class VCardFolder;

/**
 * The data source "vcard": every card of the .vcf files found recursively in
 * its folder, by default "amity/vcards" in the writable generic data location.
 *
 * The first element of the plug-in argument list, when it is a string, names
 * another folder; tests and tools use it to serve a folder of their own.
 */
class VCardDataSource : public Amity::BasePersonsDataSourceV2
{
    Q_OBJECT
public:
    VCardDataSource(QObject *parent, const QVariantList &args);
    ~VCardDataSource() override;

    QString dataSourceId() const override;
    /**
     * Writes a new card into a new file of the folder, with a fresh UID and the
     * given properties (the keys that contacts of this source can store).
     * Needs a "name", or else an "email" or "phoneNumber" to name the card by.
     * Instead of properties, "vcard" may give the whole card as text (exactly one
     * card; it keeps its UID, or gets one). "book" names the subfolder the card
     * goes to, created when missing. The card is written as a file of its own,
     * named after its UID.
     */
    bool addContact(const QVariantMap &properties) override;
    /** Removes the card; false for a URI that names no card of this folder. */
    bool deleteContact(const QString &contactUri) override;

    /** The folder this source serves. */
    QString folderPath() const;
    static QString defaultFolderPath();

protected:
    Amity::AllContactsMonitor *createAllContactsMonitor() override;

private:
    QSharedPointer<VCardFolder> m_folder;
};

#endif
