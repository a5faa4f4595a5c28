/*
 * Shows one contact as a form and writes it back, with the s_fieldInfos table deciding which
 * fields there are, how they look and how their text is converted. An empty contactUri means a new
 * contact, for which setBooks() fills the choice of address book; setContacts() switches to
 * editing existing ones. load() fills the fields and remembers each text, and save() checks all
 * fields, then either adds a contact or writes only the fields whose text differs from the
 * remembered one. accept() closes the dialog only if save() succeeded.
 */
#include "contacteditor.h"

#include <amity/abstractcontact.h>
#include <amity/basepersonsdatasource.h>
#include <amity/contactmonitor.h>
#include <amity/personpluginmanager.h>
#include <amity/translation.h>

#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace AmityPeople
{

namespace
{

// The kind picks a field's widget and both conversions, textFor() and valueFor(). A new kind needs
// a case in each of them, and the two should undo each other.
enum class Kind {
    Line,  // one value
    Lines, // a list, one value a line
    Words, // a list, separated by commas
    Text,  // one value of several lines
    Date,  // a date, written as yyyy-MM-dd
};

// The key is both the property name used with the contact and the way a field is looked up here.
// The label is the untranslated text, translated where it is shown.
struct FieldInfo
{
    const char *key;
    const char *label;
    Kind kind;
};

// The book of the first contact, when the address book folder has none yet.
const QString s_firstBook = QStringLiteral("contacts");

// The order is the order of the form's rows, and an added entry gets its widget, loading and
// saving without further code. The birthday is the only Date entry, and save() names it in its
// message for a bad date.
const FieldInfo s_fieldInfos[] = {
    {"name", AMITY_TRANSLATABLE("@label:textbox contact field", "Name"), Kind::Line},
    {"all-email", AMITY_TRANSLATABLE("@label:textbox contact field", "E-mail"), Kind::Lines},
    {"all-phoneNumber", AMITY_TRANSLATABLE("@label:textbox contact field", "Phone"), Kind::Lines},
    {"organization", AMITY_TRANSLATABLE("@label:textbox contact field", "Organization"),
     Kind::Line},
    {"title", AMITY_TRANSLATABLE("@label:textbox contact field", "Title"), Kind::Line},
    {"nickname", AMITY_TRANSLATABLE("@label:textbox contact field", "Nickname"), Kind::Line},
    {"birthday", AMITY_TRANSLATABLE("@label:textbox contact field", "Birthday"), Kind::Date},
    {"all-url", AMITY_TRANSLATABLE("@label:textbox contact field", "Web"), Kind::Lines},
    {"all-groups", AMITY_TRANSLATABLE("@label:textbox contact field", "Groups"), Kind::Words},
    {"note", AMITY_TRANSLATABLE("@label:textbox contact field", "Note"), Kind::Text},
};

// Turns a list or a single value into trimmed strings without blank ones. An invalid variant gives
// an empty list, which load() uses to tell that a property is missing.
QStringList listOf(const QVariant &value)
{
    QStringList list;
    if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList) {
        for (const QVariant &element : value.toList()) {
            list.append(element.toString().trimmed());
        }
    } else {
        list.append(value.toString().trimmed());
    }
    // A null QString equals an empty one, so this takes out each element that was blank after
    // trimming.
    list.removeAll(QString());
    return list;
}

// Blank parts are dropped: "friends, , work" split at commas gives "friends" and "work".
QStringList split(const QString &text, QChar separator)
{
    QStringList list;
    for (const QString &part : text.split(separator)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) {
            list.append(trimmed);
        }
    }
    return list;
}

// The text a field shows for a stored value.
QString textFor(Kind kind, const QVariant &value)
{
    switch (kind) {
    case Kind::Lines:
        return listOf(value).join(QLatin1Char('\n'));
    case Kind::Words:
        return listOf(value).join(QStringLiteral(", "));
    case Kind::Date: {
        const QDate date =
            value.userType() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        // A birthday that cannot be read as a date is shown as it is stored. The user sees it
        // instead of an empty field, and save() leaves it alone as long as its text is not
        // changed.
        return date.isValid() ? date.toString(Qt::ISODate) : value.toString().trimmed();
    }
    case Kind::Text:
        return value.toString().trimmed();
    case Kind::Line:
        break;
    }
    return value.toString().trimmed();
}

// The value to store for a field's text; invalid when the text is not one.
QVariant valueFor(Kind kind, const QString &text)
{
    // The result for a list kind is a string list even if there is only one value or none, so an
    // emptied field is written as an empty list.
    switch (kind) {
    case Kind::Lines:
        return split(text, QLatin1Char('\n'));
    case Kind::Words:
        return split(text, QLatin1Char(','));
    case Kind::Date: {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty()) {
            // An empty date is a valid variant holding an empty string, which clears the birthday.
            // Only text that is no date, such as 23.4.1990, gives an invalid variant.
            return QString();
        }
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    case Kind::Text:
    case Kind::Line:
        break;
    }
    return text.trimmed();
}

// The contact itself, from its data source: a contact of a merged person is
// edited on its own, not through the person.
Amity::AbstractContact::Ptr contactFor(const QString &contactUri)
{
    // The URI's scheme names the data source, so "vcard:/personal/contacts.vcf#uid" goes to the
    // source for "vcard". A scheme without a source gives a null contact, which load() and
    // editable() accept.
    Amity::BasePersonsDataSource *source =
        Amity::PersonPluginManager::dataSource(QUrl(contactUri, QUrl::TolerantMode).scheme());
    if (!source) {
        return {};
    }
    return source->contactMonitor(contactUri)->contact();
}

// Null for a null contact and for one that cannot be edited. The result points into the contact
// that the Ptr holds, so the caller keeps the Ptr while using it, as save() does with held.
Amity::AbstractEditableContact *editable(const Amity::AbstractContact::Ptr &contact)
{
    return dynamic_cast<Amity::AbstractEditableContact *>(contact.data());
}

bool isEmptyValue(const QVariant &value)
{
    // A list needs its own test: QVariant turns a list of two strings into an empty string, so two
    // phone numbers would otherwise count as no value.
    return value.userType() == QMetaType::QStringList ? value.toStringList().isEmpty()
                                                      : value.toString().isEmpty();
}

} // namespace

class ContactEditorPrivate
{
public:
    // One row of the form. Exactly one of line and text is set, by the constructor, and the
    // accessors rely on that.
    struct Editor
    {
        const FieldInfo *info = nullptr;
        QLineEdit *line = nullptr;
        QPlainTextEdit *text = nullptr;
        // The text as last loaded or stored; save() takes a field as changed when its text differs
        // from this.
        QString loaded;

        QString currentText() const
        {
            return line ? line->text() : text->toPlainText();
        }
        void setText(const QString &value) const
        {
            if (line) {
                line->setText(value);
            } else {
                text->setPlainText(value);
            }
        }
    };

    // Null for an unknown key. The pointer leads into editors, which is filled in the constructor
    // and not resized after it, so it stays valid.
    const Editor *editor(const QString &key) const
    {
        for (const Editor &editor : editors) {
            if (QLatin1String(editor.info->key) == key) {
                return &editor;
            }
        }
        return nullptr;
    }
    // An empty text clears the message and hides its label, so the form gives it no room.
    void showError(const QString &text)
    {
        errorText = text;
        error->setText(text);
        error->setVisible(!text.isEmpty());
    }

    QVector<Editor> editors;
    QStringList editableContacts;
    QComboBox *contactChoice = nullptr;
    QLabel *contactChoiceLabel = nullptr;
    QComboBox *bookChoice = nullptr;
    QLabel *bookChoiceLabel = nullptr;
    QLabel *error = nullptr;
    // Empty for a new contact; load() and save() go by this alone, not by the window title or the
    // visible widgets.
    QString contactUri;
    QString errorText;
};

const QStringList &ContactEditor::fieldKeys()
{
    // Built on the first call and kept, so the returned reference stays valid; the keys are in the
    // order of the table.
    static const QStringList keys = [] {
        QStringList list;
        for (const FieldInfo &info : s_fieldInfos) {
            list.append(QString::fromLatin1(info.key));
        }
        return list;
    }();
    return keys;
}

ContactEditor::ContactEditor(QWidget *parent)
    : QDialog(parent)
    , d(std::make_unique<ContactEditorPrivate>())
{
    setWindowTitle(Amity::translateWithContext("@title:window", "New Contact"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    d->contactChoice = new QComboBox(this);
    d->contactChoice->setObjectName(QStringLiteral("contactChoice"));
    d->contactChoiceLabel =
        new QLabel(Amity::translateWithContext("@label:listbox", "Contact:"), this);
    form->addRow(d->contactChoiceLabel, d->contactChoice);
    d->contactChoiceLabel->hide();
    d->contactChoice->hide();
    // The activated signal comes only from a choice by the user, so filling the box in
    // setContacts() does not load a contact for each added item. A choice replaces the texts of
    // all fields.
    connect(d->contactChoice, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        d->contactUri = d->contactChoice->itemData(index).toString();
        load();
    });

    d->bookChoice = new QComboBox(this);
    d->bookChoice->setObjectName(QStringLiteral("bookChoice"));
    d->bookChoiceLabel =
        new QLabel(Amity::translateWithContext("@label:listbox", "Address book:"), this);
    form->addRow(d->bookChoiceLabel, d->bookChoice);

    for (const FieldInfo &info : s_fieldInfos) {
        ContactEditorPrivate::Editor editor;
        // The table is static, so this pointer stays valid for the life of the dialog.
        editor.info = &info;
        QWidget *widget = nullptr;
        if (info.kind == Kind::Lines || info.kind == Kind::Text) {
            editor.text = new QPlainTextEdit(this);
            // Tab goes on to the next field, as it does in the one-line fields, instead of
            // entering a tab character.
            editor.text->setTabChangesFocus(true);
            const int lines = info.kind == Kind::Text ? 4 : 2;
            // The height of the text lines plus the frame and margin above and below. With a line
            // spacing of 17, a frame of 1 and a margin of 4, two lines take 34 + 2 * 5 = 44
            // pixels, and the four of a note 78.
            editor.text->setFixedHeight(
                editor.text->fontMetrics().lineSpacing() * lines
                + 2 * (editor.text->frameWidth() + int(editor.text->document()->documentMargin())));
            widget = editor.text;
        } else {
            editor.line = new QLineEdit(this);
            if (info.kind == Kind::Date) {
                editor.line->setPlaceholderText(
                    Amity::translateWithContext("@info:placeholder date format", "YYYY-MM-DD"));
            } else if (info.kind == Kind::Words) {
                editor.line->setPlaceholderText(
                    Amity::translateWithContext("@info:placeholder", "Separated by commas"));
            }
            widget = editor.line;
        }
        // Gives names such as "field-all-email", by which a widget can be found from its key.
        widget->setObjectName(QStringLiteral("field-") + QString::fromLatin1(info.key));
        form->addRow(Amity::translateWithContext("@label:textbox contact field", info.label)
                         + QLatin1Char(':'),
                     widget);
        d->editors.append(editor);
    }
    layout->addLayout(form);

    d->error = new QLabel(this);
    d->error->setObjectName(QStringLiteral("errorLabel"));
    d->error->setWordWrap(true);
    // Messages can quote what the user typed, as the one about a bad birthday does; plain text
    // shows any markup in it literally.
    d->error->setTextFormat(Qt::PlainText);
    QPalette palette = d->error->palette();
    palette.setColor(QPalette::WindowText, QColor(0xb0, 0x20, 0x20));
    d->error->setPalette(palette);
    d->error->hide();
    layout->addWidget(d->error);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ContactEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ContactEditor::reject);
    layout->addWidget(buttons);
    resize(460, sizeHint().height());
}

ContactEditor::~ContactEditor() = default;

// Keeps those of the given contacts that can be edited and opens the first. Without one it returns
// false with an empty contactUri, which leaves the dialog in the state for a new contact. The
// choice is shown only for two or more.
bool ContactEditor::setContacts(const QStringList &contactUris)
{
    d->editableContacts.clear();
    d->contactChoice->clear();
    for (const QString &uri : contactUris) {
        const Amity::AbstractContact::Ptr contact = contactFor(uri);
        if (editable(contact)) {
            const QString name =
                contact->customProperty(Amity::AbstractContact::NameProperty).toString();
            d->editableContacts.append(uri);
            // By what a person knows of a card: its name and book; the URI
            // stays in the tooltip.
            const QString shown = name.isEmpty()
                ? Amity::translateWithContext("@item:inlistbox contact in an address book", "In %1",
                                              bookOf(uri))
                : Amity::translateWithContext("@item:inlistbox contact name and address book",
                                              "%1, in %2", name, bookOf(uri));
            // The URI goes along as item data, which is what the handler of the choice reads; the
            // shown text need not be unique.
            d->contactChoice->addItem(shown, uri);
            d->contactChoice->setItemData(d->contactChoice->count() - 1, uri, Qt::ToolTipRole);
        }
    }
    if (d->editableContacts.isEmpty()) {
        d->contactUri.clear();
        return false;
    }
    d->contactUri = d->editableContacts.first();
    const bool several = d->editableContacts.size() > 1;
    d->contactChoice->setVisible(several);
    d->contactChoiceLabel->setVisible(several);
    // The book is chosen only for a new contact; save() does not send it for an existing one.
    d->bookChoice->hide();
    d->bookChoiceLabel->hide();
    setWindowTitle(Amity::translateWithContext("@title:window", "Edit Contact"));
    // Comes after contactUri is set, since load() reads the contact from there.
    load();
    return true;
}

QString ContactEditor::contactUri() const
{
    return d->contactUri;
}

void ContactEditor::setBooks(const QStringList &books)
{
    d->bookChoice->clear();
    for (const QString &book : books) {
        d->bookChoice->addItem(book, book);
    }
    // The default book is chosen at first: the one the settings name, else the first.
    const QString preferred = defaultBook();
    // A preferred book that is unset or no longer in the list gives -1, and the first book is
    // chosen. With no books at all nothing is selected, and book() is empty.
    const int index = d->bookChoice->findData(preferred);
    d->bookChoice->setCurrentIndex(index >= 0 ? index : 0);
}

QString ContactEditor::bookOf(const QString &contactUri)
{
    // "vcard:/personal/contacts.vcf#uid": the first folder of the path.
    const QUrl url(contactUri, QUrl::TolerantMode);
    if (url.scheme() == QLatin1String("vcard")) {
        const QStringList folders = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // One part alone is a file directly in the root: "vcard:/contacts.vcf" gives "vcard",
        // while "vcard:/personal/team/a.vcf" gives "personal".
        if (folders.size() > 1) {
            return folders.constFirst();
        }
    }
    // Another source, or a card outside every book: the source's name.
    return url.scheme();
}

QString ContactEditor::defaultBook()
{
    return QSettings(QStringLiteral("amity"), QStringLiteral("people"))
        .value(QStringLiteral("contacts/defaultBook"))
        .toString();
}

void ContactEditor::setDefaultBook(const QString &book)
{
    QSettings settings(QStringLiteral("amity"), QStringLiteral("people"));
    // An empty name removes the entry, after which defaultBook() is empty and setBooks() falls
    // back to the first book.
    if (book.isEmpty()) {
        settings.remove(QStringLiteral("contacts/defaultBook"));
    } else {
        settings.setValue(QStringLiteral("contacts/defaultBook"), book);
    }
}

QString ContactEditor::book() const
{
    return d->bookChoice->currentData().toString();
}

bool ContactEditor::setBook(const QString &book)
{
    const int index = d->bookChoice->findData(book);
    // An unknown book is refused and the current choice stays.
    if (index < 0) {
        return false;
    }
    d->bookChoice->setCurrentIndex(index);
    return true;
}

QString ContactEditor::fieldText(const QString &key) const
{
    const auto *editor = d->editor(key);
    return editor ? editor->currentText() : QString();
}

bool ContactEditor::setFieldText(const QString &key, const QString &text)
{
    const auto *editor = d->editor(key);
    if (!editor) {
        return false;
    }
    // The remembered text is not touched, so save() sees the new text as a change, just as if it
    // had been typed.
    editor->setText(text);
    return true;
}

QString ContactEditor::errorText() const
{
    return d->errorText;
}

QStringList ContactEditor::availableBooks()
{
    // The address books are the folders directly in the vCard folder, as
    // "amity books" lists them; folders inside a book belong to that book,
    // and cards in the vCard folder itself to none.
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/amity/vcards");
    // A vCard folder that does not exist gives an empty list, as an empty one does; both lead to
    // the first book's name below.
    QStringList books = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Hidden folders hold no address book of the user's.
    books.erase(std::remove_if(books.begin(), books.end(),
                               [](const QString &book) {
                                   // Names with blanks at either end are left out as well: "home "
                                   // differs from its trimmed form.
                                   return book.startsWith(QLatin1Char('.'))
                                       || book.trimmed() != book;
                               }),
                books.end());
    // A first contact needs a book too: the one it creates.
    if (books.isEmpty()) {
        // Only the name is offered here; no folder is created.
        books.append(s_firstBook);
    }
    return books;
}

// Replaces the texts of all fields with those of the contact in contactUri. If the contact cannot
// be found, each property is invalid and all fields become empty.
void ContactEditor::load()
{
    const Amity::AbstractContact::Ptr contact = contactFor(d->contactUri);
    const auto property = [&contact](const QString &key) {
        return contact ? contact->customProperty(key) : QVariant();
    };
    for (ContactEditorPrivate::Editor &editor : d->editors) {
        const QString key = QString::fromLatin1(editor.info->key);
        QVariant value = property(key);
        // A card with one number or address may answer only the single key.
        if (listOf(value).isEmpty() && key == Amity::AbstractContact::AllPhoneNumbersProperty) {
            // The single value becomes a list of one in textFor(), so the field shows it as its
            // only line.
            value = property(Amity::AbstractContact::PhoneNumberProperty);
        } else if (listOf(value).isEmpty() && key == Amity::AbstractContact::AllEmailsProperty) {
            value = property(Amity::AbstractContact::EmailProperty);
        }
        // Remembered in the form the field shows, because save() compares texts and not stored
        // values.
        editor.loaded = textFor(editor.info->kind, value);
        editor.setText(editor.loaded);
    }
    d->showError(QString());
}

// Returns true after emitting saved(); on false, errorText() tells the reason. Saving an existing
// contact without changes writes nothing and still succeeds.
bool ContactEditor::save()
{
    // Every field is checked before anything is written, so that a bad one
    // never leaves the card half changed.
    QVariantMap values;
    for (const ContactEditorPrivate::Editor &editor : qAsConst(d->editors)) {
        const QString text = editor.currentText();
        // An untouched field of an existing contact is never converted or written, so a stored
        // value that its field cannot express, such as an unusual birthday, survives. For a new
        // contact each field is looked at.
        if (!d->contactUri.isEmpty() && text == editor.loaded) {
            continue;
        }
        const QVariant value = valueFor(editor.info->kind, text);
        // Only a Date field can give an invalid value, so the message can speak of the birthday.
        if (!value.isValid()) {
            d->showError(Amity::translateWithContext(
                "@info", "The birthday \"%1\" is not a date like 1990-04-23.", text.trimmed()));
            return false;
        }
        // Blank fields of a new contact are simply left out. For an existing contact an empty
        // value stays in, since it is what clears the stored one.
        if (d->contactUri.isEmpty() && isEmptyValue(value)) {
            continue;
        }
        values.insert(QString::fromLatin1(editor.info->key), value);
    }

    if (d->contactUri.isEmpty()) {
        // Missing keys read as an empty string or list, so this holds when none of the three was
        // filled in: a note alone is not enough.
        if (values.value(Amity::AbstractContact::NameProperty).toString().isEmpty()
            && values.value(Amity::AbstractContact::AllEmailsProperty).toStringList().isEmpty()
            && values.value(Amity::AbstractContact::AllPhoneNumbersProperty)
                   .toStringList()
                   .isEmpty()) {
            d->showError(Amity::translateWithContext(
                "@info", "A new contact needs a name, an e-mail address or a phone number."));
            return false;
        }
        // Without a chosen book the key is left out.
        if (!book().isEmpty()) {
            values.insert(QStringLiteral("book"), book());
        }
        if (!Amity::PersonPluginManager::addContact(values)) {
            d->showError(Amity::translateWithContext(
                "@info", "The address book did not accept the new contact."));
            return false;
        }
        d->showError(QString());
        // The URI is empty because addContact() is used here only for whether it succeeded.
        Q_EMIT saved(QString());
        return true;
    }

    // Fetched again, as the contact may have gone since load(). This variable keeps it alive while
    // the raw pointer below is in use.
    const Amity::AbstractContact::Ptr held = contactFor(d->contactUri);
    Amity::AbstractEditableContact *contact = editable(held);
    if (!contact) {
        d->showError(Amity::translateWithContext("@info", "This contact can no longer be edited."));
        return false;
    }
    QStringList failed;
    // Each field is written on its own: one that fails neither stops the others nor undoes those
    // already stored. The map runs in the order of its keys, so failures of "name" and "all-email"
    // are listed as E-mail, Name.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (contact->setCustomProperty(it.key(), it.value())) {
            // Saved: a second Save after a failure of another field must not write it again.
            for (ContactEditorPrivate::Editor &editor : d->editors) {
                if (QLatin1String(editor.info->key) == it.key()) {
                    editor.loaded = editor.currentText();
                }
            }
        } else {
            // The message uses the labels of the form, as the keys mean nothing to the user.
            for (const FieldInfo &info : s_fieldInfos) {
                if (it.key() == QLatin1String(info.key)) {
                    failed.append(
                        Amity::translateWithContext("@label:textbox contact field", info.label));
                }
            }
        }
    }
    if (!failed.isEmpty()) {
        d->showError(Amity::translateWithContext("@info", "The address book did not store: %1.",
                                                 failed.join(QStringLiteral(", "))));
        return false;
    }
    d->showError(QString());
    Q_EMIT saved(d->contactUri);
    return true;
}

// Takes the place of QDialog::accept() for the Save button. After a failure the dialog stays open
// with all texts kept, so the user can correct them and save again.
void ContactEditor::accept()
{
    if (save()) {
        QDialog::accept();
        return;
    }
    // The message takes room of its own at once, never over the fields.
    layout()->activate();
    // The size hint now counts the error label. The dialog only grows, so a height the user has
    // made larger is kept.
    if (height() < sizeHint().height()) {
        resize(width(), sizeHint().height());
    }
}

} // namespace AmityPeople
