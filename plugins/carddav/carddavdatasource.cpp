/*
 * Connects the application's contact interface to the local copy: the constructor builds the store
 * on a cache file and registers an undo handler for the same file, and monitors read from that
 * store. New contacts are checked and assembled into a complete card in memory before the store
 * sees them, so input rejected here leaves nothing behind. Deletion passes through to the store
 * for URIs with this source's scheme.
 */
#include "carddavdatasource.h"

#include "carddav_debug.h"
#include "carddavcache.h"
#include "carddavcontactsmonitor.h"
#include "carddavhistory.h"
#include "carddavstore.h"
#include "vcard.h"
#include "vcardfields.h"
#include "vcardparser.h"

#include <amity/history.h>

#include <QUuid>

using Amity::AbstractContact;

CardDavDataSource::CardDavDataSource(QObject *parent, const QVariantList &args)
    : Amity::BasePersonsDataSourceV2(parent, args)
{
    const QString path = args.value(0).toString();
    m_store = new CardDavStore(path.isEmpty() ? CardDavCache::defaultPath() : path, this);
    m_history = std::make_unique<CardDavHistory>(m_store->cache()->path());
    Amity::History::addCardStore(m_history.get());
}

// m_history goes first and unregisters itself from Amity::History; the store, a QObject child, is
// deleted after it by the base class.
CardDavDataSource::~CardDavDataSource() = default;

QString CardDavDataSource::dataSourceId() const
{
    return CardDavStore::scheme();
}

CardDavStore *CardDavDataSource::store() const
{
    return m_store;
}

Amity::AllContactsMonitor *CardDavDataSource::createAllContactsMonitor()
{
    return new CardDavContactsMonitor(m_store);
}

bool CardDavDataSource::addContact(const QVariantMap &properties)
{
    QVariantMap values = properties;
    // Taken out first so that the book is neither counted beside a whole card nor written as a
    // card field.
    const QString book = values.take(QStringLiteral("book")).toString();
    if (values.contains(AbstractContact::VCardProperty)) {
        if (values.size() != 1) {
            qCWarning(CARDDAV_LOG)
                << "Not adding a contact given as a whole card and as properties at once";
            return false;
        }
        QByteArray data = values.value(AbstractContact::VCardProperty).toString().toUtf8();
        if (!data.endsWith('\n')) {
            data += "\r\n";
        }
        VCard card;
        QString error;
        if (!VCardParser::parseSingleCard(data, &card, &error)) {
            qCWarning(CARDDAV_LOG)
                << "Not adding a contact from a card that does not parse:" << error;
            return false;
        }
        return !m_store->addCard(card, book).isEmpty();
    }
    // A missing name is filled from the e-mail address, else the phone number: with only the phone
    // number " 123 " the card is named "123".
    if (values.value(AbstractContact::NameProperty).toString().trimmed().isEmpty()) {
        QString name = values.value(AbstractContact::EmailProperty).toString().trimmed();
        if (name.isEmpty()) {
            name = values.value(AbstractContact::PhoneNumberProperty).toString().trimmed();
        }
        if (name.isEmpty()) {
            qCWarning(CARDDAV_LOG)
                << "Not adding a contact without a name, e-mail address or phone number";
            return false;
        }
        values.insert(AbstractContact::NameProperty, name);
    }
    VCard card(QStringLiteral("3.0"));
    card.appendProperty(
        VCardProperty(QStringLiteral("UID"), QUuid::createUuid().toString(QUuid::WithoutBraces)));
    const QStringList writable = VCardFields::writableKeys();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // One key that cannot be written rejects the whole contact rather than dropping that
        // value.
        if (!writable.contains(it.key()) || !VCardFields::write(&card, it.key(), it.value())) {
            qCWarning(CARDDAV_LOG)
                << "Not adding a contact: cannot store" << it.value() << "as" << it.key();
            return false;
        }
    }
    // Comes after the loop, when the name has been written.
    VCardFields::addStructuredName(&card);
    return !m_store->addCard(card, book).isEmpty();
}

bool CardDavDataSource::deleteContact(const QString &contactUri)
{
    // The registry asks every source to delete a contact: another source's
    // contact is no bad input here, just none of ours.
    if (!contactUri.startsWith(dataSourceId() + QLatin1Char(':'))) {
        return false;
    }
    return m_store->deleteContact(contactUri);
}
