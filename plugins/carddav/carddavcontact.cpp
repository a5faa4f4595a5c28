/*
 * Serves one card's text as contact properties: reads go through a lazily parsed copy, while edits
 * are handed to the store, which calls setText() once they are written.
 */
#include "carddavcontact.h"

#include "carddavstore.h"
#include "vcardfields.h"
#include "vcardparser.h"

CardDavContact::CardDavContact(CardDavStore *store, const QString &contactUri,
                               const QByteArray &text)
    : m_store(store)
    , m_contactUri(contactUri)
    , m_text(text)
{
}

CardDavContact::~CardDavContact() = default;

QVariant CardDavContact::customProperty(const QString &key) const
{
    if (key == Amity::AbstractContact::VCardProperty) {
        return QString::fromUtf8(m_text);
    }
    return VCardFields::read(card(), key);
}

bool CardDavContact::setCustomProperty(const QString &key, const QVariant &value)
{
    return m_store && m_store->editContact(m_contactUri, key, value);
}

QString CardDavContact::contactUri() const
{
    return m_contactUri;
}

QByteArray CardDavContact::text() const
{
    return m_text;
}

VCard CardDavContact::card() const
{
    if (!m_parsed) {
        const VCardDocument document = VCardParser::parse(m_text);
        // Text that holds no card, or several, gives an invalid VCard; that result is kept too, so
        // such text is not parsed again on the next read.
        m_card = document.cardCount() == 1 ? document.card(0) : VCard();
        m_parsed = true;
    }
    return m_card;
}

void CardDavContact::setText(const QByteArray &text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    m_parsed = false;
    m_card = VCard();
}
