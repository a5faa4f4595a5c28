/*
 * Builds the e-mail row: a column of plain-text labels inside one container, or null for a person
 * without addresses. CoreFieldsPlugin returns null for the key "email", which leaves that property
 * to this row.
 */
#include "emailfieldsplugin.h"

#include <amity/persondata.h>
#include <amity/translation.h>

#include <QLabel>
#include <QVBoxLayout>

EmailFieldsPlugin::EmailFieldsPlugin()
    : Amity::AbstractFieldWidgetFactory(nullptr)
{
}

EmailFieldsPlugin::~EmailFieldsPlugin() = default;

QString EmailFieldsPlugin::label() const
{
    return Amity::translateWithContext("E-mail field label", "E-mail");
}

int EmailFieldsPlugin::sortWeight() const
{
    return 50;
}

QWidget *EmailFieldsPlugin::createDetailsWidget(const Amity::PersonData &person,
                                                QWidget *parent) const
{
    const QStringList emails = person.allEmails();
    if (emails.isEmpty()) {
        return nullptr;
    }
    auto *container = new QWidget(parent);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const QString &email : emails) {
        // An address from a contact card, shown as it is, never as markup.
        auto *label = new QLabel(email);
        label->setTextFormat(Qt::PlainText);
        // Adding the label to the layout makes it a child of the container, so deleting the
        // container frees it.
        layout->addWidget(label);
    }
    return container;
}
