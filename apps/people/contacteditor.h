#ifndef AMITY_CONTACTEDITOR_H
#define AMITY_CONTACTEDITOR_H

#include <QDialog>
#include <QVariantMap>

#include <memory>

namespace AmityPeople
{

class ContactEditorPrivate;

/**
 * The dialog that edits one contact or creates a new one, with the fields an
 * editable address book can store: name, e-mail addresses, phone numbers,
 * organization, title, nickname, birthday, web pages, groups and note.
 *
 * Editing writes only the fields that were changed, each through the
 * contact's own setter, so the address book keeps everything else of the
 * card. Creating hands the fields (and the chosen address book as "book")
 * to the data sources. When saving fails the dialog stays open with what
 * was typed and says why; nothing is lost.
 */
class ContactEditor : public QDialog
{
    Q_OBJECT
public:
    /** The fields of the editor, by the property key each one writes. */
    static const QStringList &fieldKeys();

    /** An editor for a new contact. */
    explicit ContactEditor(QWidget *parent = nullptr);
    ~ContactEditor() override;

    /**
     * Edits one of @p contactUris (the contacts of one person), the first
     * editable one at first; a person of several contacts gets a choice.
     * False (and nothing to edit) when none of them can be edited.
     */
    bool setContacts(const QStringList &contactUris);
    /** The contact being edited; empty for a new contact. */
    QString contactUri() const;

    /**
     * Offers @p books (folders of the address book folder) for a new
     * contact, with the default book chosen: defaultBook() when it is one of
     * them, else the first.
     */
    void setBooks(const QStringList &books);
    /** The book chosen for a new contact; empty only when no book is offered. */
    QString book() const;
    /** Chooses @p book for a new contact; false when it is not offered. */
    bool setBook(const QString &book);

    /** The text of the field for @p key, as shown (list fields one value a line). */
    QString fieldText(const QString &key) const;
    /** Replaces the text of the field for @p key; false for an unknown key. */
    bool setFieldText(const QString &key, const QString &text);

    /** The last reason saving failed; empty when it did not. */
    QString errorText() const;

    /**
     * The address books a new contact can go to: the folders of the address
     * book folder (its sub-folders belong to them), sorted, as "amity books"
     * lists them; "contacts", the book the first contact creates, when there
     * is none yet.
     */
    static QStringList availableBooks();
    /** The address book of the contact @p contactUri, as a person calls it ("personal"). */
    static QString bookOf(const QString &contactUri);
    /** The book the settings choose for new contacts; empty when they name none. */
    static QString defaultBook();
    /** Makes @p book the one chosen for new contacts; empty forgets the choice. */
    static void setDefaultBook(const QString &book);

public Q_SLOTS:
    /** Saves, and closes the dialog only when that worked. */
    void accept() override;

Q_SIGNALS:
    /** The contact @p contactUri was changed, or a new contact was created (@p contactUri empty).
     */
    void saved(const QString &contactUri);

private:
    bool save();
    void load();

    const std::unique_ptr<ContactEditorPrivate> d;
};

} // namespace AmityPeople

#endif
