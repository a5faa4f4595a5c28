/*
 * Serves a folder of vCard files as a contact source that can be listed, added to and deleted
 * from. The constructor makes one folder object, and additions, deletions and the monitors created
 * here all work through it. A new card is built completely in memory and handed to the folder as
 * the last step, so input refused on the way never reaches the folder.
 */
#include "vcarddatasource.h"

#include "vcard.h"
#include "vcard_debug.h"
#include "vcardcontactsmonitor.h"
#include "vcardfields.h"
#include "vcardfolder.h"
#include "vcardparser.h"
#include "vcarduri.h"

#include <QStandardPaths>
#include <QUuid>

using Amity::AbstractContact;

VCardDataSource::VCardDataSource(QObject *parent, const QVariantList &args)
    : Amity::BasePersonsDataSourceV2(parent, args)
{
    // With no arguments value(0) is an invalid QVariant, which converts to an empty string, so a
    // missing path and an empty one both select the default folder.
    const QString folder = args.value(0).toString();
    m_folder.reset(new VCardFolder(folder.isEmpty() ? defaultFolderPath() : folder));
}

VCardDataSource::~VCardDataSource() = default;

QString VCardDataSource::dataSourceId() const
{
    return VCardUri::scheme();
}

QString VCardDataSource::folderPath() const
{
    return m_folder->path();
}

QString VCardDataSource::defaultFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/amity/vcards/");
}

Amity::AllContactsMonitor *VCardDataSource::createAllContactsMonitor()
{
    // The monitor keeps its own shared pointer, so the folder object lives on for it even if this
    // data source goes first.
    return new VCardContactsMonitor(m_folder);
}

namespace
{
const QString s_bookKey = QStringLiteral("book");

// A whole card given as text ("vcard"), as moving or copying a contact hands it over.
bool cardFromText(const QString &text, VCard *card)
{
    QByteArray data = text.toUtf8();
    if (!data.endsWith('\n')) {
        data += "\r\n";
    }
    QString error;
    if (!VCardParser::parseSingleCard(data, card, &error)) {
        qCWarning(VCARD_LOG) << "Not adding a contact from a card that does not parse:" << error;
        return false;
    }
    // A UID the card brings along is kept; only a card without one gets a new one.
    if (card->uid().isEmpty()) {
        card->appendProperty(VCardProperty(QStringLiteral("UID"),
                                           QUuid::createUuid().toString(QUuid::WithoutBraces)));
    }
    return true;
}
} // namespace

bool VCardDataSource::addContact(const QVariantMap &properties)
{
    // "book" is taken out of this copy so that neither the size check nor the loop over writable
    // keys below meets it.
    QVariantMap values = properties;
    // "book": the subfolder of the vCard folder that the new card goes to.
    const QString book = values.take(s_bookKey).toString();
    // Looks at the untouched argument to tell a missing "book", which is accepted, from one given
    // but empty.
    if (properties.contains(s_bookKey) && book.isEmpty()) {
        qCWarning(VCARD_LOG) << "Not adding a contact to an address book without a name";
        return false;
    }
    if (values.contains(AbstractContact::VCardProperty)) {
        // "vcard" with "book" leaves one entry here and passes; "vcard" with a name leaves two and
        // is refused.
        if (values.size() != 1) {
            qCWarning(VCARD_LOG)
                << "Not adding a contact given as a whole card and as properties at once";
            return false;
        }
        VCard card;
        return cardFromText(values.value(AbstractContact::VCardProperty).toString(), &card)
            && !m_folder->addCard(card, book).isEmpty();
    }

    VCard card(QStringLiteral("3.0"));
    card.appendProperty(
        VCardProperty(QStringLiteral("UID"), QUuid::createUuid().toString(QUuid::WithoutBraces)));

    // A blank name is replaced by the trimmed e-mail address, or else the phone number: a lone
    // number " 123 " yields the name "123".
    if (values.value(AbstractContact::NameProperty).toString().trimmed().isEmpty()) {
        QString name = values.value(AbstractContact::EmailProperty).toString().trimmed();
        if (name.isEmpty()) {
            name = values.value(AbstractContact::PhoneNumberProperty).toString().trimmed();
        }
        if (name.isEmpty()) {
            qCWarning(VCARD_LOG)
                << "Not adding a contact without a name, e-mail address or phone number";
            return false;
        }
        values.insert(AbstractContact::NameProperty, name);
    }
    const QStringList writable = VCardFields::writableKeys();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!writable.contains(it.key())) {
            qCWarning(VCARD_LOG) << "Not adding a contact with the property" << it.key()
                                 << ", which vCard files cannot store";
            return false;
        }
        // Failing midway is harmless, as the half-filled card is local and simply dropped.
        if (!VCardFields::write(&card, it.key(), it.value())) {
            qCWarning(VCARD_LOG) << "Not adding a contact: cannot store" << it.value() << "as"
                                 << it.key();
            return false;
        }
    }
    // Comes after the loop, once the name has been written to the card.
    VCardFields::addStructuredName(&card);
    return !m_folder->addCard(card, book).isEmpty();
}

bool VCardDataSource::deleteContact(const QString &contactUri)
{
    if (!m_folder->ensureExists()) {
        return false;
    }
    return m_folder->removeCard(contactUri);
}
