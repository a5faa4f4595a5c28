// Feeds arbitrary text to the match rules as names, addresses and numbers:
// the normalisers must return, the comparison must not crash and must give
// the same answer whichever person comes first.
//
// Input: two people separated by a NUL byte; each is "name\naddress\nnumber".

#include <amity/abstractcontact.h>
#include <amity/matchrules.h>

#include <QCoreApplication>
#include <QVariantMap>

#include <cstdint>
#include <cstdlib>

namespace
{
class TextContact : public Amity::AbstractContact
{
public:
    explicit TextContact(const QVariantMap &properties)
        : m_properties(properties)
    {
    }
    QVariant customProperty(const QString &key) const override
    {
        return m_properties.value(key);
    }

private:
    QVariantMap m_properties;
};

Amity::AbstractContact::Ptr person(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    QVariantMap properties;
    const QString name = QString::fromUtf8(lines.value(0));
    if (!name.isEmpty()) {
        properties.insert(Amity::AbstractContact::NameProperty, name);
    }
    properties.insert(Amity::AbstractContact::AllEmailsProperty,
                      QVariantList{QString::fromUtf8(lines.value(1))});
    properties.insert(Amity::AbstractContact::AllPhoneNumbersProperty,
                      QVariantList{QString::fromUtf8(lines.value(2))});
    // The rest as a vCard, for the structured name of contacts without one.
    properties.insert(Amity::AbstractContact::VCardProperty,
                      QString::fromUtf8(lines.mid(3).join('\n')));
    return Amity::AbstractContact::Ptr(new TextContact(properties));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Never destroyed: the application lives as long as the fuzzing process.
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app)
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int split = input.indexOf('\0');
    const QByteArray first = split < 0 ? input : input.left(split);
    const QByteArray second = split < 0 ? input : input.mid(split + 1);

    const Amity::MatchRules rules = Amity::MatchRules::everyday();
    for (const QByteArray &text : {first, second}) {
        const QString string = QString::fromUtf8(text);
        const QString name = Amity::MatchRules::normalizedName(string);
        if (!name.isNull()
            && (name.isEmpty() || name.startsWith(QLatin1Char(' '))
                || name.endsWith(QLatin1Char(' ')))) {
            std::abort();
        }
        Amity::MatchRules::normalizedEmail(string);
        rules.normalizedPhoneNumber(string);
    }
    const Amity::AbstractContact::Ptr a = person(first);
    const Amity::AbstractContact::Ptr b = person(second);
    const Amity::Match there = rules.compare(a, b);
    const Amity::Match back = rules.compare(b, a);
    if (there.reasons != back.reasons || there.confidence != back.confidence
        || there.matchedEmails != back.matchedEmails
        || there.matchedPhoneNumbers != back.matchedPhoneNumbers) {
        std::abort();
    }
    return 0;
}
