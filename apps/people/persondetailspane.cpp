#include "persondetailspane.h"

#include "contacteditor.h"

#include <amity/abstractcontact.h>
#include <amity/abstractfieldwidgetfactory.h>
#include <amity/basepersonsdatasource.h>
#include <amity/contactmonitor.h>
#include <amity/desktoplinks.h>
#include <amity/displayname.h>
#include <amity/persondata.h>
#include <amity/personfields.h>
#include <amity/personpluginmanager.h>
#include <amity/pluginfactory.h>
#include <amity/pluginmetadata.h>
#include <amity/translation.h>

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <iterator>

namespace AmityPeople
{

namespace
{

constexpr int s_avatarSize = 96;

// The fields after the e-mail addresses, in the order the command shows them:
// these, then the further fields the command shows too.
const Amity::PersonField s_leadingFields[] = {
    {"all-phoneNumber", AMITY_TRANSLATABLE("@label person property", "Phone")},
    {"all-groups", AMITY_TRANSLATABLE("@label person property", "Groups")},
};

QVector<Amity::PersonField> shownFields()
{
    QVector<Amity::PersonField> fields(std::begin(s_leadingFields), std::end(s_leadingFields));
    fields += Amity::furtherPersonFields();
    return fields;
}

// The texts of a property: one per list element, empty ones and repeats dropped.
QStringList textsOf(const QVariant &value)
{
    QStringList texts;
    // Dates are picked out before the general branch, since QVariant::toString would write them in
    // ISO form instead of the long form of the user's locale.
    if (value.userType() == QMetaType::QDate) {
        texts.append(QLocale().toString(value.toDate(), QLocale::LongFormat));
    } else if (value.userType() == QMetaType::QDateTime) {
        texts.append(QLocale().toString(value.toDateTime().date(), QLocale::LongFormat));
    } else if (value.userType() == QMetaType::QVariantList
               || value.userType() == QMetaType::QStringList) {
        for (const QVariant &element : value.toList()) {
            texts.append(element.toString().trimmed());
        }
    } else {
        texts.append(value.toString().trimmed());
    }
    // A null QString equals an empty one, so this also drops texts that trimming emptied and the
    // single empty text of an unset property. The list " 555 ", "", "555" ends up as just "555",
    // and an unset property gives an empty list, which callers take as "no row".
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

// The name, or for a person without one what the list shows instead.
QString shownName(const Amity::PersonData &person)
{
    const QString name = Amity::displayName(person);
    if (!name.isEmpty()) {
        return name;
    }
    return Amity::translateWithContext("@item:inlistbox person without any name", "(no name)");
}

QLabel *valueLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Card data is shown as it is, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Wraps to the pane's width instead of widening it, and is exactly as
    // tall as its lines at that width.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Without this flag the layout would ignore that a narrower pane wraps the text into more
    // lines.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

// @p text with places to break a line after the dots, at-signs, slashes and
// dashes of an address: a long address or web link is wrapped to the pane's
// width instead of cut at its edge. The places are zero-width spaces, which
// show as nothing.
QString breakable(const QString &text)
{
    QString result;
    result.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        result.append(c);
        if (i + 1 < text.size()
            && (c == QLatin1Char('.') || c == QLatin1Char('@') || c == QLatin1Char('/')
                || c == QLatin1Char('-') || c == QLatin1Char('_'))) {
            result.append(QChar(0x200B));
        }
    }
    return result;
}

// The addresses as links that write an e-mail, as the phone row's numbers
// call: one per line, each opened with the desktop's e-mail program.
QLabel *emailLinks(const QStringList &addresses, QWidget *parent)
{
    QStringList lines;
    for (const QString &address : addresses) {
        // The address is the decoded path: a "?" in it can add no headers.
        QUrl url;
        url.setScheme(QStringLiteral("mailto"));
        url.setPath(address, QUrl::DecodedMode);
        lines.append(QStringLiteral("<a href=\"%1\">%2</a>")
                         .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(),
                              breakable(address).toHtmlEscaped()));
    }
    QLabel *label = valueLabel(QString(), parent);
    label->setTextFormat(Qt::RichText);
    label->setText(lines.join(QLatin1String("<br>")));
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    QObject::connect(label, &QLabel::linkActivated, label, [label](const QString &link) {
        Amity::openDesktopLink(QUrl(link, QUrl::StrictMode), label);
    });
    return label;
}

} // namespace

class PersonDetailsPanePrivate
{
public:
    // Frees the factories, which are held here as raw pointers. This object is a member of the
    // pane, so it goes before the QWidget base class deletes the child widgets: a value widget
    // made by a factory can outlive that factory and must not use it while being destroyed.
    ~PersonDetailsPanePrivate()
    {
        qDeleteAll(factories);
    }

    void loadFieldPlugins();
    void addRow(const QString &key, const QString &caption, QWidget *value);

    // Becomes null by itself when the person is deleted, so setPerson and rebuild can test it
    // before use. The deletion alone does not start a rebuild.
    QPointer<Amity::PersonData> person;
    QLabel *avatar = nullptr;
    QLabel *name = nullptr;
    // This container and the grid in it are replaced on each rebuild, so pointers to them or to
    // their rows must not be kept across one.
    QWidget *fields = nullptr;
    QGridLayout *form = nullptr;
    QVBoxLayout *layout = nullptr;
    QList<Amity::AbstractFieldWidgetFactory *> factories;
};

// Appends without clearing the list first, so it is meant to run once per pane; a second call
// would add the found factories again.
void PersonDetailsPanePrivate::loadFieldPlugins()
{
    const QVector<Amity::PluginMetaData> plugins =
        Amity::PluginMetaData::findPlugins(QStringLiteral("amity/widgets"));
    for (const Amity::PluginMetaData &plugin : plugins) {
        // A plug-in that fails is reported by the factory's own message and left out.
        const auto result =
            Amity::PluginFactory::instantiatePlugin<Amity::AbstractFieldWidgetFactory>(plugin);
        if (result) {
            factories.append(result.plugin);
        }
    }
}

// Appends one row. The caption comes without its colon, which is added here. A value that already
// has an object name keeps it, as the contact origins do; others are named after the key.
void PersonDetailsPanePrivate::addRow(const QString &key, const QString &caption, QWidget *value)
{
    auto *label = new QLabel(caption + QLatin1Char(':'), fields);
    label->setObjectName(QStringLiteral("label-") + key);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (value->objectName().isEmpty()) {
        value->setObjectName(QStringLiteral("value-") + key);
    }
    // An empty QGridLayout already counts one row, so the first row added lands at index 1 and row
    // 0 stays empty.
    const int row = form->rowCount();
    form->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
    form->addWidget(value, row, 1);
}

PersonDetailsPane::PersonDetailsPane(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<PersonDetailsPanePrivate>())
{
    d->layout = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    d->avatar = new QLabel(this);
    d->avatar->setObjectName(QStringLiteral("avatarLabel"));
    d->avatar->setFixedSize(s_avatarSize, s_avatarSize);
    d->avatar->setAlignment(Qt::AlignCenter);
    header->addWidget(d->avatar, 0, Qt::AlignTop);
    d->name = valueLabel(QString(), this);
    d->name->setObjectName(QStringLiteral("nameLabel"));
    d->name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont nameFont = d->name->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
    d->name->setFont(nameFont);
    header->addWidget(d->name, 1);
    d->layout->addLayout(header);
    // The stretch takes the spare height and keeps the content at the top. rebuild inserts the
    // rows at index 1, which is between the header at index 0 and this stretch; another item added
    // before it would shift that place.
    d->layout->addStretch(1);

    d->loadFieldPlugins();
    // Creates the empty container and grid, so that rowLabels, which uses the grid without a null
    // check, works before a person is set.
    rebuild();
}

PersonDetailsPane::~PersonDetailsPane() = default;

QString PersonDetailsPane::contactLine(const QString &contactUri)
{
    const QString book = ContactEditor::bookOf(contactUri);
    Amity::BasePersonsDataSource *source =
        Amity::PersonPluginManager::dataSource(QUrl(contactUri, QUrl::TolerantMode).scheme());
    const Amity::AbstractContact::Ptr contact =
        source ? source->contactMonitor(contactUri)->contact() : Amity::AbstractContact::Ptr();
    const QString name = contact
        ? contact->customProperty(Amity::AbstractContact::NameProperty).toString().trimmed()
        : QString();
    return name.isEmpty()
        ? Amity::translateWithContext("@item contact in an address book", "In %1", book)
        : Amity::translateWithContext("@item contact name and address book", "%1, in %2", name,
                                      book);
}

// Turns a vCard URI into its decoded path without the leading slash: "vcard:/book/My%20Card.vcf"
// becomes "book/My Card.vcf (vCard file)". A URI of another scheme is returned unchanged.
QString PersonDetailsPane::contactOrigin(const QString &contactUri)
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

void PersonDetailsPane::setPerson(Amity::PersonData *person)
{
    // Dropped before the new connection is made, so the former person no longer triggers rebuilds,
    // and setting the same person again still leaves one connection. If the former person is
    // already deleted, Qt has removed its connection and there is nothing to do.
    if (d->person) {
        disconnect(d->person, &Amity::PersonData::dataChanged, this, &PersonDetailsPane::rebuild);
    }
    d->person = person;
    if (person) {
        connect(person, &Amity::PersonData::dataChanged, this, &PersonDetailsPane::rebuild);
    }
    rebuild();
}

Amity::PersonData *PersonDetailsPane::person() const
{
    return d->person;
}

// Reads the captions back from column 0 of the grid, so the result reflects what rebuild really
// added.
QStringList PersonDetailsPane::rowLabels() const
{
    QStringList labels;
    for (int row = 0, rows = d->form->rowCount(); row < rows; ++row) {
        // Cells without an item, such as those of the unused row 0, are skipped.
        if (QLayoutItem *item = d->form->itemAtPosition(row, 0)) {
            if (const auto *label = qobject_cast<const QLabel *>(item->widget())) {
                labels.append(label->text());
            }
        }
    }
    return labels;
}

void PersonDetailsPane::rebuild()
{
    // The old rows go at once: they must never be seen next to the new ones.
    delete d->fields;
    d->fields = new QWidget(this);
    d->fields->setObjectName(QStringLiteral("personFields"));
    d->layout->insertWidget(1, d->fields);
    // A grid rather than a form layout: its rows take the height the wrapped
    // values need at the pane's width, no more.
    d->form = new QGridLayout(d->fields);
    d->form->setContentsMargins(0, 0, 0, 0);
    d->form->setVerticalSpacing(4);
    d->form->setColumnStretch(1, 1);

    Amity::PersonData *person = d->person;
    if (!person) {
        d->avatar->clear();
        d->name->clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap photo = person->photo().scaled(QSize(s_avatarSize, s_avatarSize) * ratio,
                                           Qt::KeepAspectRatio, Qt::SmoothTransformation);
    photo.setDevicePixelRatio(ratio);
    d->avatar->setPixmap(photo);
    d->name->setText(shownName(*person));

    const QStringList emails = textsOf(person->allEmails());
    if (!emails.isEmpty()) {
        d->addRow(QStringLiteral("all-email"),
                  Amity::translateWithContext("@label person property", "E-mail"),
                  emailLinks(emails, d->fields));
    }

    // A field plug-in's row replaces the plain row of the same caption, and
    // otherwise comes after the built-in ones.
    QList<QPair<QString, QWidget *>> pluginRows;
    for (const Amity::AbstractFieldWidgetFactory *factory : qAsConst(d->factories)) {
        QWidget *value = factory->createDetailsWidget(*person, d->fields);
        if (value) {
            // Lines as close as the pane's own multi-line values.
            if (QLayout *lines = value->layout()) {
                lines->setSpacing(0);
            }
            pluginRows.append({factory->label(), value});
        }
    }
    const auto takePluginRow = [&pluginRows](const QString &caption) -> QWidget * {
        for (int i = 0; i < pluginRows.size(); ++i) {
            if (pluginRows.at(i).first == caption) {
                return pluginRows.takeAt(i).second;
            }
        }
        return nullptr;
    };

    static const QVector<Amity::PersonField> fields = shownFields();
    for (const Amity::PersonField &field : fields) {
        const QString key = QString::fromLatin1(field.key);
        const QString caption = Amity::translateWithContext("@label person property", field.label);
        if (QWidget *plugin = takePluginRow(caption)) {
            d->addRow(key, caption, plugin);
            continue;
        }
        QVariant value = person->contactCustomProperty(key);
        if (key == Amity::AbstractContact::GroupsProperty) {
            const QStringList groups = textsOf(value);
            if (!groups.isEmpty()) {
                d->addRow(key, caption, valueLabel(groups.join(QStringLiteral(", ")), d->fields));
            }
            continue;
        }
        if (key == Amity::AbstractContact::AllPhoneNumbersProperty && textsOf(value).isEmpty()) {
            value = person->contactCustomProperty(Amity::AbstractContact::PhoneNumberProperty);
        }
        QStringList texts = textsOf(value);
        if (key == QLatin1String("all-url")) {
            for (QString &text : texts) {
                text = breakable(text);
            }
        }
        if (!texts.isEmpty()) {
            d->addRow(key, caption, valueLabel(texts.join(QLatin1Char('\n')), d->fields));
        }
    }
    for (const auto &row : qAsConst(pluginRows)) {
        d->addRow(row.first, row.first, row.second);
    }

    // Each contact by what a person knows of it: its name and book; where it
    // is stored goes into the tooltip.
    const QStringList contacts = person->contactUris();
    QStringList origins;
    QStringList files;
    for (const QString &contact : contacts) {
        origins.append(contactLine(contact));
        files.append(contactOrigin(contact));
    }
    if (!origins.isEmpty()) {
        const QString caption = contacts.size() == 1
            ? Amity::translateWithContext("@label", "Contact")
            : Amity::translateWithContext("@label", "Contacts (%1)", contacts.size());
        QLabel *origin = valueLabel(origins.join(QLatin1Char('\n')), d->fields);
        origin->setObjectName(QStringLiteral("contactOrigins"));
        origin->setToolTip(files.join(QLatin1Char('\n')));
        d->addRow(QStringLiteral("contacts"), caption, origin);
    }
}

} // namespace AmityPeople
