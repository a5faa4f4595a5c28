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
     * Offers @p books (folders below the address book folder, as relative
     * paths) for a new contact; the first choice is always the main folder.
     */
    void setBooks(const QStringList &books);
    /** The book chosen for a new contact; empty for the main folder. */
    QString book() const;
    /** Chooses @p book for a new contact; false when it is not offered. */
    bool setBook(const QString &book);

    /** The text of the field for @p key, as shown (list fields one value a line). */
    QString fieldText(const QString &key) const;
    /** Replaces the text of the field for @p key; false for an unknown key. */
    bool setFieldText(const QString &key, const QString &text);

    /** The last reason saving failed; empty when it did not. */
    QString errorText() const;

    /** The folders below the address book folder that a new contact can go to, as sorted relative
     * paths. */
    static QStringList availableBooks();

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
