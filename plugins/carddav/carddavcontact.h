#ifndef AMITY_CARDDAVCONTACT_H
#define AMITY_CARDDAVCONTACT_H

#include "vcard.h"

#include <amity/abstractcontact.h>

#include <QByteArray>
#include <QPointer>
#include <QString>

class CardDavStore;

/**
 * A contact backed by one card of a CardDAV book's local copy.
 *
 * Reads parse the card's text (once, kept until the text changes). A change
 * is written to the local copy at once and queued there for the next sync;
 * the store then updates this object in place and reports it as changed.
 */
class CardDavContact : public Amity::AbstractEditableContact
{
public:
    CardDavContact(CardDavStore *store, const QString &contactUri, const QByteArray &text);
    ~CardDavContact() override;

    QVariant customProperty(const QString &key) const override;
    bool setCustomProperty(const QString &key, const QVariant &value) override;

    QString contactUri() const;
    QByteArray text() const;
    /** The parsed card; invalid when the text does not parse. */
    VCard card() const;
    void setText(const QByteArray &text);

private:
    QPointer<CardDavStore> m_store;
    QString m_contactUri;
    QByteArray m_text;
    mutable VCard m_card;
    mutable bool m_parsed = false;
};

#endif
