#include "cardmerge.h"

#include "vcardparser.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace
{

const QString ConflictPrefix = QStringLiteral("X-AMITY-CONFLICT-");

// Names whose values change with every edit and carry no data of the user's:
// a clash there is none, the local value simply stays.
bool isBookkeeping(const QString &name)
{
    return name == QLatin1String("REV") || name == QLatin1String("PRODID");
}

QStringList keysOf(const QVector<VCardProperty> &properties)
{
    QStringList keys;
    keys.reserve(properties.size());
    for (const VCardProperty &property : properties) {
        keys.append(CardMerge::contentKey(property));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The property names of @p card in card order, VERSION and UID left out: those
// two identify the card and are never merged.
QStringList namesOf(const VCard &card)
{
    QStringList names;
    for (const VCardProperty &property : card.properties()) {
        const QString name = property.name();
        if (name != QLatin1String("VERSION") && name != QLatin1String("UID")
            && !names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

// A copy of a server property that the writer formats anew in the local card's
// conventions, instead of pasting the server's bytes (its line ends) into it.
VCardProperty reformatted(VCardProperty property)
{
    property.setValue(property.value());
    return property;
}

QVector<VCardProperty> reformatted(const QVector<VCardProperty> &properties)
{
    QVector<VCardProperty> result;
    result.reserve(properties.size());
    for (const VCardProperty &property : properties) {
        result.append(reformatted(property));
    }
    return result;
}

// Both sides changed a property that may repeat: every value that one side has
// and the other did not remove, each once; local ones first, in their order.
QVector<VCardProperty> unionOf(const QVector<VCardProperty> &base,
                               const QVector<VCardProperty> &local,
                               const QVector<VCardProperty> &remote)
{
    const QStringList baseKeys = keysOf(base);
    const QStringList remoteKeys = keysOf(remote);
    QSet<QString> taken;
    QVector<VCardProperty> result;
    for (const VCardProperty &property : local) {
        const QString key = CardMerge::contentKey(property);
        // A value both had that the server removed goes; one added here stays.
        if ((!baseKeys.contains(key) || remoteKeys.contains(key)) && !taken.contains(key)) {
            taken.insert(key);
            result.append(property);
        }
    }
    for (const VCardProperty &property : remote) {
        const QString key = CardMerge::contentKey(property);
        if (!baseKeys.contains(key) && !taken.contains(key)) {
            taken.insert(key);
            result.append(reformatted(property));
        }
    }
    return result;
}

} // namespace

QString CardMerge::contentKey(const VCardProperty &property)
{
    QMap<QString, QStringList> parameters;
    for (const VCardProperty::Parameter &parameter : property.parameters()) {
        QStringList &values = parameters[parameter.first.toUpper()];
        const QStringList split = parameter.second.split(u',');
        for (const QString &value : split) {
            // TYPE values are case-insensitive, and servers change their case.
            values.append(parameter.first.compare(QLatin1String("TYPE"), Qt::CaseInsensitive) == 0
                              ? value.toLower()
                              : value);
        }
    }
    QString key = property.group().toLower() + u'.' + property.name();
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        std::sort(it->begin(), it->end());
        key += u';' + it.key() + u'=' + it->join(u',');
    }
    return key + u':' + property.value();
}

bool CardMerge::isRepeatable(const QString &name)
{
    static const QStringList single = {
        QStringLiteral("FN"),          QStringLiteral("N"),         QStringLiteral("BDAY"),
        QStringLiteral("ANNIVERSARY"), QStringLiteral("GENDER"),    QStringLiteral("KIND"),
        QStringLiteral("PRODID"),      QStringLiteral("REV"),       QStringLiteral("UID"),
        QStringLiteral("VERSION"),     QStringLiteral("NOTE"),      QStringLiteral("ORG"),
        QStringLiteral("TITLE"),       QStringLiteral("ROLE"),      QStringLiteral("NICKNAME"),
        QStringLiteral("PHOTO"),       QStringLiteral("LOGO"),      QStringLiteral("SOUND"),
        QStringLiteral("TZ"),          QStringLiteral("GEO"),       QStringLiteral("SORT-STRING"),
        QStringLiteral("CLASS"),       QStringLiteral("X-ABSHOWAS")};
    return !single.contains(name.toUpper());
}

QString CardMerge::conflictName(const QString &name)
{
    return ConflictPrefix + name.toUpper();
}

bool CardMerge::sameContent(const VCard &a, const VCard &b)
{
    return keysOf(a.properties()) == keysOf(b.properties());
}

bool CardMerge::sameContent(const QByteArray &a, const QByteArray &b)
{
    if (a == b) {
        return true;
    }
    const VCardDocument first = VCardParser::parse(a);
    const VCardDocument second = VCardParser::parse(b);
    if (first.cardCount() != 1 || second.cardCount() != 1 || !first.card(0).isValid()
        || !second.card(0).isValid()) {
        return false;
    }
    return sameContent(first.card(0), second.card(0));
}

CardMerge::Result CardMerge::merge(const VCard &base, const VCard &local, const VCard &remote)
{
    Result result;
    result.card = local;
    QStringList names = namesOf(local);
    for (const QString &name : namesOf(remote) + namesOf(base)) {
        if (!names.contains(name)) {
            names.append(name);
        }
    }
    for (const QString &name : qAsConst(names)) {
        const QVector<VCardProperty> b = base.properties(name);
        const QVector<VCardProperty> l = local.properties(name);
        const QVector<VCardProperty> r = remote.properties(name);
        const QStringList bKeys = keysOf(b);
        const QStringList lKeys = keysOf(l);
        const QStringList rKeys = keysOf(r);
        if (lKeys == rKeys || rKeys == bKeys) {
            continue; // the local values stand
        }
        if (lKeys == bKeys) {
            result.card.setProperties(name, reformatted(r));
            continue;
        }
        // Changed differently on both sides.
        if (isBookkeeping(name)) {
            continue;
        }
        if (isRepeatable(name)) {
            result.card.setProperties(name, unionOf(b, l, r));
        } else {
            // The local value stays; the server's is kept beside it. An
            // earlier clash's kept values stay too, each once.
            const QString kept = conflictName(name);
            QVector<VCardProperty> keptValues = result.card.properties(kept);
            QStringList keptKeys;
            for (const VCardProperty &property : qAsConst(keptValues)) {
                keptKeys.append(property.value());
            }
            for (const VCardProperty &property : r) {
                if (!keptKeys.contains(property.value())) {
                    VCardProperty copy(kept, property.value());
                    copy.setParameters(property.parameters());
                    keptValues.append(copy);
                    keptKeys.append(property.value());
                }
            }
            result.card.setProperties(kept, keptValues);
        }
        result.clashes.append(name);
    }
    return result;
}
