#include "persondetailsview.h"

#include "abstractfieldwidgetfactory.h"
#include "corefieldsplugin.h"
#include "emailfieldsplugin.h"
#include "ui_persondetailspresentation.h"

#include <amity/persondata.h>
#include <amity/pluginfactory.h>
#include <amity/pluginmetadata.h>

#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace Amity
{

class PersonDetailsViewPrivate
{
public:
    ~PersonDetailsViewPrivate();

    void loadPluginFactories();
    void showHeader(const PersonData *shown);
    void addRows(QFormLayout *rows, QWidget *view) const;

    // Guarded so that a person destroyed while shown never leaves a dangling pointer.
    QPointer<PersonData> person;
    Ui_PersonDetailsPresentation form;
    QWidget *fieldArea = nullptr;
    // Owned here, the built-in factories and the plug-in instances alike; the list order is the
    // row order.
    QList<AbstractFieldWidgetFactory *> factories;
};

PersonDetailsViewPrivate::~PersonDetailsViewPrivate()
{
    qDeleteAll(factories);
}

void PersonDetailsViewPrivate::loadPluginFactories()
{
    const QVector<PluginMetaData> plugins =
        PluginMetaData::findPlugins(QStringLiteral("amity/widgets"));
    for (const PluginMetaData &plugin : plugins) {
        // A plug-in that fails is reported by the factory's own message and left out.
        const auto result = PluginFactory::instantiatePlugin<AbstractFieldWidgetFactory>(plugin);
        if (result) {
            factories.append(result.plugin);
        }
    }
}

void PersonDetailsViewPrivate::showHeader(const PersonData *shown)
{
    if (!shown) {
        form.avatarPixmapLabel->setPixmap(QPixmap());
        form.retranslateUi(form.avatarPixmapLabel->parentWidget());
        form.presencePixmapLabel->setPixmap(QPixmap());
        return;
    }
    // Scaled for the screen's pixel ratio, smoothly: a 96-point picture is
    // 192 pixels on a screen of ratio 2, and drawn blocky when scaled up.
    const qreal ratio = form.avatarPixmapLabel->devicePixelRatioF();
    QPixmap avatar =
        shown->photo().scaled(QSize(96, 96) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    avatar.setDevicePixelRatio(ratio);
    form.avatarPixmapLabel->setPixmap(avatar);
    form.presencePixmapLabel->setPixmap(QIcon::fromTheme(shown->presenceIconName())
                                            .pixmap(QSize(32, 32), QIcon::Normal, QIcon::Off));
    form.nameLabel->setText(shown->name());
}

// Needs a non-null person, which reload() checks before calling. Adding a row moves its label and
// value from the view to the widget that holds the layout, so they are deleted together with the
// old row area.
void PersonDetailsViewPrivate::addRows(QFormLayout *rows, QWidget *view) const
{
    for (const AbstractFieldWidgetFactory *factory : factories) {
        const QString caption = factory->label() + QLatin1Char(':');
        QWidget *value = nullptr;
        {
            // Every factory gets a fresh snapshot and must not keep it.
            const PersonData snapshot(person->personUri());
            value = factory->createDetailsWidget(snapshot, view);
        }
        // A factory returns null when it has nothing to show for this person, and the row is then
        // left out, caption included.
        if (!value) {
            continue;
        }
        QFont font = value->font();
        font.setWeight(QFont::Bold);
        value->setFont(font);
        auto *captionLabel = new QLabel(caption, view);
        // Keeps a caption supplied by a plug-in from being interpreted as markup.
        captionLabel->setTextFormat(Qt::PlainText);
        rows->addRow(captionLabel, value);
    }
}

PersonDetailsView::PersonDetailsView(QWidget *parent)
    : QWidget(parent)
    , d_ptr(new PersonDetailsViewPrivate)
{
    Q_D(PersonDetailsView);
    // Queued connections and invocation by name use the slot's spelling of the type.
    qRegisterMetaType<PersonData *>("PersonData*");
    auto *layout = new QVBoxLayout(this);
    d->fieldArea = new QWidget(this);

    // Created without a parent; adding it to the layout below makes the view its owner.
    auto *header = new QWidget;
    d->form.setupUi(header);

    layout->addWidget(header);
    layout->addWidget(d->fieldArea);
    // Takes up the spare height, so the header and rows stay at the top.
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Fixed, QSizePolicy::Expanding));

    d->factories.append(new CoreFieldsPlugin(QStringLiteral("name")));
    d->factories.append(new CoreFieldsPlugin(QStringLiteral("all-email")));
    d->factories.append(new EmailFieldsPlugin);
    d->loadPluginFactories();
}

PersonDetailsView::~PersonDetailsView() = default;

void PersonDetailsView::setPerson(PersonData *person)
{
    Q_D(PersonDetailsView);
    // Without this the view would go on reloading for the previous person, and setting the same
    // person twice would reload twice per change. If the person was destroyed, the guard is null
    // and Qt has already dropped the connection.
    if (d->person) {
        disconnect(d->person, &PersonData::dataChanged, this, &PersonDetailsView::reload);
    }
    d->person = person;
    if (person) {
        connect(person, &PersonData::dataChanged, this, &PersonDetailsView::reload);
    }
    reload();
}

void PersonDetailsView::reload()
{
    Q_D(PersonDetailsView);
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // The position is remembered so that the new area lands between header and spacer: header 0,
    // rows 1, spacer 2.
    const int position = layout->indexOf(d->fieldArea);
    // Deletes only the layout item that takeAt() hands over; the widget itself is still there and
    // is dealt with next.
    delete layout->takeAt(position);
    // The old rows go with the event loop; hidden now so they never overlap the new ones.
    d->fieldArea->hide();
    d->fieldArea->deleteLater();

    d->fieldArea = new QWidget(this);
    layout->insertWidget(position, d->fieldArea);
    auto *rows = new QFormLayout(d->fieldArea);
    rows->setSpacing(4);

    d->showHeader(d->person);
    if (d->person) {
        d->addRows(rows, this);
    }
}

} // namespace Amity
