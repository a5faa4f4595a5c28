#include "match.h"

#include <amity/translation.h>

#include <QDebug>

#include <utility>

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

bool convertVariant(QVariant &value, int typeId)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return value.convert(QMetaType(typeId));
#else
    return value.convert(typeId);
#endif
}

bool canConvertVariant(const QVariant &value, int typeId)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return value.canConvert(QMetaType(typeId));
#else
    return value.canConvert(typeId);
#endif
}

bool isNumeric(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool isFloatingPoint(const QVariant &value)
{
    return value.userType() == QMetaType::Float || value.userType() == QMetaType::Double;
}

// The exact-name rule: two names are equal as QVariant's equality of Qt 5 has
// them, in both Qt builds, so that the suggestions do not depend on the Qt a
// process runs on (Qt 6 compares values of different types otherwise, for
// example a padded string with a number). Values of one type compare as that
// type; numbers compare as numbers; otherwise the second value is converted to
// the first one's type, or when it cannot be, the first to the second's, and
// the results compare. Not symmetric: " 1" does not equal 1, but 1 equals " 1".
bool equalNames(const QVariant &first, const QVariant &second)
{
    if (first.userType() == second.userType()) {
        return first == second;
    }
    if (isNumeric(first) && isNumeric(second)) {
        if (isFloatingPoint(first) || isFloatingPoint(second)) {
            return first.toDouble() == second.toDouble();
        }
        if (first.userType() == QMetaType::ULongLong || second.userType() == QMetaType::ULongLong) {
            return first.toULongLong() == second.toULongLong();
        }
        return first.toLongLong() == second.toLongLong();
    }
    QVariant a = first;
    QVariant b = second;
    if (!canConvertVariant(b, a.userType())) {
        std::swap(a, b);
    }
    return convertVariant(b, a.userType()) && a == b;
}
} // namespace

Match::Match()
{
    registerMatchMetaType();
}

Match::Match(const QList<MatchReason> &reasons, const QPersistentModelIndex &a,
             const QPersistentModelIndex &b)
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

QList<Match::MatchReason> Match::matchAt(const AbstractContact::Ptr &first,
                                         const AbstractContact::Ptr &second)
{
    QList<MatchReason> found;
    const QVariant name = first ? first->customProperty(AbstractContact::NameProperty) : QVariant();
    if (name.isValid()) {
        const QVariant otherName =
            second ? second->customProperty(AbstractContact::NameProperty) : QVariant();
        if (equalNames(name, otherName)) {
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
    debug.nospace() << "Amity::Match(" << match.reasons << ", " << match.indexA.row() << ", "
                    << match.indexB.row() << ')';
    return debug;
}

} // namespace Amity
