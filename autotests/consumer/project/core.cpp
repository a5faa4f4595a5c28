// Amity::Core from outside: a person assembled from contacts, the presence
// vocabulary, the duplicate-suggestion value in item data.
#include <amity/abstractcontact.h>
#include <amity/match.h>
#include <amity/metacontact.h>
#include <amity/presence.h>

#include <QVariant>

#include <cstdio>

namespace
{
class NamedContact : public Amity::AbstractContact
{
public:
    explicit NamedContact(const QString &name)
        : m_name(name)
    {
    }
    QVariant customProperty(const QString &key) const override
    {
        return key == NameProperty ? QVariant(m_name) : QVariant();
    }

private:
    QString m_name;
};

// Returns false in every case, so a check can report and leave in one statement.
bool fail(const char *what)
{
    std::fprintf(stderr, "Core check failed: %s\n", what);
    return false;
}
} // namespace

bool checkCore()
{
    const Amity::AbstractContact::Ptr ann(new NamedContact(QStringLiteral("Ann")));
    const Amity::MetaContact person(QStringLiteral("outside:ann"), ann);
    // With a single contact the person has to answer with that contact's own name, under the id it
    // was given.
    if (person.id() != QLatin1String("outside:ann")
        || person.personAddressee()->customProperty(Amity::AbstractContact::NameProperty).toString()
            != QLatin1String("Ann")) {
        return fail("a person of one contact");
    }
    // Two separate objects that have nothing but the name "Ann" in common, so any reason returned
    // must come from the name.
    if (Amity::Match::matchAt(ann,
                              Amity::AbstractContact::Ptr(new NamedContact(QStringLiteral("Ann"))))
            .isEmpty()) {
        return fail("two contacts of one name match");
    }
    // The type name has to carry its namespace, as code that looks the type up by name compares
    // the full text. qstrcmp() also copes with a null name.
    const QVariant match = QVariant::fromValue(Amity::Match());
    if (qstrcmp(match.typeName(), "Amity::Match") != 0) {
        return fail("Amity::Match in item data");
    }
    if (Amity::iconNameForPresenceString(QStringLiteral("available")).isEmpty()) {
        return fail("presence icon names");
    }
    return true;
}
