/*
 * Collects the labels of one property of a contact's card and looks them up by value. The
 * constructor does all the parsing: it first gathers the custom labels by group, then joins them
 * to the TYPE kinds of each value in m_labels. The lookups afterwards read only that hash, which
 * stays empty for a null contact or one without card text. Kinds are stored untranslated, and
 * shown() translates them when text for a reader is made.
 */
#include "cardlabels.h"

#include "command.h"

#include <vcard.h>
#include <vcardparser.h>
#include <vcardproperty.h>

namespace AmityTool
{

namespace
{

// Kinds that every value of its property has, or that only tell programs
// how to treat it.
bool isSilentKind(const QString &kind)
{
    return kind == QLatin1String("pref") || kind == QLatin1String("voice")
        || kind == QLatin1String("internet") || kind == QLatin1String("x400")
        || kind == QLatin1String("msg");
}

// "Boat" from a custom label, "mobile" from the "_$!<Mobile>!$_" form in
// which address books write their own labels.
QString customLabel(const QString &text)
{
    QString label = text.trimmed();
    if (label.startsWith(QLatin1String("_$!<")) && label.endsWith(QLatin1String(">!$_"))) {
        // Both markers are four characters long: "_$!<Mobile>!$_" has 14, so mid(4, 6) leaves
        // "Mobile". The lower case lets shown() find it among the known kinds.
        label = label.mid(4, label.size() - 8).toLower();
    }
    return label;
}

// The value as the contact lists it: without the URI scheme of vCard 4.0.
QString valueOf(const VCardProperty &property)
{
    QString text = property.text().trimmed();
    for (const QLatin1String scheme : {QLatin1String("tel:"), QLatin1String("mailto:")}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive)) {
            text = text.mid(scheme.size());
        }
    }
    return text;
}

// The kinds of numbers and addresses vCard and the address books that write
// it name, for the catalogue.
struct KnownKind
{
    const char *kind;
    const char *text;
};
// Must stay the same text as the context in the entries below, since shown() looks their
// translations up with it.
constexpr char s_kindContext[] = "@item:intext kind of a phone number, e-mail or address";
const KnownKind s_knownKinds[] = {
    {"cell", AMITY_TRANSLATABLE("@item:intext kind of a phone number, e-mail or address", "cell")},
    {"mobile",
     AMITY_TRANSLATABLE("@item:intext kind of a phone number, e-mail or address", "mobile")},
    {"home", AMITY_TRANSLATABLE("@item:intext kind of a phone number, e-mail or address", "home")},
    {"work", AMITY_TRANSLATABLE("@item:intext kind of a phone number, e-mail or address", "work")},
    {"fax", AMITY_TRANSLATABLE("@item:intext kind of a phone number, e-mail or address", "fax")},
    {"pager",
     AMITY_TRANSLATABLE("@item:intext kind of a phone number, e-mail or address", "pager")},
    {"text", AMITY_TRANSLATABLE("@item:intext kind of a phone number, e-mail or address", "text")},
    {"video",
     AMITY_TRANSLATABLE("@item:intext kind of a phone number, e-mail or address", "video")},
    {"textphone",
     AMITY_TRANSLATABLE("@item:intext kind of a phone number, e-mail or address", "textphone")},
    {"main", AMITY_TRANSLATABLE("@item:intext kind of a phone number, e-mail or address", "main")},
    {"other",
     AMITY_TRANSLATABLE("@item:intext kind of a phone number, e-mail or address", "other")},
};

} // namespace

// The comparison minds case: "home" is translated, while a custom label "Home" stays as it was
// written.
QString CardLabels::shown(const QStringList &labels)
{
    QStringList texts;
    texts.reserve(labels.size());
    for (const QString &label : labels) {
        QString text = label;
        for (const KnownKind &known : s_knownKinds) {
            if (label == QLatin1String(known.kind)) {
                text = translateWithContext(s_kindContext, known.text);
                break;
            }
        }
        texts.append(text);
    }
    return texts.join(QLatin1String(", "));
}

CardLabels::CardLabels(const Amity::AbstractContact::Ptr &contact, const QString &property)
{
    if (!contact) {
        return;
    }
    const QString text = contact->customProperty(Amity::AbstractContact::VCardProperty).toString();
    if (text.isEmpty()) {
        return;
    }
    // Only the asked property and the custom labels are parsed; the rest of the card is not needed
    // here.
    const VCard card =
        VCardParser::parseProperties(text.toUtf8(), {property, QStringLiteral("X-ABLABEL")});
    QHash<QString, QString> labelOfGroup;
    for (const VCardProperty &label : card.properties(QStringLiteral("X-ABLABEL"))) {
        // A label without a group belongs to no value. Leaving it out also keeps the empty key
        // unused, so that values without a group find no custom label below.
        if (!label.group().isEmpty()) {
            // Groups are matched in lower case, so "ITEM1" and "item1" are one; a second label in
            // a group replaces the first.
            labelOfGroup.insert(label.group().toLower(), customLabel(label.text()));
        }
    }
    for (const VCardProperty &value : card.properties(property)) {
        QStringList labels;
        for (QString kind : value.parameterValues(QStringLiteral("TYPE"))) {
            kind = kind.trimmed().toLower();
            if (kind.startsWith(QLatin1String("x-"))) {
                // "X-Boat" becomes "boat"; the silent kinds are tested after this, so "x-pref" is
                // left out too.
                kind = kind.mid(2);
            }
            if (!kind.isEmpty() && !isSilentKind(kind) && !labels.contains(kind)) {
                labels.append(kind);
            }
        }
        const QString custom = labelOfGroup.value(value.group().toLower());
        if (!custom.isEmpty() && !labels.contains(custom, Qt::CaseInsensitive)) {
            labels.append(custom);
        }
        // A value that the card lists twice has one entry, which gathers the labels of both
        // without repeats.
        QStringList &known = m_labels[valueOf(value)];
        for (const QString &label : qAsConst(labels)) {
            if (!known.contains(label)) {
                known.append(label);
            }
        }
    }
}

QStringList CardLabels::labelsOf(const QString &value) const
{
    // Apart from blanks at the ends the value must match exactly: "+49 30 1234" does not find
    // "+49301234".
    return m_labels.value(value.trimmed());
}

QString CardLabels::labelled(const QString &value) const
{
    const QStringList labels = labelsOf(value);
    return labels.isEmpty() ? value
                            : value + QStringLiteral(" (") + shown(labels) + QLatin1Char(')');
}

} // namespace AmityTool
