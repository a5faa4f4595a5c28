#ifndef AMITY_PHONEFIELDFACTORY_H
#define AMITY_PHONEFIELDFACTORY_H

#include <amity/abstractfieldwidgetfactory.h>

#include <QStringList>
#include <QVariantList>

/**
 * The "Phone" row of the person details view: one label per phone number of
 * the person, each a tel: link that the desktop's handler opens.
 */
class PhoneFieldFactory : public Amity::AbstractFieldWidgetFactory
{
    Q_OBJECT
public:
    PhoneFieldFactory(QObject *parent, const QVariantList &args);

    QString label() const override;
    int sortWeight() const override;
    QWidget *createDetailsWidget(const Amity::PersonData &person, QWidget *parent) const override;

    /** Every phone number of @p person, or the preferred one, without repeats. */
    static QStringList phoneNumbers(const Amity::PersonData &person);
};

#endif
