/*
 * Presents one person, named by a person URI or a contact URI, as an object that follows its
 * contacts. The constructor resolves the id to contact URIs, gets their monitors from the data
 * sources and gathers the contacts already available into a MetaContact. Later monitor signals
 * reach onContactChanged(), which adjusts that MetaContact and emits dataChanged(). Property
 * getters cache nothing here: they ask the person addressee on every call.
 */
#include "persondata.h"

#include "amitycore_debug.h"
#include "coreresources_p.h"
#include "metacontact.h"
#include "personuri_p.h"
#include "picturecache_p.h"
#include "presence.h"

#include <amity/abstractcontact.h>
#include <amity/basepersonsdatasource.h>
#include <amity/contactmonitor.h>
#include <amity/personmanager.h>
#include <amity/personpluginmanager.h>

#include <QImage>
#include <QList>
#include <QMap>
#include <QSharedPointer>

namespace Amity
{

class PersonDataPrivate
{
public:
    QVariant mergedValue(const QString &key) const;
    QStringList mergedStringList(const QString &key) const;
    AbstractEditableContact *editableAddressee() const;

    // The URIs the id resolved to, with or without a loaded contact. PersonData::contactUris()
    // answers from person instead.
    QStringList contactUris;
    MetaContact person;
    // Strong references, so the monitors and their connections outlive the constructor.
    QList<QSharedPointer<ContactMonitor>> monitors;
};

QVariant PersonDataPrivate::mergedValue(const QString &key) const
{
    const AbstractContact::Ptr &addressee = person.personAddressee();
    // An invalid variant becomes an empty string, URL or list in the getters that convert it.
    return addressee ? addressee->customProperty(key) : QVariant();
}

QStringList PersonDataPrivate::mergedStringList(const QString &key) const
{
    QStringList strings;
    const QVariantList values = mergedValue(key).toList();
    strings.reserve(values.size());
    for (const QVariant &value : values) {
        strings.append(value.toString());
    }
    // The first occurrence stays, so contact order is kept: lists a, b and b, c arrive as a, b, b,
    // c and end as a, b, c.
    strings.removeDuplicates();
    return strings;
}

AbstractEditableContact *PersonDataPrivate::editableAddressee() const
{
    // MetaContactProxy is not an AbstractEditableContact, so the cast succeeds only for a person
    // of one contact whose class is editable. A second contact makes the person read-only.
    return dynamic_cast<AbstractEditableContact *>(person.personAddressee().data());
}

PersonData::PersonData(const QString &id, QObject *parent)
    : QObject(parent)
    , d_ptr(new PersonDataPrivate)
{
    Q_D(PersonData);
    if (id.isEmpty()) {
        return;
    }

    // A contact URI is first resolved to its person, so naming one contact loads all contacts of
    // that person.
    const QString personUri =
        isPersonUri(id) ? id : PersonManager::instance()->personUriForContact(id);
    d->contactUris = personUri.isEmpty()
        ? QStringList(id)
        : PersonManager::instance()->contactsForPersonUri(personUri);

    QMap<QString, AbstractContact::Ptr> loaded;
    for (const QString &contactUri : qAsConst(d->contactUris)) {
        // The scheme of a contact URI names its data source.
        const QString sourceId = QUrl(contactUri, QUrl::TolerantMode).scheme();
        BasePersonsDataSource *source = PersonPluginManager::dataSource(sourceId);
        if (!source) {
            qCWarning(AMITY_LOG) << "error: creating PersonData for unknown contact" << contactUri
                                 << id;
            // Only this contact is skipped; the remaining ones still load.
            continue;
        }
        const QSharedPointer<ContactMonitor> monitor = source->contactMonitor(contactUri);
        d->monitors.append(monitor);
        // A contact that is not available yet is left out, but its monitor is connected all the
        // same. onContactChanged() appends it later, after the contacts already held rather than
        // in URI order.
        if (monitor->contact()) {
            loaded.insert(contactUri, monitor->contact());
        }
        connect(monitor.data(), &ContactMonitor::contactChanged, this,
                &PersonData::onContactChanged);
    }

    // A contact without a person lends its own URI as the person URI, which makes isValid() true.
    if (personUri.isEmpty() && loaded.size() == 1) {
        d->person = MetaContact(id, loaded.first());
    } else {
        d->person = MetaContact(personUri, loaded);
    }
}

PersonData::~PersonData() = default;

void PersonData::onContactChanged()
{
    Q_D(PersonData);
    // One slot serves all monitors, and sender() tells them apart. It is null when no signal
    // invoked the slot.
    const ContactMonitor *monitor = qobject_cast<ContactMonitor *>(sender());
    if (!monitor) {
        return;
    }
    const QString contactUri = monitor->contactUri();
    const AbstractContact::Ptr contact = monitor->contact();
    // A null contact means that it is gone; if the person never held it, removeContact() changes
    // nothing.
    if (!contact) {
        d->person.removeContact(contactUri);
    } else if (d->person.contactUris().contains(contactUri)) {
        d->person.updateContact(contactUri, contact);
    } else {
        d->person.insertContact(contactUri, contact);
    }
    // Emitted after the person is adjusted, so receivers that call the getters read the new state.
    Q_EMIT dataChanged();
}

QString PersonData::personUri() const
{
    Q_D(const PersonData);
    return d->person.id();
}

QStringList PersonData::contactUris() const
{
    Q_D(const PersonData);
    return d->person.contactUris();
}

bool PersonData::isValid() const
{
    // Tests the URI, not the contacts: a person that loses its last contact keeps its URI and
    // stays valid here, unlike in MetaContact::isValid().
    return !personUri().isEmpty();
}

QString PersonData::name() const
{
    Q_D(const PersonData);
    return d->mergedValue(AbstractContact::NameProperty).toString();
}

QString PersonData::email() const
{
    Q_D(const PersonData);
    return d->mergedValue(AbstractContact::EmailProperty).toString();
}

QStringList PersonData::allEmails() const
{
    Q_D(const PersonData);
    return d->mergedStringList(AbstractContact::AllEmailsProperty);
}

QStringList PersonData::groups() const
{
    Q_D(const PersonData);
    return d->mergedStringList(AbstractContact::GroupsProperty);
}

QString PersonData::presence() const
{
    Q_D(const PersonData);
    return d->mergedValue(AbstractContact::PresenceProperty).toString();
}

QString PersonData::presenceIconName() const
{
    Q_D(const PersonData);
    return iconNameForPresenceString(
        d->mergedValue(QStringLiteral("telepathy-presence")).toString());
}

QUrl PersonData::pictureUrl() const
{
    Q_D(const PersonData);
    return d->mergedValue(AbstractContact::PictureProperty).toUrl();
}

QPixmap PersonData::photo() const
{
    Q_D(const PersonData);
    QPixmap pixmap;
    QVariant picture = d->mergedValue(AbstractContact::PictureProperty);
    // canConvert() judges by type only, so the conversion below can still fail. The image then
    // stays null and the placeholder is used, as it is when there is no picture at all.
    if (picture.canConvert<QImage>()) {
        QImage image;
        if (picture.userType() == QMetaType::QImage) {
            image = picture.value<QImage>();
        } else if (picture.convert(QMetaType::QImage)) {
            image = picture.value<QImage>();
        }
        pixmap = QPixmap::fromImage(image);
    } else if (picture.canConvert<QUrl>()) {
        pixmap = PictureCache::pixmap(picture.toUrl());
    }
    if (pixmap.isNull()) {
        pixmap.load(placeholderAvatarPath());
    }
    return pixmap;
}

bool PersonData::isEditable() const
{
    Q_D(const PersonData);
    return d->editableAddressee() != nullptr;
}

QVariant PersonData::contactCustomProperty(const QString &key) const
{
    Q_D(const PersonData);
    return d->mergedValue(key);
}

bool PersonData::setContactCustomProperty(const QString &key, const QVariant &value)
{
    Q_D(PersonData);
    AbstractEditableContact *contact = d->editableAddressee();
    // Emits no dataChanged() itself; that follows only when the contact's monitor reports the
    // change.
    return contact ? contact->setCustomProperty(key, value) : false;
}

} // namespace Amity
