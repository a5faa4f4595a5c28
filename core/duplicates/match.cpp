#include "match.h"

#include <amity/translation.h>

#include <QDebug>

namespace Amity
{

namespace
{
// Matches travel inside item data; registering makes the type known by its
// name before the first QVariant holding one is built.
void registerMatchMetaType()
{
    static const int id = qRegisterMetaType<Match>("Amity::Match");
    Q_UNUSED(id)
}
} // namespace

Match::Match()
{
    registerMatchMetaType();
}

Match::Match(const QList<MatchReason> &reasons, const QPersistentModelIndex &a, const QPersistentModelIndex &b)
    : reasons(reasons)
    , indexA(a)
    , indexB(b)
{
    registerMatchMetaType();
    if (indexB < indexA) {
        qSwap(indexA, indexB);
    }
}

bool Match::operator==(const Match &other) const
{
    return reasons == other.reasons && indexA == other.indexA && indexB == other.indexB;
}

bool Match::operator<(const Match &other) const
{
    if (indexA != other.indexA) {
        return indexA < other.indexA;
    }
    return indexB < other.indexB;
}

QStringList Match::matchReasons() const
{
    QStringList texts;
    for (MatchReason reason : reasons) {
        switch (reason) {
        case NameMatch:
            texts.append(translateWithContext("@title:column", "Name"));
            break;
        case EmailMatch:
            texts.append(translateWithContext("@title:column", "E-mail"));
            break;
        case PhoneMatch:
            texts.append(translateWithContext("@title:column", "Phone"));
            break;
        }
    }
    return texts;
}

QList<Match::MatchReason> Match::matchAt(const AbstractContact::Ptr &first, const AbstractContact::Ptr &second)
{
    QList<MatchReason> found;
    const QVariant name = first ? first->customProperty(AbstractContact::NameProperty) : QVariant();
    if (name.isValid()) {
        const QVariant otherName = second ? second->customProperty(AbstractContact::NameProperty) : QVariant();
        if (name == otherName) {
            found.append(NameMatch);
        }
    }
    return found;
}

QString Match::matchValue(MatchReason reason, const AbstractContact::Ptr &contact)
{
    if (!contact) {
        return QString();
    }
    const QString &key = reason == NameMatch ? AbstractContact::NameProperty
        : reason == PhoneMatch               ? AbstractContact::PhoneNumberProperty
                                             : AbstractContact::EmailProperty;
    return contact->customProperty(key).toString();
}

QStringList Match::matchedValues(MatchReason reason) const
{
    switch (reason) {
    case EmailMatch:
        return matchedEmails;
    case PhoneMatch:
        return matchedPhoneNumbers;
    case NameMatch:
        break;
    }
    return QStringList();
}


QDebug operator<<(QDebug debug, const Match &match)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Amity::Match(" << match.reasons << ", " << match.indexA.row() << ", " << match.indexB.row() << ')';
    return debug;
}

} // namespace Amity
