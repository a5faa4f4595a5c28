#include "phonefieldfactory.h"

#include "propertystrings.h"

#include <amity/abstractcontact.h>
#include <amity/desktoplinks.h>
#include <amity/persondata.h>
#include <amity/pluginfactory.h>
#include <amity/translation.h>

#include <QLabel>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace
{

// The number as a link when it can be dialled, as plain text otherwise. The
// number comes from a contact card, so it is escaped before it goes into markup.
QLabel *numberLabel(const QString &number)
{
    // What a phone dials: ASCII digits, a leading "+", "*" and "#"; the rest
    // (spaces, dashes, brackets) only groups the digits for reading.
    QString dialable;
    for (const QChar c : number) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digit || c == QLatin1Char('*') || c == QLatin1Char('#')
            || (c == QLatin1Char('+') && dialable.isEmpty())) {
            dialable.append(c);
        }
    }
    auto *label = new QLabel;
    if (!dialable.contains(QRegularExpression(QStringLiteral("[0-9]")))) {
        label->setTextFormat(Qt::PlainText);
        label->setText(number);
        return label;
    }
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(dialable, QUrl::DecodedMode);
    label->setTextFormat(Qt::RichText);
    label->setText(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(QString::fromUtf8(url.toEncoded()).toHtmlEscaped(), number.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Opened here rather than by the label: without a program for calls,
    // the user is told so instead of the click doing nothing.
    QObject::connect(label, &QLabel::linkActivated, label, [label](const QString &link) {
        Amity::openDesktopLink(QUrl(link, QUrl::StrictMode), label);
    });
    // Tool tips guess rich text from the text itself: marked up explicitly,
    // with the number escaped, it shows as it is.
    label->setToolTip(
        QStringLiteral("<qt>%1</qt>")
            .arg(Amity::translateWithContext("@info:tooltip", "Call %1", number.toHtmlEscaped())));
    return label;
}

} // namespace

PhoneFieldFactory::PhoneFieldFactory(QObject *parent, const QVariantList &args)
    : Amity::AbstractFieldWidgetFactory(parent)
{
    Q_UNUSED(args)
}

QString PhoneFieldFactory::label() const
{
    return Amity::translateWithContext("Phone field label", "Phone");
}

int PhoneFieldFactory::sortWeight() const
{
    return 60;
}

QStringList PhoneFieldFactory::phoneNumbers(const Amity::PersonData &person)
{
    QStringList numbers =
        AmityPluginSupport::personStrings(person, Amity::AbstractContact::AllPhoneNumbersProperty,
                                          Amity::AbstractContact::PhoneNumberProperty);
    numbers.removeDuplicates();
    return numbers;
}

QWidget *PhoneFieldFactory::createDetailsWidget(const Amity::PersonData &person,
                                                QWidget *parent) const
{
    const QStringList numbers = phoneNumbers(person);
    if (numbers.isEmpty()) {
        return nullptr;
    }
    auto *container = new QWidget(parent);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const QString &number : numbers) {
        QLabel *label = numberLabel(number);
        label->setObjectName(QStringLiteral("phoneNumberLabel"));
        layout->addWidget(label);
    }
    return container;
}

AMITY_PLUGIN_CLASS_WITH_JSON(PhoneFieldFactory, "phonefield.json")

#include "phonefieldfactory.moc"
