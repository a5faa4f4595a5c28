/*
 * Answers one property key on behalf of a list of contacts, asking them in list order and skipping
 * null entries. Keys with the "all-" prefix gather from the whole list, while other keys stop at
 * the first contact that answers.
 */
#include "metacontactproxy_p.h"

MetaContactProxy::MetaContactProxy(const Amity::AbstractContact::List &contacts)
    : m_contacts(contacts)
{
}

MetaContactProxy::~MetaContactProxy() = default;

QVariant MetaContactProxy::customProperty(const QString &key) const
{
    if (key.startsWith(QLatin1String("all-"))) {
        QVariantList merged;
        for (const Amity::AbstractContact::Ptr &contact : m_contacts) {
            if (!contact) {
                continue;
            }
            const QVariant value = contact->customProperty(key);
            if (!value.isNull()) {
                // toList() is empty for a value that holds no list, so such an answer adds
                // nothing. Duplicates stay: [a, b] and [b] give [a, b, b].
                merged += value.toList();
            }
        }
        return QVariant(merged);
    }

    // Validity, not non-nullness, decides: a contact that answers with a typed
    // but empty value has answered.
    for (const Amity::AbstractContact::Ptr &contact : m_contacts) {
        if (!contact) {
            continue;
        }
        const QVariant value = contact->customProperty(key);
        if (value.isValid()) {
            return value;
        }
    }
    return QVariant();
}
