/*
 * Reads a contact's whole card as text and hands a changed one back through the contact. The
 * constructor takes the text once, and check() compares the UID of new text with that copy.
 * write() runs check() first, so text that fails it does not reach the source. The copy is not
 * refreshed: after a write, text() still gives the old card.
 */
#include "cardeditor.h"

#include "command.h"

#include "messagefilter.h"

#include <vcard.h>
#include <vcardparser.h>

namespace AmityTool
{

namespace
{
// Ends the last line for the parser when the text does not; write() hands its text to the contact
// without this addition.
QByteArray cardData(const QString &text)
{
    QByteArray data = text.toUtf8();
    if (!data.endsWith('\n')) {
        data += "\r\n";
    }
    return data;
}
} // namespace

CardEditor::CardEditor(const Amity::AbstractContact::Ptr &contact)
    : m_contact(contact)
{
    // For a null contact or one that is not editable, m_text stays empty, which makes isValid()
    // false.
    if (m_contact && dynamic_cast<Amity::AbstractEditableContact *>(m_contact.data())) {
        m_text = m_contact->customProperty(Amity::AbstractContact::VCardProperty).toString();
    }
}

bool CardEditor::isValid() const
{
    return !m_text.isEmpty();
}

QString CardEditor::text() const
{
    return m_text;
}

QString CardEditor::uidOf(const QString &text)
{
    VCard card;
    QString error;
    return VCardParser::parseSingleCard(cardData(text), &card, &error) ? card.uid() : QString();
}

QString CardEditor::check(const QString &text) const
{
    VCard card;
    QString error;
    if (!VCardParser::parseSingleCard(cardData(text), &card, &error)) {
        return error;
    }
    const QString uid = uidOf(m_text);
    if (card.uid() != uid) {
        return uid.isEmpty() ? translate("the card had no UID; do not add one")
                             : translate("the UID must stay \"%1\"").arg(uid);
    }
    return QString();
}

bool CardEditor::write(const QString &text, QString *error) const
{
    *error = check(text);
    if (!error->isEmpty()) {
        return false;
    }
    auto *editable = dynamic_cast<Amity::AbstractEditableContact *>(m_contact.data());
    // The source's warning (a read-only book) is the reason, not a log line of its own.
    MessageFilter::SourceErrors sourceErrors;
    if (!editable || !editable->setCustomProperty(Amity::AbstractContact::VCardProperty, text)) {
        const QString reason = sourceErrors.reason();
        *error = reason.isEmpty() ? translate("the data source did not store the card") : reason;
        return false;
    }
    return true;
}

} // namespace AmityTool
