/*
 * Shows a fixed set of further properties of one person, followed by the origins of the person's
 * contacts, as a form. Both setPerson and the person's dataChanged signal end in rebuild, which
 * replaces the whole content widget. Properties without any text get no row.
 */
#include "personextraswidget.h"

#include <amity/persondata.h>
#include <amity/translation.h>

#include <QDate>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace AmityPeople
{

namespace
{

struct Extra {
    const char *key;
    const char *label;
};

// The order here is the order of the rows. The key is what contactCustomProperty is asked for; the
// label is the untranslated text that rebuild passes to the translation.
const Extra s_extras[] = {
    {"organization", "Organization"},
    {"title", "Title"},
    {"nickname", "Nickname"},
    {"birthday", "Birthday"},
    {"all-address", "Address"},
    {"all-url", "Web"},
    {"note", "Note"},
};

// The texts of a property: one per list element, empty ones dropped.
QStringList textsOf(const QVariant &value)
{
    QStringList texts;
    // A date is written in the long form of the user's locale, which toString would not do.
    if (value.userType() == QMetaType::QDate) {
        texts.append(QLocale().toString(value.toDate(), QLocale::LongFormat));
    } else if (value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList) {
        for (const QVariant &element : value.toList()) {
            texts.append(element.toString().trimmed());
        }
    } else {
        texts.append(value.toString().trimmed());
    }
    texts.removeAll(QString());
    // Repeats go too, and the first occurrence keeps its place.
    texts.removeDuplicates();
    return texts;
}

// The label starts without a parent. Adding it to the form gives it to the content widget, which
// deletes it on the next rebuild.
QLabel *valueLabel(const QString &text)
{
    auto *label = new QLabel(text);
    // Card data is shown as it is, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

class PersonExtrasWidgetPrivate
{
public:
    // Turns null when the person is deleted, which setPerson and rebuild check for.
    QPointer<Amity::PersonData> person;
    QWidget *content = nullptr;
    QVBoxLayout *layout = nullptr;
};

PersonExtrasWidget::PersonExtrasWidget(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<PersonExtrasWidgetPrivate>())
{
    d->layout = new QVBoxLayout(this);
    d->layout->setContentsMargins(0, 0, 0, 0);
}

PersonExtrasWidget::~PersonExtrasWidget() = default;

// Strips one leading slash from the decoded path, so "vcard:/a/b.vcf" reads "a/b.vcf (vCard
// file)". Other URIs come back as they are.
QString PersonExtrasWidget::contactOrigin(const QString &contactUri)
{
    const QUrl url(contactUri, QUrl::TolerantMode);
    if (url.scheme() == QLatin1String("vcard")) {
        QString path = url.path(QUrl::FullyDecoded);
        if (path.startsWith(QLatin1Char('/'))) {
            path.remove(0, 1);
        }
        return Amity::translateWithContext("@info origin of a contact", "%1 (vCard file)", path);
    }
    return contactUri;
}

void PersonExtrasWidget::setPerson(Amity::PersonData *person)
{
    // Leaving the former person connected would rebuild this widget for changes of somebody no
    // longer shown.
    if (d->person) {
        disconnect(d->person, &Amity::PersonData::dataChanged, this, &PersonExtrasWidget::rebuild);
    }
    d->person = person;
    if (person) {
        connect(person, &Amity::PersonData::dataChanged, this, &PersonExtrasWidget::rebuild);
    }
    rebuild();
}

void PersonExtrasWidget::rebuild()
{
    // Deleting the old content also deletes its form and labels and takes it out of the layout, so
    // the widget added next is again the layout's only item. Without a person it stays empty.
    delete d->content;
    d->content = new QWidget(this);
    d->content->setObjectName(QStringLiteral("personExtras"));
    d->layout->addWidget(d->content);
    if (!d->person) {
        return;
    }
    auto *form = new QFormLayout(d->content);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(4);
    for (const Extra &extra : s_extras) {
        const QStringList texts = textsOf(d->person->contactCustomProperty(QString::fromLatin1(extra.key)));
        // Several values of one property share a row, one per line.
        if (!texts.isEmpty()) {
            form->addRow(Amity::translateWithContext("@label person property", extra.label) + QLatin1Char(':'),
                         valueLabel(texts.join(QLatin1Char('\n'))));
        }
    }

    const QStringList contacts = d->person->contactUris();
    QStringList origins;
    for (const QString &contact : contacts) {
        origins.append(contactOrigin(contact));
    }
    // A person without contact URIs gets no such row. The count is in the caption even for one
    // contact, as "Contacts (1):", and repeated origins are kept so that the lines match it.
    if (!origins.isEmpty()) {
        QLabel *made = valueLabel(origins.join(QLatin1Char('\n')));
        made->setObjectName(QStringLiteral("contactOrigins"));
        form->addRow(Amity::translateWithContext("@label", "Contacts (%1):", contacts.size()), made);
    }
}

} // namespace AmityPeople
