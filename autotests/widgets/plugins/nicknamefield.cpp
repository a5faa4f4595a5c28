// A field-widget plug-in for the details view tests: a "Nickname" row with the
// person's "nickname" property. Its low sort weight must not move the row.
#include <amity/abstractfieldwidgetfactory.h>
#include <amity/persondata.h>
#include <amity/pluginfactory.h>

#include <QLabel>

class NicknameField : public Amity::AbstractFieldWidgetFactory
{
    Q_OBJECT
public:
    NicknameField(QObject *parent, const QVariantList &args)
        : Amity::AbstractFieldWidgetFactory(parent)
    {
        Q_UNUSED(args)
    }

    QString label() const override
    {
        return QStringLiteral("Nickname");
    }

    int sortWeight() const override
    {
        return 0;
    }

    QWidget *createDetailsWidget(const Amity::PersonData &person, QWidget *parent) const override
    {
        const QString nickname =
            person.contactCustomProperty(QStringLiteral("nickname")).toString();
        return nickname.isEmpty() ? nullptr : new QLabel(nickname, parent);
    }
};

AMITY_PLUGIN_CLASS_WITH_JSON(NicknameField, "nicknamefield.json")

#include "nicknamefield.moc"
