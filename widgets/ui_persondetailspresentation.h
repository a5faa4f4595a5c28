/*
 * Builds the header of the person view as a grid of labels on a host widget. setupUi() has to run
 * once before any label is used, because it creates them all; it ends by calling retranslateUi(),
 * which sets the initial texts. The view later writes the photo, presence icon and name straight
 * into the public label pointers, and calls retranslateUi() again to return to the empty state.
 */
#ifndef AMITY_UI_PERSONDETAILSPRESENTATION_H
#define AMITY_UI_PERSONDETAILSPRESENTATION_H

#include <amity/translation.h>

#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QSpacerItem>
#include <QWidget>

// The header of the person details view: photo, presence icon and name.
// Filled by setupUi() on a host widget, which owns everything created here.
class Ui_PersonDetailsPresentation
{
public:
    // These pointers are null until setupUi() runs, and must not be used once the host has been
    // destroyed, since its children go with it.
    QGridLayout *gridLayout = nullptr;
    QLabel *detailsLabel = nullptr;
    QLabel *avatarPixmapLabel = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QLabel *presencePixmapLabel = nullptr;
    QLabel *nameLabel = nullptr;
    QSpacerItem *verticalSpacer = nullptr;

    void setupUi(QWidget *host)
    {
        if (host->objectName().isEmpty()) {
            host->setObjectName(QStringLiteral("PersonDetailsPresentation"));
        }
        // The height limit matches the largest avatar size, so the header never grows taller than
        // the photo.
        host->setMaximumSize(QSize(16777215, 96));

        gridLayout = new QGridLayout(host);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setContentsMargins(0, 0, 0, 0);

        detailsLabel = new QLabel(host);
        detailsLabel->setObjectName(QStringLiteral("detailsLabel"));
        gridLayout->addWidget(detailsLabel, 1, 2, 1, 1);

        avatarPixmapLabel = new QLabel(host);
        avatarPixmapLabel->setObjectName(QStringLiteral("avatarPixmapLabel"));
        QSizePolicy avatarPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        avatarPolicy.setHorizontalStretch(0);
        avatarPolicy.setVerticalStretch(0);
        // A newly made policy starts without this flag, so it is copied from the label before the
        // policy is replaced.
        avatarPolicy.setHeightForWidth(avatarPixmapLabel->sizePolicy().hasHeightForWidth());
        avatarPixmapLabel->setSizePolicy(avatarPolicy);
        avatarPixmapLabel->setMinimumSize(QSize(0, 0));
        avatarPixmapLabel->setMaximumSize(QSize(96, 96));
        // Spans rows 0 to 3 in column 0, so the photo stands beside the name in row 0, the details
        // in row 1 and the spacer in row 2.
        gridLayout->addWidget(avatarPixmapLabel, 0, 0, 4, 1);

        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        gridLayout->addItem(horizontalSpacer, 0, 3, 1, 1);

        presencePixmapLabel = new QLabel(host);
        presencePixmapLabel->setObjectName(QStringLiteral("presencePixmapLabel"));
        presencePixmapLabel->setMaximumSize(QSize(64, 64));
        gridLayout->addWidget(presencePixmapLabel, 0, 1, 1, 1);

        nameLabel = new QLabel(host);
        nameLabel->setObjectName(QStringLiteral("nameLabel"));
        gridLayout->addWidget(nameLabel, 0, 2, 1, 1);

        verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
        gridLayout->addItem(verticalSpacer, 2, 2, 1, 1);

        // Names come from contact cards: shown as they are, never as markup
        // that could restyle the view or load local images.
        for (QLabel *label : {detailsLabel, avatarPixmapLabel, presencePixmapLabel, nameLabel}) {
            label->setTextFormat(Qt::PlainText);
        }

        // Has to come after all four labels exist, because it dereferences them without a check.
        retranslateUi(host);
        QMetaObject::connectSlotsByName(host);
    }

    // Setting a text also removes any pixmap the label was showing, so this clears the photo and
    // the presence icon as well as the name.
    void retranslateUi(QWidget *host)
    {
        Q_UNUSED(host)
        avatarPixmapLabel->setText(Amity::translate("Avatar"));
        presencePixmapLabel->setText(QString());
        nameLabel->setText(QString());
        detailsLabel->setText(QString());
    }
};

#endif
