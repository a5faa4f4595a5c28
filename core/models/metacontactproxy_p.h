#ifndef AMITY_METACONTACTPROXY_P_H
#define AMITY_METACONTACTPROXY_P_H

#include <amity/abstractcontact.h>
#include <amity/amitycore_export.h>

/**
 * The merged contact view of a person of none or several contacts.
 *
 * It works on the contact list it was built with; MetaContact builds a new
 * proxy whenever its contact list changes.
 */
class AMITYCORE_EXPORT MetaContactProxy : public Amity::AbstractContact
{
public:
    explicit MetaContactProxy(const Amity::AbstractContact::List &contacts);
    ~MetaContactProxy() override;

    /**
     * A key starting with "all-" gives the concatenated lists of all contacts
     * (always a list, maybe empty); any other key the first valid answer in
     * contact order, or an invalid variant.
     */
    QVariant customProperty(const QString &key) const override;

private:
    const Amity::AbstractContact::List m_contacts;
};

#endif
