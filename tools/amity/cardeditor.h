#ifndef AMITY_CARDEDITOR_H
#define AMITY_CARDEDITOR_H

#include <amity/abstractcontact.h>

#include <QString>

namespace AmityTool
{

/**
 * The whole-card face of a vCard contact: its card as text (the "vcard"
 * property), checked before it is handed back.
 *
 * Writing goes through the contact, which replaces its card in its file as a
 * whole and keeps everything around it; this class makes sure that only text
 * that parses to exactly one card with the contact's UID is ever handed over,
 * and says what is wrong otherwise.
 */
class CardEditor
{
public:
    /** The editor of @p contact; isValid() is false unless it is an editable contact with a card.
     */
    explicit CardEditor(const Amity::AbstractContact::Ptr &contact);

    /** True for an editable contact that has a card text. */
    bool isValid() const;
    /** The card as its file holds it. */
    QString text() const;
    /** The problem of @p text as the contact's new card (with its line), or an empty string when it
     * is fine. */
    QString check(const QString &text) const;
    /** Checks @p text and writes it as the contact's card; false with @p error set when either
     * fails. */
    bool write(const QString &text, QString *error) const;
    /** The UID of @p text's card, or an empty string. */
    static QString uidOf(const QString &text);

private:
    Amity::AbstractContact::Ptr m_contact;
    QString m_text;
};

} // namespace AmityTool

#endif
